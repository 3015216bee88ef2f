// Plain UDP sockets on 127.0.0.1 for the network tests.
#include "udp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>

int PeerSocket() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0, left by the memset, makes the kernel pick an ephemeral port, which PortOf reads
    // back.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    return fd;
}

int PortOf(int fd) {
    sockaddr_in a;
    socklen_t n = sizeof(a);
    // getsockname reports the port bind chose, in network byte order, hence ntohs.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

void SendFrom(int fd, int port, const void* data, size_t len) {
    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    sendto(fd, data, len, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

std::vector<uint8_t> ReadFrom(int fd, int waitMs) {
    pollfd p = {fd, POLLIN, 0};
    // A timeout (0) and an error (negative) both give an empty vector.
    if (poll(&p, 1, waitMs) <= 0)
        return {};
    uint8_t buf[2048];
    // recv takes one datagram; bytes past 2048 are discarded.
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    // An empty datagram also yields an empty vector, like a timeout.
    return n > 0 ? std::vector<uint8_t>(buf, buf + n) : std::vector<uint8_t>();
}
