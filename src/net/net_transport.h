// UDP transport of the game protocol: one socket, the host's slot table, LAN discovery and
// the round-trip probe. Lines it logs start with "net:" and go to the standard error stream.
#pragma once

#include <cstdint>

#define NET_DEFAULT_PORT 7847
#define NET_MAX_SLOTS 4
// The two discovery tags, KVXR and KVXH, first character in the most significant byte.
#define NET_DISCOVER_REQUEST 0x4B565852u
#define NET_DISCOVER_REPLY 0x4B565848u
#define NET_JOIN_HEADER 0xFFF00020u

// The network code's millisecond clock (the platform's; tests put their own here).
extern unsigned (*g_netClockMs)();
// The game port for hosting, joining and discovery (--port; default 7847).
extern int g_netGamePort;

// Counters of the socket traffic (bytes are UDP payloads).
struct NetTransportStats {
    uint64_t sentDatagrams, sentBytes;
    uint64_t recvDatagrams, recvBytes;
    uint64_t lostSends;        // refused by the system (EPERM, ENOBUFS, ECONNREFUSED, full buffer)
    uint64_t strangerDrops;    // client: datagrams from anyone but the host
    uint64_t faultDrops;       // dropped by the seeded fault layer
};

// Start-up: socket library and transport state. 0 on success, -1 on failure.
int net_transport_init();
// Host role on port: socket bound to any address, slot 0 taken. 0 or -1.
int net_host_start(int port);
// Client role towards host_ip:port (dotted IPv4); nothing is sent yet. 0 or -1.
int net_client_connect(const char* host_ip, int port);
// Both sockets closed, the table cleared, role inactive.
void net_close();
// Client: to the host (only a join request before a slot is assigned). Host: nothing, len.
int net_send_to_host(const void* data, int len);
// Host: to every client slot (errors ignored), 0. Client: as net_send_to_host.
int net_broadcast(const void* data, int len);
// To one slot: -1 for an empty or invalid slot, len for our own slot.
int net_send_to(int slot, const void* data, int len);
// One datagram without blocking: its length, 0 when none waits (or the transport consumed
// it), -1 on a socket error. from_slot (may be null) gets the sender slot, -1 for none.
// Host: a join request from a new sender takes the lowest free slot 1-3; a discovery
// request is answered here. Client: datagrams from anyone but the host are dropped.
int net_recv(void* buf, int maxlen, int* from_slot);
// Receive thread: waits until a datagram is waiting or timeout_ms have passed.
void net_wait_readable(int timeout_ms);
int net_register_client(int slot);
// Host: frees client slot 1-3 and returns the new count; other slots: slot - 1, no effect.
int net_unregister_slot(int slot);
int net_slot_is_connected(int slot);
int net_is_active();
int net_is_host();
int net_local_slot();
void net_set_local_slot(int slot);
// Number of occupied slots (the host counts itself).
int net_player_count();
// The peer address of slot as "a.b.c.d:port" (empty for none).
void net_slot_address(int slot, char* out, int outLen);

// LAN discovery: one request broadcast to the discovery address on port; 0 or -1.
int net_discover_send(int port);
// 1 when a host answered: its dotted address in host_ip (closes the discovery socket).
int net_discover_check(char* host_ip, int host_ip_len);
// The address discovery requests are broadcast to (default 255.255.255.255); tests use
// 127.255.255.255 or an address inside a namespace they made. 0 for a text that is not IPv4.
int net_set_discover_address(const char* ip);

// ICMP echo round trip to ip in milliseconds, -1 on no reply, a bad address or a timeout
// of 0 or less, and when the system allows no unprivileged ICMP socket ("no ping").
int net_probe_ping(const char* ip, int port, int timeout_ms);
// 1 after a probe found that the system allows no ICMP socket.
int net_ping_unavailable();

// The seeded fault layer under the sends: loss, duplication and delay (which reorders),
// for tests. Percentages 0-100; a zero config turns it off.
struct NetFaultConfig {
    uint32_t seed;
    int dropPercent;
    int duplicatePercent;
    int delayMinMs, delayMaxMs;
};
void net_set_fault_layer(const NetFaultConfig* config);

void net_get_stats(NetTransportStats* out);
void net_reset_stats();
