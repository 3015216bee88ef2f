// UDP transport: the game socket, the host's slot table, LAN discovery, the round-trip probe
// and a seeded fault layer for tests.
#include "net/net_transport.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

// Default clock behind g_netClockMs: the platform's millisecond time.
static unsigned PlatformClock() {
    return platform_get_time_ms();
}

// Every timing decision here (fault-layer delays, probe round trips, the race code's silence and
// barrier limits) reads this pointer, so replacing it changes all of them together; differences
// are taken in unsigned arithmetic, so a clock that wraps still gives correct short intervals.
unsigned (*g_netClockMs)() = PlatformClock;
int g_netGamePort = NET_DEFAULT_PORT;

// The game socket; -1 means no role is active, and every send and receive path checks for it
// first.
static int s_socket = -1;
// Separate socket for LAN discovery on its own ephemeral port, created lazily by net_discover_send
// and closed once a reply is taken or by net_close.
static int s_discoverSocket = -1;
static int s_active = 0;
static int s_isHost = 0;
// Slot table, indexed by slot: entry 0 is the host itself and never holds an address, so sends and
// lookups skip it.
static sockaddr_in s_playerAddr[NET_MAX_SLOTS];
static int s_playerValid[NET_MAX_SLOTS];
static int s_playerCount = 0;
// Only meaningful for a client: the single peer it sends to and the only sender net_recv accepts.
static sockaddr_in s_hostAddr;
// Host: 0. Client: -1 from connect until net_set_local_slot; while -1, net_send_to_host lets only
// join requests through.
static int s_localSlot = 0;
static int s_winsockInitialized = 0;
// Target of discovery requests; the default is the limited broadcast address, and
// net_set_discover_address replaces it.
static in_addr s_discoverAddr = {htonl(INADDR_BROADCAST)};
// Latched by the first failed ICMP socket so the warning is printed once per process.
static int s_pingUnavailable = 0;

// The slot table and the counters are shared by the receive thread (admission) and the
// game thread (sends, releases); one lock guards both and the fault layer's queue.
static pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
// Traffic counters, read and written only under s_lock.
static NetTransportStats s_stats;

// ---- Fault layer ----

#define FAULT_QUEUE 256
// Datagrams longer than this are never queued for delay; SendDatagram sends them at once.
#define FAULT_DATAGRAM 1024

// One delayed datagram: a full copy of its bytes and destination, due once the clock reaches
// releaseMs.
struct HeldDatagram {
    int used;
    unsigned releaseMs;
    sockaddr_in to;
    int len;
    uint8_t data[FAULT_DATAGRAM];
};

// Active fault settings, copied from the caller so the caller's struct need not outlive the call.
static NetFaultConfig s_fault;
static int s_faultOn = 0;
// Generator state; never 0, because xorshift maps 0 to 0 for ever.
static uint32_t s_faultRng = 1;
// Fixed-size delay queue; a free entry has used == 0.
static HeldDatagram s_held[FAULT_QUEUE];

// Called only with s_lock held (from SendDatagram), so the draws come in send order and a given
// seed reproduces the same drops, duplicates and delays for the same sequence of sends.
static uint32_t FaultRandom() {
    // xorshift32: seeded, so a failing run can be repeated.
    uint32_t x = s_faultRng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // A zero result is replaced by 1 so the generator cannot stick at zero.
    s_faultRng = x ? x : 1;
    return s_faultRng;
}

// Enables the layer when any of drop, duplicate or maximum delay is positive; a config whose only
// nonzero field is delayMinMs turns it off. Each call reseeds, and any datagrams still queued are
// discarded without being sent.
void net_set_fault_layer(const NetFaultConfig* config) {
    pthread_mutex_lock(&s_lock);
    // The queue is cleared before the config is decided, so switching the layer on or off never
    // releases old held datagrams under new settings.
    memset(s_held, 0, sizeof(s_held));
    if (config && (config->dropPercent > 0 || config->duplicatePercent > 0 || config->delayMaxMs > 0)) {
        s_fault = *config;
        // Seed 0 becomes 1 for the same reason as in FaultRandom.
        s_faultRng = config->seed ? config->seed : 1;
        s_faultOn = 1;
    } else {
        memset(&s_fault, 0, sizeof(s_fault));
        s_faultOn = 0;
    }
    pthread_mutex_unlock(&s_lock);
}

// One datagram to the wire (lock held). A send the system refuses for a reason that only
// means this datagram is lost counts as sent: the session goes on.
static int WireSend(int fd, const void* data, int len, const sockaddr_in* to) {
    // MSG_NOSIGNAL stops a send failure from raising SIGPIPE in the process.
    ssize_t r = sendto(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to),
                       sizeof(*to));
    // Only real sends reach the counters; fault-layer drops and holds are counted elsewhere.
    if (r >= 0) {
        s_stats.sentDatagrams++;
        s_stats.sentBytes += static_cast<uint64_t>(r);
        return static_cast<int>(r);
    }
    // These errors mean only this datagram is lost (full buffer, unreachable peer, an earlier ICMP
    // refusal); they are reported as success with len so callers keep the session alive, and
    // counted as lostSends.
    if (errno == EPERM || errno == ENOBUFS || errno == ECONNREFUSED || errno == EAGAIN || errno == EWOULDBLOCK ||
        errno == EHOSTUNREACH || errno == ENETUNREACH) {
        s_stats.lostSends++;
        return len;
    }
    // Any other error reaches the caller as -1.
    return -1;
}

// Held datagrams whose time has come go out (lock held).
static void ReleaseHeld(int fd) {
    if (!s_faultOn || fd < 0)
        return;
    // now minus releaseMs read as signed is wrap-safe: with releaseMs 0xFFFFFFFE and now 5 the
    // difference is 7, so the datagram is due even though now is numerically smaller.
    unsigned now = g_netClockMs();
    for (HeldDatagram& h : s_held) {
        if (h.used && static_cast<int>(now - h.releaseMs) >= 0) {
            // A due datagram goes out regardless of the result; a failed send is not retried.
            WireSend(fd, h.data, h.len, &h.to);
            h.used = 0;
        }
    }
}

// Takes the first free queue entry; the caller has already capped len at FAULT_DATAGRAM, so the
// memcpy fits.
static void Hold(const void* data, int len, const sockaddr_in* to, unsigned delay) {
    for (HeldDatagram& h : s_held) {
        if (!h.used) {
            h.used = 1;
            // releaseMs may wrap past zero; ReleaseHeld's signed difference still handles it.
            h.releaseMs = g_netClockMs() + delay;
            h.to = *to;
            h.len = len;
            memcpy(h.data, data, static_cast<size_t>(len));
            return;
        }
    }
    s_stats.faultDrops++;   // the queue is full: lost, as a congested link would lose it
}

// Every send of the game socket passes here (lock held).
static int SendDatagram(const void* data, int len, const sockaddr_in* to) {
    // Without a socket nothing is queued either, so the fault layer never holds datagrams for a
    // closed transport.
    if (s_socket < 0 || len < 0)
        return -1;
    if (!s_faultOn)
        return WireSend(s_socket, data, len, to);
    // Due datagrams go out before this one, so held traffic is released whenever the game sends,
    // not only when it receives.
    ReleaseHeld(s_socket);
    // First draw: a drop. A dropped datagram still returns len, because a lossy link looks to the
    // sender like a successful send.
    if (static_cast<int>(FaultRandom() % 100) < s_fault.dropPercent) {
        s_stats.faultDrops++;
        return len;
    }
    // Second draw: duplication; each copy then gets its own delay, so two copies can arrive far
    // apart and out of order with other traffic.
    int copies = static_cast<int>(FaultRandom() % 100) < s_fault.duplicatePercent ? 2 : 1;
    for (int c = 0; c < copies; c++) {
        // A delay draw is made only when the span is positive; for example min 10 and max 50 give
        // span 40 and a delay of 10 to 50 ms, while min equal to max draws nothing and uses min.
        int span = s_fault.delayMaxMs - s_fault.delayMinMs;
        unsigned delay = static_cast<unsigned>(s_fault.delayMinMs + (span > 0 ? FaultRandom() % (span + 1) : 0));
        // A zero delay, or a datagram too big for a queue entry, bypasses the queue and goes
        // straight to the wire.
        if (delay == 0 || len > FAULT_DATAGRAM)
            WireSend(s_socket, data, len, to);
        else
            Hold(data, len, to, delay);
    }
    // The caller sees len whether the datagram was sent, held or duplicated; a real send error in
    // this branch is not reported.
    return len;
}

// ---- Sockets and roles ----

static void CloseSocket(int* fd) {
    // Idempotent: the descriptor is reset to -1, so a second call does nothing.
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

// Returns 1 on success, 0 if either fcntl call fails; net_recv and the discovery socket rely on
// recvfrom returning at once.
static int MakeNonBlocking(int fd) {
    int fl = fcntl(fd, F_GETFL, 0);
    return fl >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
}

// Empties every slot, including slot 0; callers that host mark slot 0 again afterwards.
static void ClearTable() {
    memset(s_playerAddr, 0, sizeof(s_playerAddr));
    memset(s_playerValid, 0, sizeof(s_playerValid));
    s_playerCount = 0;
}

// Closes any open sockets first, then resets role and table under the lock; it can be called again
// later and still returns 0.
int net_transport_init() {
    if (!s_winsockInitialized) {
        // Nothing to start on this system; the flag keeps the once-per-process rule.
        s_winsockInitialized = 1;
    }
    // Starting again with a socket open would lose the socket, and its port with it.
    if (s_socket >= 0 || s_discoverSocket >= 0)
        net_close();
    pthread_mutex_lock(&s_lock);
    ClearTable();
    s_isHost = 0;
    s_active = 0;
    s_localSlot = 0;
    pthread_mutex_unlock(&s_lock);
    s_socket = -1;
    s_discoverSocket = -1;
    return 0;
}

int net_host_start(int port) {
    // Already hosting: returns success without rebinding, even if port differs from the bound one.
    if (s_active && s_isHost)
        return 0;
    if (s_active)
        net_close();
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        fprintf(stderr, "net: socket() failed (err %d)\n", errno);
        return -1;
    }
    int one = 1;
    // SO_REUSEADDR lets a restarted host bind the same port again without waiting for the previous
    // socket's port to be freed.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    // SO_BROADCAST allows this socket to send to broadcast addresses.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Out-of-range ports fail before bind is attempted, because the condition short-circuits.
    if (port < 1 || port > 65535 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        fprintf(stderr, "net: bind(%d) failed (err %d)\n", port, errno);
        close(fd);
        return -1;
    }
    MakeNonBlocking(fd);
    pthread_mutex_lock(&s_lock);
    s_socket = fd;
    ClearTable();
    s_isHost = 1;
    s_active = 1;
    s_localSlot = 0;
    // The host occupies slot 0 itself, so the count starts at 1 and joins fill slots 1 and up.
    s_playerValid[0] = 1;
    s_playerCount = 1;
    pthread_mutex_unlock(&s_lock);
    fprintf(stderr, "net: hosting on port %d\n", port);
    return 0;
}

// Any active role is closed first, so a client never keeps a previous host's table or socket.
int net_client_connect(const char* host_ip, int port) {
    if (s_active)
        net_close();
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        fprintf(stderr, "net: socket() failed (err %d)\n", errno);
        return -1;
    }
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // Bound with port 0, so the system picks an ephemeral local port; the host learns it from the
    // first datagram.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        fprintf(stderr, "net: client bind failed (err %d)\n", errno);
        close(fd);
        return -1;
    }
    MakeNonBlocking(fd);
    sockaddr_in h;
    memset(&h, 0, sizeof(h));
    h.sin_family = AF_INET;
    h.sin_port = htons(static_cast<uint16_t>(port));
    // The address and port are checked after the socket exists, so every failure path closes it.
    if (!host_ip || inet_pton(AF_INET, host_ip, &h.sin_addr) != 1 || port < 1 || port > 65535) {
        // The address is only printed, never interpreted further.
        fprintf(stderr, "net: invalid host IP '%.63s'\n", host_ip ? host_ip : "");
        close(fd);
        return -1;
    }
    pthread_mutex_lock(&s_lock);
    s_socket = fd;
    ClearTable();
    s_hostAddr = h;
    s_isHost = 0;
    s_active = 1;
    // -1 marks "no slot yet" until net_set_local_slot assigns one.
    s_localSlot = -1;
    pthread_mutex_unlock(&s_lock);
    fprintf(stderr, "net: connecting to %s:%d\n", host_ip, port);
    return 0;
}

// Can be called in any state; it is also how net_transport_init and role switches drop a previous
// role.
void net_close() {
    pthread_mutex_lock(&s_lock);
    // Datagrams the fault layer still holds are in flight: a real link would deliver them
    // after the sender has gone.
    for (HeldDatagram& h : s_held) {
        // Held datagrams are flushed immediately, ignoring their release times, since the socket
        // is about to go.
        if (h.used && s_socket >= 0)
            WireSend(s_socket, h.data, h.len, &h.to);
        h.used = 0;
    }
    CloseSocket(&s_socket);
    CloseSocket(&s_discoverSocket);
    ClearTable();
    memset(s_held, 0, sizeof(s_held));
    s_isHost = 0;
    s_active = 0;
    s_localSlot = 0;
    pthread_mutex_unlock(&s_lock);
    fprintf(stderr, "net: closed\n");
}

// Reads the first four bytes as a little-endian id, the same byte order net_recv uses for its tag.
static int IsJoinRequest(const void* data, int len) {
    if (len < 4)
        return 0;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    uint32_t id = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return id == NET_JOIN_HEADER;
}

// Returns the sent length or -1; the host is its own host, so for it this is a no-op that reports
// success.
int net_send_to_host(const void* data, int len) {
    if (!data || len < 0)
        return -1;
    pthread_mutex_lock(&s_lock);
    int r;
    if (!s_active || s_socket < 0)
        r = -1;
    else if (s_isHost)
        r = len;
    else if (s_localSlot == -1 && !IsJoinRequest(data, len))
        r = -1;   // a client without a slot may only ask to join
    else
        r = SendDatagram(data, len, &s_hostAddr);
    pthread_mutex_unlock(&s_lock);
    return r;
}

// Host: sends to each occupied client slot and always returns 0, even if every send failed.
// Client: sends to its host.
int net_broadcast(const void* data, int len) {
    if (!data || len < 0)
        return -1;
    pthread_mutex_lock(&s_lock);
    int active = s_active && s_socket >= 0, host = s_isHost;
    if (active && host)
        for (int s = 1; s < NET_MAX_SLOTS; s++)
            if (s_playerValid[s])
                SendDatagram(data, len, &s_playerAddr[s]);
    // The lock is released before net_send_to_host, which locks it again; the default mutex is not
    // recursive, so calling it while locked would deadlock.
    pthread_mutex_unlock(&s_lock);
    if (!active)
        return -1;
    return host ? 0 : net_send_to_host(data, len);
}

// Sending to our own slot succeeds without touching the wire; an unoccupied slot returns -1.
int net_send_to(int slot, const void* data, int len) {
    if (!data || len < 0)
        return -1;
    pthread_mutex_lock(&s_lock);
    int r;
    if (!s_active || s_socket < 0 || slot < 0 || slot >= NET_MAX_SLOTS || !s_playerValid[slot])
        r = -1;
    else if (slot == s_localSlot)
        r = len;
    else
        r = SendDatagram(data, len, &s_playerAddr[slot]);
    pthread_mutex_unlock(&s_lock);
    return r;
}

// Writes "address:port" in dotted form, truncated to outLen by snprintf.
static void FormatAddr(const sockaddr_in* a, char* out, int outLen) {
    char ip[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a->sin_addr, ip, sizeof(ip));
    snprintf(out, static_cast<size_t>(outLen), "%s:%d", ip, ntohs(a->sin_port));
}

// Compares only port and IPv4 address, the two fields that identify a peer.
static int SameAddr(const sockaddr_in* a, const sockaddr_in* b) {
    return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
}

// Returns the datagram length, 0 for "nothing for the caller" (no datagram, interrupted call, or
// one consumed here), -1 on a socket error. On the host a join request from an unknown sender is
// given the lowest free slot before being delivered.
int net_recv(void* buf, int maxlen, int* from_slot) {
    if (from_slot)
        *from_slot = -1;
    if (!buf || maxlen <= 0)
        return -1;
    pthread_mutex_lock(&s_lock);
    int fd = s_socket;
    // Held datagrams are released before reading, so a receive loop alone keeps delayed traffic
    // flowing.
    ReleaseHeld(fd);
    pthread_mutex_unlock(&s_lock);
    if (fd < 0)
        return -1;
    sockaddr_in from;
    socklen_t fromLen = sizeof(from);
    memset(&from, 0, sizeof(from));
    // The lock is not held during recvfrom: it touches no shared state, and the descriptor was
    // copied under the lock.
    ssize_t n = recvfrom(fd, buf, static_cast<size_t>(maxlen), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0) {
        // ECONNREFUSED here is an ICMP error from an earlier send reported on this socket; it is
        // treated as "nothing waiting" so one unreachable peer does not stop reception.
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED)
            return 0;
        return -1;
    }
    int len = static_cast<int>(n);
    const uint8_t* b = static_cast<const uint8_t*>(buf);
    // Messages shorter than four bytes get tag 0, so they can be neither discovery nor join
    // requests.
    uint32_t tag = len >= 4 ? (b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24) : 0;
    pthread_mutex_lock(&s_lock);
    s_stats.recvDatagrams++;
    s_stats.recvBytes += static_cast<uint64_t>(len);
    int slot = -1;
    int deliver = 1;
    if (s_isHost && len >= 4 && tag == NET_DISCOVER_REQUEST) {
        // Answered outside the slot table: a request never takes a slot.
        uint8_t reply[4];
        for (int i = 0; i < 4; i++)
            reply[i] = static_cast<uint8_t>(NET_DISCOVER_REPLY >> (8 * i));
        // The reply goes through SendDatagram, so the fault layer also drops or delays discovery
        // replies.
        SendDatagram(reply, 4, &from);
        deliver = 0;
    } else if (s_isHost) {
        // Slot 0 is skipped because it is the host itself and holds no address.
        for (int s = 0; s < NET_MAX_SLOTS && slot < 0; s++)
            if (s_playerValid[s] && s > 0 && SameAddr(&s_playerAddr[s], &from))
                slot = s;
        // Only a join request takes a free slot: a stranger's other datagrams would
        // otherwise fill the table and keep the real players out.
        int join = len >= 4 && tag == NET_JOIN_HEADER;
        // The loop stops at the first free slot because assigning it sets slot; with slots 1 and 2
        // taken, a new joiner gets 3, and with 1 to 3 taken it gets none and is delivered with
        // from_slot -1.
        for (int s = 1; s < NET_MAX_SLOTS && slot < 0 && join; s++) {
            if (!s_playerValid[s]) {
                s_playerAddr[s] = from;
                s_playerValid[s] = 1;
                s_playerCount++;
                slot = s;
                char addr[32];
                FormatAddr(&from, addr, sizeof(addr));
                // The port is cut off the formatted address and printed again separately.
                char* colon = strrchr(addr, ':');
                if (colon)
                    *colon = 0;
                fprintf(stderr, "net: player %d joined from %s:%d\n", s, addr, ntohs(from.sin_port));
            }
        }
    } else if (!SameAddr(&from, &s_hostAddr)) {
        // A client talks only to its host: anyone else could forge the host's messages.
        s_stats.strangerDrops++;
        deliver = 0;
    }
    pthread_mutex_unlock(&s_lock);
    if (!deliver)
        return 0;
    if (from_slot)
        *from_slot = slot;
    return len;
}

// Blocks for at most timeout_ms waiting for the game socket; without a socket it simply sleeps for
// the timeout.
void net_wait_readable(int timeout_ms) {
    pthread_mutex_lock(&s_lock);
    int fd = s_socket;
    // Held datagrams of the fault layer are released by the receive calls: wake for them.
    if (s_faultOn && timeout_ms > 1)
        timeout_ms = 1;
    pthread_mutex_unlock(&s_lock);
    if (fd < 0) {
        platform_sleep_ms(timeout_ms);
        return;
    }
    pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, timeout_ms);
}

// Only validates the range: returns slot when it is 0 to NET_MAX_SLOTS-1, otherwise -1; the table
// is not changed.
int net_register_client(int slot) {
    return slot >= 0 && slot < NET_MAX_SLOTS ? slot : -1;
}

int net_unregister_slot(int slot) {
    pthread_mutex_lock(&s_lock);
    // Slot 0 (the host) and unoccupied slots change nothing.
    if (slot < 1 || slot >= NET_MAX_SLOTS || !s_playerValid[slot]) {
        pthread_mutex_unlock(&s_lock);
        return slot - 1;
    }
    // The address is formatted before the entry is cleared so the log can still show it.
    char addr[32];
    FormatAddr(&s_playerAddr[slot], addr, sizeof(addr));
    char* colon = strrchr(addr, ':');
    int port = ntohs(s_playerAddr[slot].sin_port);
    if (colon)
        *colon = 0;
    s_playerValid[slot] = 0;
    memset(&s_playerAddr[slot], 0, sizeof(s_playerAddr[slot]));
    // The count never goes below zero.
    if (s_playerCount > 0)
        s_playerCount--;
    int count = s_playerCount;
    pthread_mutex_unlock(&s_lock);
    // Logging happens after unlocking, from local copies.
    fprintf(stderr, "net: freed slot %d (%s:%d)\n", slot, addr, port);
    return count;
}

// A locked read of one slot's occupancy; out-of-range slots read as not connected.
int net_slot_is_connected(int slot) {
    pthread_mutex_lock(&s_lock);
    int r = slot >= 0 && slot < NET_MAX_SLOTS && s_playerValid[slot];
    pthread_mutex_unlock(&s_lock);
    return r;
}

// These role getters and setters read and write without the lock; they are changed only by the
// role functions and by net_set_local_slot.
int net_is_active() {
    return s_active;
}

int net_is_host() {
    return s_isHost;
}

int net_local_slot() {
    return s_localSlot;
}

void net_set_local_slot(int slot) {
    s_localSlot = slot;
}

// Includes the host's own slot 0.
int net_player_count() {
    pthread_mutex_lock(&s_lock);
    int n = s_playerCount;
    pthread_mutex_unlock(&s_lock);
    return n;
}

// out is always terminated; slot 0, out-of-range and empty slots leave it as an empty string.
void net_slot_address(int slot, char* out, int outLen) {
    if (!out || outLen <= 0)
        return;
    out[0] = 0;
    pthread_mutex_lock(&s_lock);
    if (slot > 0 && slot < NET_MAX_SLOTS && s_playerValid[slot])
        FormatAddr(&s_playerAddr[slot], out, outLen);
    pthread_mutex_unlock(&s_lock);
}

// ---- LAN discovery ----

int net_set_discover_address(const char* ip) {
    in_addr a;
    if (!ip || inet_pton(AF_INET, ip, &a) != 1)
        return 0;
    s_discoverAddr = a;
    return 1;
}

// The discovery socket is created on first use and kept for the following requests, so replies to
// earlier requests still arrive on it.
int net_discover_send(int port) {
    if (s_discoverSocket < 0) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return -1;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
        sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        // A socket that cannot be made non-blocking is refused, because net_discover_check must
        // never block.
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || !MakeNonBlocking(fd)) {
            close(fd);
            return -1;
        }
        s_discoverSocket = fd;
    }
    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_addr = s_discoverAddr;
    to.sin_port = htons(static_cast<uint16_t>(port));
    uint8_t req[4];
    for (int i = 0; i < 4; i++)
        req[i] = static_cast<uint8_t>(NET_DISCOVER_REQUEST >> (8 * i));
    // Sent directly rather than through SendDatagram, so the fault layer and the traffic counters
    // do not see discovery requests.
    return sendto(s_discoverSocket, req, 4, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 4 ? 0 : -1;
}

// Reads at most one datagram per call; anything other than a 4-byte reply tag is consumed and
// ignored, so callers poll this repeatedly.
int net_discover_check(char* host_ip, int host_ip_len) {
    if (s_discoverSocket < 0 || !host_ip || host_ip_len <= 0)
        return 0;
    uint8_t b[4];
    sockaddr_in from;
    socklen_t fromLen = sizeof(from);
    ssize_t n = recvfrom(s_discoverSocket, b, sizeof(b), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n != 4)
        return 0;
    uint32_t tag = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    if (tag != NET_DISCOVER_REPLY)
        return 0;
    char ip[INET_ADDRSTRLEN];
    // The address must fit host_ip with its terminator; if not, the reply is ignored and the
    // socket stays open.
    if (!inet_ntop(AF_INET, &from.sin_addr, ip, sizeof(ip)) || static_cast<int>(strlen(ip)) + 1 > host_ip_len)
        return 0;
    memcpy(host_ip, ip, strlen(ip) + 1);
    // After the first valid reply the socket closes, so answers from other hosts are discarded.
    CloseSocket(&s_discoverSocket);
    return 1;
}

// ---- Round-trip probe ----

static uint16_t IcmpChecksum(const uint8_t* p, int len) {
    uint32_t sum = 0;
    for (int i = 0; i + 1 < len; i += 2)
        sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    if (len & 1)
        sum += static_cast<uint32_t>(p[len - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Returns round-trip milliseconds or -1; blocks the caller for up to timeout_ms. port is not used:
// an echo request has no port.
int net_probe_ping(const char* ip, int port, int timeout_ms) {
    (void)port;
    in_addr addr;
    if (!ip || !*ip || timeout_ms <= 0 || inet_pton(AF_INET, ip, &addr) != 1)
        return -1;
    // An unprivileged ICMP datagram socket; where the system allows none, there is no ping.
    int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0) {
        if (!s_pingUnavailable)
            fprintf(stderr, "net: no ping (ICMP sockets not allowed here, err %d)\n", errno);
        s_pingUnavailable = 1;
        return -1;
    }
    // A fixed payload: a reply must echo it back exactly to be accepted.
    static const char kPayload[8] = {'k', 'e', 'l', 'v', 'a', 'x', '!', '!'};
    uint8_t pkt[16];
    memset(pkt, 0, sizeof(pkt));
    pkt[0] = ICMP_ECHO;
    // The sequence is the low 16 bits of the clock, stored big-endian in bytes 6-7.
    uint16_t seq = static_cast<uint16_t>(g_netClockMs());
    pkt[6] = static_cast<uint8_t>(seq >> 8);
    pkt[7] = static_cast<uint8_t>(seq);
    memcpy(pkt + 8, kPayload, 8);
    // Bytes 2-3 are still zero from the memset when the checksum is computed, as the checksum
    // requires.
    uint16_t ck = IcmpChecksum(pkt, sizeof(pkt));
    pkt[2] = static_cast<uint8_t>(ck >> 8);
    pkt[3] = static_cast<uint8_t>(ck);
    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_addr = addr;
    // The clock starts before the send, so the result includes the time spent sending.
    unsigned start = g_netClockMs();
    if (sendto(fd, pkt, sizeof(pkt), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != sizeof(pkt)) {
        close(fd);
        return -1;
    }
    int result = -1;
    for (;;) {
        // Remaining time is recomputed each pass, so replies that do not match do not extend the
        // overall timeout.
        int left = timeout_ms - static_cast<int>(g_netClockMs() - start);
        if (left <= 0)
            break;
        pollfd p = {fd, POLLIN, 0};
        // A poll timeout or error ends the probe with -1.
        if (poll(&p, 1, left) <= 0)
            break;
        uint8_t reply[64];
        ssize_t n = recv(fd, reply, sizeof(reply), 0);
        // The reply must be an echo reply carrying our sequence and payload.
        if (n >= 16 && reply[0] == ICMP_ECHOREPLY && reply[6] == pkt[6] && reply[7] == pkt[7] &&
            memcmp(reply + 8, kPayload, 8) == 0) {
            result = static_cast<int>(g_netClockMs() - start);
            break;
        }
    }
    close(fd);
    return result;
}

// Stays 1 for the rest of the process once set.
int net_ping_unavailable() {
    return s_pingUnavailable;
}

// Copied under the lock, so all counters come from the same moment.
void net_get_stats(NetTransportStats* out) {
    pthread_mutex_lock(&s_lock);
    *out = s_stats;
    pthread_mutex_unlock(&s_lock);
}

void net_reset_stats() {
    pthread_mutex_lock(&s_lock);
    memset(&s_stats, 0, sizeof(s_stats));
    pthread_mutex_unlock(&s_lock);
}
