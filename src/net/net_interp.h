// Smoothing of remote racers between snapshots.
#pragma once

// Race frame, after the simulation step; nothing outside a network game.
void NetInterpApply();
