// UDP transport of the game protocol.
#pragma once

// Start-up: socket library and transport state. 0 on success.
int net_transport_init();
