// Plain UDP sockets on 127.0.0.1 that stand in for the other machines in network tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A socket bound to 127.0.0.1 on an ephemeral port.
int PeerSocket();
int PortOf(int fd);
// One datagram to 127.0.0.1:port.
void SendFrom(int fd, int port, const void* data, size_t len);
// One datagram within waitMs, or an empty vector.
std::vector<uint8_t> ReadFrom(int fd, int waitMs);
