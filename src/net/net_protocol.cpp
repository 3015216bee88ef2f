// The game protocol: the receive thread and its ring, the dispatcher and the lobby handshake.
#include "net/net_protocol.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "anim/animation.h"
#include "core/kelvax_globals.h"
#include "core/util.h"
#include "net/net_interp.h"
#include "net/net_transport.h"
#include "net/network.h"
#include "platform/platform.h"

/*
 * Messages: a 32-bit little-endian id, then the fields below (little-endian; text fields
 * are NUL-padded and must hold their terminator inside the field).
 *   JOIN_REQ     56  4-36 name, 37-52 platform, 53 region (a 37-byte request has no platform)
 *   SLOT_ASSIGN  208 4-7 slot; 8-139 four names; 140-203 four platforms; 204-207 regions
 *   PEER_NAME    58  4-7 slot; 8-40 name; 41-56 platform; 57 region (empty name: freed)
 *   LEAVE, START_ACK, LEVEL_READY, LEVEL_GO  4
 *   CHAR_CHANGE  8   4-5 slot (s16); 6-7 character 0-9 (s16)
 *   LOBBY_CONFIG 48  the race settings record (network.cpp)
 *   CHAT_LINE    260 64 glyph codes; nobody acts on it
 *   START_GAME   24  4-7 player count; 8-15 track, mode, weather, time of day (s16);
 *                    16-23 characters of slots 0-3 (s16)
 *   SNAPSHOT, CLIENT_STATE, ALIVE, END_OF_RACE: the race messages (network.cpp)
 */

int g_currentPlayerIdx = 0;
// Set to 1 by each received race settings record and cleared by ResetSession, which runs when a
// session is created or joined.
int g_netReceivedLobbyData = 0;
// Holds 255 after a reset; the host stores here the slot of the latest join request it accepted.
int g_netLobbyPlayerSlot = 255;
int g_netTrackIndex = 0;
int g_netRaceSubModeIndex = 0;
int g_netWeatherType = 0;
int g_netPlayerMode = 0;
int g_netSessionFrame = 0;
int g_gameDataPacketFrame = 0;
// Each slot's entry holds glyph-coded name words from byte 20, the slot number at byte 84 (u32)
// and again at 88 (u16), and the character at 92.
uint8_t g_netPlayerDecorations[4][NET_DECORATION_BYTES];
// Only the first eight bytes of each entry are written here: two copies of whether that slot
// races.
uint8_t g_lobbyPlayerData[4][NET_LOBBY_ENTRY_BYTES];
Player g_menuPlayer;

static char s_netSlotNames[4][NET_NAME_BYTES];
static char s_netSlotPlatform[4][NET_PLATFORM_BYTES];
static uint8_t s_netSlotRegion[4];
// Set by the first SLOT_ASSIGN; until then SendNetworkPacket sends nothing from a client to the
// host.
static int s_haveSlotAssign = 0;
// On the host, bit s is set once slot s has acknowledged START_GAME; bit 0 stands for the host
// itself.
static int s_startAckMask = 0;

static NetPacket s_packetQueue[NET_QUEUE_SIZE];
// The receive thread writes at head and PollPacket reads at tail. Equal indices mean empty, and
// one cell always stays free, so at most 63 datagrams can wait.
static int s_queueHead = 0;
static int s_queueTail = 0;
static pthread_mutex_t s_queueMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_t s_recvThread;
static std::atomic<int> s_threadRunning{0};
// One counter per NetDropReason. Both the receive thread and the game thread bump them, so they
// are atomic.
static std::atomic<uint64_t> s_drops[NET_DROP_REASONS];
static std::atomic<uint64_t> s_recvThreadCpuNs{0};

// ---- Bytes ----

void NetPutU32(uint8_t* b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
}

void NetPutU16(uint8_t* b, uint16_t v) {
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t NetGetU32(const uint8_t* b) {
    // b[3] is widened before the shift so that a top byte of 0x80 or more does not shift into the
    // sign bit of an int.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t NetGetU16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// A text field from the wire: 1 and a copy when its terminator lies inside the field.
static int TextField(const uint8_t* b, int size, char* out) {
    // Searches only the field's own bytes, so a field without a zero byte is rejected instead of
    // being read past its end.
    const void* nul = memchr(b, 0, static_cast<size_t>(size));
    if (!nul)
        return 0;
    // Copies through the terminator, so out must hold size bytes; a field starting "Bob" copies
    // four bytes.
    memcpy(out, b, static_cast<size_t>(static_cast<const uint8_t*>(nul) - b) + 1);
    return 1;
}

// A received text made safe to print: anything but printable ASCII shows as '?'.
static const char* Printable(const char* s, char* buf, size_t size) {
    size_t i = 0;
    // Stops at the string's end or after size - 1 characters, so buf is always terminated; a tab
    // or any byte of 0x80 or above becomes '?'.
    for (; s[i] && i + 1 < size; i++)
        buf[i] = (s[i] >= 0x20 && s[i] < 0x7F) ? s[i] : '?';
    buf[i] = 0;
    return buf;
}

// ---- Drops ----

void NetCountDrop(int reason) {
    // Reasons outside the enum are ignored, and NetDropCount reports 0 for them.
    if (reason >= 0 && reason < NET_DROP_REASONS)
        s_drops[reason]++;
}

uint64_t NetDropCount(int reason) {
    return reason >= 0 && reason < NET_DROP_REASONS ? s_drops[reason].load() : 0;
}

uint64_t NetDropTotal() {
    uint64_t t = 0;
    for (int i = 0; i < NET_DROP_REASONS; i++)
        t += s_drops[i].load();
    return t;
}

void NetResetDropCounts() {
    for (int i = 0; i < NET_DROP_REASONS; i++)
        s_drops[i] = 0;
}

// ---- Slot directory ----

void net_set_slot_name(int slot, const char* name) {
    if (slot < 0 || slot > 3)
        return;
    // %.32s keeps at most 32 characters, which together with the terminator fills the 33-byte
    // entry; a null name clears the entry.
    snprintf(s_netSlotNames[slot], NET_NAME_BYTES, "%.32s", name ? name : "");
}

const char* net_get_slot_name(int slot) {
    return slot >= 0 && slot <= 3 ? s_netSlotNames[slot] : "";
}

void net_set_slot_platform(int slot, const char* platform, int region) {
    if (slot < 0 || slot > 3)
        return;
    // The platform is capped at 15 characters plus its terminator; the region is truncated to one
    // byte.
    snprintf(s_netSlotPlatform[slot], NET_PLATFORM_BYTES, "%.15s", platform ? platform : "");
    s_netSlotRegion[slot] = static_cast<uint8_t>(region);
}

const char* net_get_slot_platform(int slot) {
    return slot >= 0 && slot <= 3 ? s_netSlotPlatform[slot] : "";
}

int net_get_slot_region(int slot) {
    return slot >= 0 && slot <= 3 ? s_netSlotRegion[slot] : 0;
}

void net_deco_set_name(uint8_t* entry, const char* name) {
    if (!entry)
        return;
    int i = 0;
    // At most 15 characters are coded, so the 0xFFFFFFFF end marker lands no later than byte 80
    // and finishes before the slot field at 84.
    for (; name && name[i] && i < 15; i++) {
        char c = name[i];
        int g = -1;
        // Letters map to 0-25 regardless of case and digits to 26-35, so "Ab1" gives words 0, 1
        // and 27 with the marker at byte 32. Any other character leaves its word as it was but
        // still uses up a position.
        if (c >= 'a' && c <= 'z')
            g = c - 'a';
        else if (c >= 'A' && c <= 'Z')
            g = c - 'A';
        else if (c >= '0' && c <= '9')
            g = 26 + c - '0';
        if (g >= 0)
            NetPutU32(entry + 20 + 4 * i, static_cast<uint32_t>(g));
    }
    NetPutU32(entry + 20 + 4 * i, 0xFFFFFFFFu);
}

static void DecoSetSlot(int slot) {
    NetPutU32(g_netPlayerDecorations[slot] + 84, static_cast<uint32_t>(slot));
    NetPutU16(g_netPlayerDecorations[slot] + 88, static_cast<uint16_t>(slot));
}

// An out-of-range slot or character changes nothing.
void net_apply_char_id(int slot, int charId) {
    if (slot < 0 || slot > 3 || charId < 0 || charId >= CHAR_COUNT)
        return;
    Player* p = &g_playerBase[slot];
    if (p->charId != charId || p->displayCharId != charId) {
        p->charId = static_cast<int16_t>(charId);
        p->displayCharId = static_cast<int16_t>(charId);
    }
    // Only a slot that already has an animation stream gets a new one. The old pointer is cleared
    // first, so a table without a matching stream leaves the slot with none.
    if (!g_animDataPtrs[slot])
        return;
    g_animDataPtrs[slot] = nullptr;
    const CharAnimTable* t = g_charAnimTables[charId];
    int a = p->animId;
    // Picks the stream of the racer's current animation, falling back to the next id when that
    // stream is empty.
    if (t && a >= 0 && a < ANIM_ID_COUNT) {
        if (t->streams[a].codes)
            g_animDataPtrs[slot] = t->streams[a].codes;
        else if (a + 1 < ANIM_ID_COUNT && t->streams[a + 1].codes)
            g_animDataPtrs[slot] = t->streams[a + 1].codes;
    }
}

// ---- Receive thread and ring ----

static uint64_t ThreadCpuNs() {
    // Returns the CPU time of the calling thread, or 0 when that clock cannot be read.
    timespec t;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0;
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

static void* RecvThreadMain(void*) {
    // One byte larger than the biggest message, so a read that fills the whole buffer marks the
    // datagram as too long.
    uint8_t buf[NET_MAX_MESSAGE + 1];
    while (s_threadRunning.load()) {
        int from = -1;
        int n = net_recv(buf, sizeof(buf), &from);
        if (n < 1) {
            // Sleeps until a datagram comes (at most 5 ms, so a stop is seen at once).
            net_wait_readable(5);
            continue;
        }
        if (n > NET_MAX_MESSAGE) {
            NetCountDrop(NET_DROP_OVERSIZED);   // no message is longer; a cut one would mislead
            continue;
        }
        pthread_mutex_lock(&s_queueMutex);
        // When the ring is full, the newest datagram is dropped instead of overwriting an unread
        // one. With head 63 and tail 0, next wraps to 0 and the datagram is counted as QUEUE_FULL.
        int next = (s_queueHead + 1) % NET_QUEUE_SIZE;
        if (next != s_queueTail) {
            NetPacket* p = &s_packetQueue[s_queueHead];
            memcpy(p->data, buf, static_cast<size_t>(n));
            p->len = n;
            p->from_slot = from;
            s_queueHead = next;
        } else {
            NetCountDrop(NET_DROP_QUEUE_FULL);
        }
        pthread_mutex_unlock(&s_queueMutex);
    }
    // Added as the thread exits, so the total covers only threads that have stopped.
    s_recvThreadCpuNs += ThreadCpuNs();
    return nullptr;
}

void NetRecvThread_Start() {
    if (s_threadRunning.load())
        return;
    // The ring is emptied before the flag is raised, so a new session never dispatches datagrams
    // left over from the last one.
    pthread_mutex_lock(&s_queueMutex);
    s_queueHead = s_queueTail = 0;
    pthread_mutex_unlock(&s_queueMutex);
    s_threadRunning = 1;
    // On failure the flag is set back to 0, which makes PollPacket read the socket itself.
    if (pthread_create(&s_recvThread, nullptr, RecvThreadMain, nullptr) != 0) {
        s_threadRunning = 0;
        DebugLog("Network receive thread could not be started; polling instead\n");
        return;
    }
    DebugLog("Network receive thread started\n");
}

void StartNetworkThread() {
    NetRecvThread_Start();
}

void NetRecvThread_Stop() {
    if (!s_threadRunning.load())
        return;
    // The thread sees the cleared flag after its current wait of at most 5 ms; the join blocks
    // until then.
    s_threadRunning = 0;
    pthread_join(s_recvThread, nullptr);
    DebugLog("Network receive thread stopped\n");
}

uint64_t NetRecvThreadCpuNs() {
    return s_recvThreadCpuNs.load();
}

int NetRecvThread_Running() {
    return s_threadRunning.load();
}

// Next datagram: from the ring when the thread runs, else straight from the socket.
static int PollPacket(NetPacket* out) {
    // Without the thread, reads the socket directly, skips oversized datagrams and returns 0 as
    // soon as nothing is pending.
    if (!s_threadRunning.load()) {
        uint8_t buf[NET_MAX_MESSAGE + 1];
        int from = -1;
        for (;;) {
            int n = net_recv(buf, sizeof(buf), &from);
            if (n < 1)
                return 0;
            if (n > NET_MAX_MESSAGE) {
                NetCountDrop(NET_DROP_OVERSIZED);
                continue;
            }
            memcpy(out->data, buf, static_cast<size_t>(n));
            out->len = n;
            out->from_slot = from;
            return 1;
        }
    }
    int got = 0;
    pthread_mutex_lock(&s_queueMutex);
    // Takes one datagram per call. The copy is made under the lock, so the thread cannot reuse the
    // cell while it is being read.
    if (s_queueTail != s_queueHead) {
        *out = s_packetQueue[s_queueTail];
        s_queueTail = (s_queueTail + 1) % NET_QUEUE_SIZE;
        got = 1;
    }
    pthread_mutex_unlock(&s_queueMutex);
    return got;
}

void ApplyNetworkPlayerState() {
    static NetPacket pkt;
    // Loops until the ring or the socket is empty, so one call handles everything that arrived
    // since the previous call.
    while (PollPacket(&pkt))
        NetDispatchMessage(pkt.data, pkt.len, pkt.from_slot);
    NetClientSilenceCheck();
}

// ---- Sending ----

void SendNetworkPacket(const void* data, int len) {
    if (!net_is_active())
        return;
    // A client without a slot sends nothing, because the host accepts only join requests from
    // senders beyond its player count.
    if (net_is_host())
        net_broadcast(data, len);
    else if (s_haveSlotAssign)
        net_send_to_host(data, len);
}

void UpdateNetworkSync(const void* data, int len) {
    if (!net_is_active())
        return;
    if (net_broadcast(data, len) < 0)
        DebugLog("Broadcast failed\n");
}

static void SendBare(uint32_t id, int toSlot) {
    uint8_t b[4];
    NetPutU32(b, id);
    // A negative slot means the host.
    if (toSlot < 0)
        net_send_to_host(b, 4);
    else
        net_send_to(toSlot, b, 4);
}

void EnumNetworkSessions(int flag) {
    (void)flag;
    if (!net_is_active())
        return;
    // A client whose transport slot is outside 1-3 holds no racer and announces nothing.
    if (!net_is_host() && (net_local_slot() < 0 || net_local_slot() > 3))
        return;
    uint8_t b[8];
    NetPutU32(b, NET_MSG_CHAR_CHANGE);
    // The slot field carries the local racer index; the host drops the announcement unless it
    // equals the sender's slot.
    NetPutU16(b + 4, static_cast<uint16_t>(g_localPlayerIndex));
    NetPutU16(b + 6, static_cast<uint16_t>(g_menuPlayer.charId));
    UpdateNetworkSync(b, 8);
}

void SendJoinRequest(const char* name) {
    uint8_t b[56];
    memset(b, 0, sizeof(b));
    NetPutU32(b, NET_MSG_JOIN_REQ);
    // The name sits at bytes 4-36; the 33-byte limit keeps its terminator inside the field.
    snprintf(reinterpret_cast<char*>(b + 4), 33, "%.32s", name ? name : "");
    // The zeroed buffer terminates the platform text at 37, and the region byte at 53 stays 0.
    memcpy(b + 37, "windows", 7);
    net_send_to_host(b, sizeof(b));
}

void SendLobbyConfig() {
    if (!net_is_active() || !net_is_host())
        return;
    // The record's first four bytes are overwritten with the message id on each send.
    NetPutU32(g_netGameInfoDest, NET_MSG_LOBBY_CONFIG);
    net_broadcast(g_netGameInfoDest, NET_GAME_INFO_BYTES);
}

void NetBuildBalloonPlacement(uint8_t* record) {
    uint16_t w[NET_BALLOON_WORDS];
    // i * 257 puts i in both bytes (w[3] = 0x0303), so each byte column starts as 0..16 in order.
    for (int i = 0; i < NET_BALLOON_WORDS; i++)
        w[i] = static_cast<uint16_t>(i * 257);
    for (int half = 0; half < 2; half++) {
        // The first pass swaps high bytes and the second swaps low bytes, each with 32 random pair
        // swaps, so each column ends as its own shuffle of 0..16.
        uint16_t mask = half == 0 ? 0xFF00 : 0x00FF;
        for (int n = 0; n < 32; n++) {
            // Random() / 1928 gives 0-16, since 32767 / 1928 = 16; b is redrawn until the two
            // indices differ.
            int a = Random() / 1928, b = Random() / 1928;
            while (b == a)
                b = Random() / 1928;
            if (a >= NET_BALLOON_WORDS || b >= NET_BALLOON_WORDS)
                continue;   // Random() stays below 32768, so this never happens
            uint16_t ta = w[a] & mask, tb = w[b] & mask;
            w[a] = static_cast<uint16_t>((w[a] & ~mask) | tb);
            w[b] = static_cast<uint16_t>((w[b] & ~mask) | ta);
        }
    }
    for (int i = 0; i < NET_BALLOON_WORDS; i++)
        NetPutU16(record + NET_BALLOON_WORDS_OFFSET + 2 * i, w[i]);
}

int NetHaveSlotAssign() {
    return s_haveSlotAssign;
}

void NetClearSlotAssign() {
    s_haveSlotAssign = 0;
}

int NetStartAckMask() {
    return s_startAckMask;
}

// ---- Session ----

static void ClearDirectory() {
    memset(s_netSlotNames, 0, sizeof(s_netSlotNames));
    memset(s_netSlotPlatform, 0, sizeof(s_netSlotPlatform));
    memset(s_netSlotRegion, 0, sizeof(s_netSlotRegion));
    memset(g_netPlayerDecorations, 0, sizeof(g_netPlayerDecorations));
}

static void ResetSession() {
    // Both create and join call this, so names, acknowledgements, counts and timers from an
    // earlier session never carry into the next one.
    ClearDirectory();
    s_haveSlotAssign = 0;
    s_startAckMask = 0;
    g_netSessionActive = 0;
    g_netPlayerCount = 0;
    g_netReceivedLobbyData = 0;
    g_netLobbyPlayerSlot = 255;
    NetResetRacePhase();
    NetClearAllSlotTimers();
}

int CreateNetworkSession(int port) {
    ResetSession();
    if (net_host_start(port) != 0)
        return -1;
    g_netGameStarted = 1;
    g_netGameStartState = 1;
    g_netPlayerCount = 1;
    // The host always holds slot 0 and counts itself as the first player.
    g_currentPlayerIdx = g_localPlayerIndex = 0;
    DecoSetSlot(0);
    NetRecvThread_Start();
    return 0;
}

int JoinNetworkSession(const char* host_ip, int port) {
    ResetSession();
    if (net_client_connect(host_ip, port) != 0)
        return -1;
    g_netGameStarted = 0;
    // A client gets its slot and racer index only from SLOT_ASSIGN.
    g_netGameStartState = 3;
    NetRecvThread_Start();
    return 0;
}

void CloseDirectPlaySession() {
    // The LEAVE must go out before the thread stops and the transport closes below; only a client
    // the host has admitted sends it.
    if (net_is_active() && !net_is_host() && s_haveSlotAssign)
        SendBare(NET_MSG_LEAVE, -1);
    s_haveSlotAssign = 0;
    NetClearAllSlotTimers();
    g_netGameStarted = 0;
    NetRecvThread_Stop();
    net_close();
    DebugLog("Session Closed & Player Destroyed.\n");
}

int IsDirectPlayAvailable() {
    return 0;
}

int OpenNetworkSession(int x) {
    (void)x;
    return 1;
}

void CloseDirectPlayLobby() {
    // Nothing to close: there is no separate lobby service on this system.
}

// Steps 1-3 and 5 of the start, on both sides.
static void StartGameCommon() {
    // A client takes its settings from the received record, as patched by START_GAME; the host
    // keeps its own record.
    if (!g_netGameStarted)
        memcpy(g_netGameInfoDest, g_netLobbyConfigBuf, sizeof(g_netGameInfoDest));
    // Slots below the clamped count race; a count of 3 marks slots 0-2 active and every later race
    // slot inactive.
    int count = g_netPlayerCount < 0 ? 0 : g_netPlayerCount > 4 ? 4 : g_netPlayerCount;
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        int in = i < count;
        g_playerBase[i].netActive = in;
        g_playerBase[i].netConnected = in;
        if (i < 4) {
            NetPutU32(g_lobbyPlayerData[i], static_cast<uint32_t>(in));
            NetPutU32(g_lobbyPlayerData[i] + 4, static_cast<uint32_t>(in));
        }
    }
    g_localPlayerIndex = g_currentPlayerIdx;
    g_netSessionActive = 1;
    g_netSessionFrame = 0;
    // Offsets 4-11 are where ClientStartGame copied START_GAME bytes 8-15. Weather and mode are
    // read sign-extended; track and sub-mode are not.
    g_netTrackIndex = NetGetU16(g_netGameInfoDest + 4);
    g_netRaceSubModeIndex = NetGetU16(g_netGameInfoDest + 6);
    g_netWeatherType = static_cast<int16_t>(NetGetU16(g_netGameInfoDest + 8));
    g_netPlayerMode = static_cast<int16_t>(NetGetU16(g_netGameInfoDest + 10));
    NetResetRacePhase();
}

void InitNetworkGame() {
    if (!g_netGameStarted)
        return;   // a client starts on the host's message
    StartGameCommon();
    uint8_t msg[24];
    NetPutU32(msg, NET_MSG_START_GAME);
    NetPutU32(msg + 4, static_cast<uint32_t>(g_netPlayerCount));
    NetPutU16(msg + 8, static_cast<uint16_t>(g_netTrackIndex));
    NetPutU16(msg + 10, static_cast<uint16_t>(g_netRaceSubModeIndex));
    NetPutU16(msg + 12, static_cast<uint16_t>(g_netWeatherType));
    NetPutU16(msg + 14, static_cast<uint16_t>(g_netPlayerMode));
    for (int s = 0; s < 4; s++)
        NetPutU16(msg + 16 + 2 * s, static_cast<uint16_t>(g_playerBase[s].charId));
    // The expected mask has one bit per player: a count of 3 gives 0b111 = 7.
    int count = g_netPlayerCount < 1 ? 1 : g_netPlayerCount > 4 ? 4 : g_netPlayerCount;
    int expected = (1 << count) - 1;
    s_startAckMask = 1;
    int rounds = 0;
    // Up to 50 broadcasts, each followed by up to 100 one-millisecond polls in which START_ACKs
    // set their bits. The host therefore waits about 5 s at most and carries on whether or not
    // every slot acknowledged.
    while (rounds < 50 && s_startAckMask != expected) {
        rounds++;
        net_broadcast(msg, sizeof(msg));
        for (int i = 0; i < 100 && s_startAckMask != expected; i++) {
            ApplyNetworkPlayerState();
            // Keeps platform events flowing while this loop blocks.
            platform_pump_events();
            platform_sleep_ms(1);
        }
    }
    DebugLog("Host: START_GAME ack mask=0x%x (expected=0x%x, retries=%d)\n", s_startAckMask, expected, rounds);
}

// ---- Dispatcher ----

// Sizes and roles of the catalogue: H the host takes it, C a client takes it.
struct MsgRule {
    // host and client say whether that role accepts the message; both lengths are inclusive.
    uint32_t id;
    int minLen, maxLen;
    int host, client;
};

// Each minimum is the shortest accepted layout and each maximum the full one; JOIN_REQ, for
// example, runs from 37 bytes without a platform up to 56.
static const MsgRule s_rules[] = {
    {NET_MSG_JOIN_REQ, 37, 56, 1, 0},       {NET_MSG_SLOT_ASSIGN, 140, 208, 0, 1},
    {NET_MSG_PEER_NAME, 41, 58, 0, 1},      {NET_MSG_LEAVE, 4, 4, 1, 0},
    {NET_MSG_CHAR_CHANGE, 8, 8, 1, 1},      {NET_MSG_LOBBY_CONFIG, 48, 48, 0, 1},
    {NET_MSG_CHAT_LINE, 4, 260, 1, 1},      {NET_MSG_START_GAME, 8, 24, 0, 1},
    {NET_MSG_START_ACK, 4, 4, 1, 0},        {NET_MSG_LEVEL_READY, 4, 4, 1, 0},
    {NET_MSG_LEVEL_GO, 4, 4, 0, 1},         {NET_MSG_SNAPSHOT, 12, NET_MAX_MESSAGE, 0, 1},
    {NET_MSG_CLIENT_STATE, 12, NET_CLIENT_STATE_MAX, 1, 0},
    {NET_MSG_ALIVE, 12, 12, 1, 1},          {NET_MSG_END_OF_RACE, 68, 68, 1, 1},
};

static void SendSlotAssign(int slot) {
    uint8_t b[208];
    memset(b, 0, sizeof(b));
    NetPutU32(b, NET_MSG_SLOT_ASSIGN);
    NetPutU32(b + 4, static_cast<uint32_t>(slot));
    for (int s = 0; s < 4; s++) {
        // Names at 8 + 33*s and platforms at 140 + 16*s fill bytes 8-203 back to back; the regions
        // follow at 204.
        memcpy(b + 8 + 33 * s, s_netSlotNames[s], NET_NAME_BYTES);
        memcpy(b + 140 + 16 * s, s_netSlotPlatform[s], NET_PLATFORM_BYTES);
        b[204 + s] = s_netSlotRegion[s];
    }
    // Sent only to the joining slot; the other clients learn of it through PEER_NAME.
    net_send_to(slot, b, sizeof(b));
}

static void SendPeerName(int toSlot, int slot) {
    uint8_t b[58];
    memset(b, 0, sizeof(b));
    NetPutU32(b, NET_MSG_PEER_NAME);
    NetPutU32(b + 4, static_cast<uint32_t>(slot));
    memcpy(b + 8, s_netSlotNames[slot], NET_NAME_BYTES);
    memcpy(b + 41, s_netSlotPlatform[slot], NET_PLATFORM_BYTES);
    b[57] = s_netSlotRegion[slot];
    net_send_to(toSlot, b, sizeof(b));
}

static void RecountPlayers() {
    int highest = 0;
    // The count is the highest connected slot + 1, with the host counted, and gaps still count.
    // With slots 1 and 3 connected it is 4; when slot 3 leaves it drops to 2.
    for (int s = 1; s < 4; s++)
        if (net_slot_is_connected(s))
            highest = s;
    g_netPlayerCount = highest + 1;
}

static void HostLeave(int slot) {
    DebugLog("Host: slot %d sent LEAVE\n", slot);
    // The slot is unregistered first, so the recount and the notice loop below no longer see it.
    net_unregister_slot(slot);
    NetClearSlotTimer(slot);
    // An empty name is how the peers learn that the slot was freed.
    net_set_slot_name(slot, "");
    net_set_slot_platform(slot, "", 0);
    memset(g_netPlayerDecorations[slot], 0, NET_DECORATION_BYTES);
    // After the wipe above, this writes only the end marker at byte 20.
    net_deco_set_name(g_netPlayerDecorations[slot], "");
    if (g_netSessionActive) {
        // The racer of a peer that left is not waited for any more.
        g_playerBase[slot].netActive = 0;
        g_playerBase[slot].netConnected = 0;
    }
    RecountPlayers();
    // Every remaining client gets a PEER_NAME carrying the now-empty entry.
    for (int s = 1; s < 4; s++)
        if (net_slot_is_connected(s))
            SendPeerName(s, slot);
    DebugLog("Host: released slot %d, playerCount=%d\n", slot, g_netPlayerCount);
}

static void HostJoin(const uint8_t* d, int len, int slot) {
    char name[NET_NAME_BYTES] = "", platform[NET_PLATFORM_BYTES] = "";
    int region = 0;
    // Bytes 37-53 exist only in requests of 54 bytes or more; a 37-byte request carries just the
    // name.
    if (!TextField(d + 4, NET_NAME_BYTES, name) || (len >= 54 && !TextField(d + 37, NET_PLATFORM_BYTES, platform))) {
        NetCountDrop(NET_DROP_BAD_TEXT);
        return;
    }
    if (len >= 54)
        region = d[53];
    // Once racing, only a slot at or beyond the count is turned away; a slot already inside the
    // count may still send a join request.
    if (g_netSessionActive && slot >= g_netPlayerCount) {
        // The race has started: nobody new joins it.
        net_unregister_slot(slot);
        NetCountDrop(NET_DROP_WRONG_PEER);
        return;
    }
    // Slot 3 joining while the count is 2 raises the count to 4, and slot 2 then counts even
    // though it is empty.
    if (slot >= g_netPlayerCount)
        g_netPlayerCount = slot + 1;
    char safe[NET_NAME_BYTES], safePlat[NET_PLATFORM_BYTES];
    DebugLog("Host: client joined as slot %d ('%s' %s r%d), playerCount=%d\n", slot,
             Printable(name, safe, sizeof(safe)), Printable(platform, safePlat, sizeof(safePlat)), region,
             g_netPlayerCount);
    DecoSetSlot(slot);
    net_deco_set_name(g_netPlayerDecorations[slot], name);
    net_set_slot_name(slot, name);
    net_set_slot_platform(slot, platform, region);
    SendSlotAssign(slot);
    // Slot 0 is the host itself, so notices start at slot 1.
    for (int s = 1; s < g_netPlayerCount; s++)
        if (s != slot)
            SendPeerName(s, slot);
    g_netLobbyPlayerSlot = slot;
}

static void ClientSlotAssign(const uint8_t* d, int len) {
    int slot = static_cast<int32_t>(NetGetU32(d + 4));
    if (slot < 1 || slot > 3) {
        NetCountDrop(NET_DROP_RANGE);   // a client never holds the host's slot 0
        return;
    }
    char names[4][NET_NAME_BYTES], plats[4][NET_PLATFORM_BYTES];
    memset(plats, 0, sizeof(plats));
    // All four names, and the platforms when present, are checked before anything changes, so a
    // malformed assign leaves the directory untouched.
    for (int s = 0; s < 4; s++) {
        if (!TextField(d + 8 + 33 * s, NET_NAME_BYTES, names[s]) ||
            (len >= 208 && !TextField(d + 140 + 16 * s, NET_PLATFORM_BYTES, plats[s]))) {
            NetCountDrop(NET_DROP_BAD_TEXT);
            return;
        }
    }
    // The slot the host chose becomes both this machine's racer index and its transport slot.
    g_currentPlayerIdx = g_localPlayerIndex = slot;
    net_set_local_slot(slot);
    for (int s = 0; s < 4; s++) {
        // Empty entries are skipped, so an assign never clears a name that is already known.
        if (!names[s][0])
            continue;
        DecoSetSlot(s);
        net_deco_set_name(g_netPlayerDecorations[s], names[s]);
        net_set_slot_name(s, names[s]);
        if (len >= 208)
            net_set_slot_platform(s, plats[s], d[204 + s]);
    }
    char safe[NET_NAME_BYTES];
    // Join requests repeat until the assign arrives, so later assigns just refresh the directory
    // without logging.
    if (!s_haveSlotAssign)
        DebugLog("Client: SLOT_ASSIGN slot=%d, host='%s'\n", slot, Printable(names[0], safe, sizeof(safe)));
    s_haveSlotAssign = 1;
}

static void ClientPeerName(const uint8_t* d, int len) {
    int slot = static_cast<int32_t>(NetGetU32(d + 4));
    char name[NET_NAME_BYTES], plat[NET_PLATFORM_BYTES] = "";
    // Unlike SLOT_ASSIGN, this message accepts slot 0.
    if (slot < 0 || slot > 3) {
        NetCountDrop(NET_DROP_RANGE);
        return;
    }
    if (!TextField(d + 8, NET_NAME_BYTES, name) || (len >= 58 && !TextField(d + 41, NET_PLATFORM_BYTES, plat))) {
        NetCountDrop(NET_DROP_BAD_TEXT);
        return;
    }
    // An empty name writes only the end marker, which clears that slot's entry.
    net_deco_set_name(g_netPlayerDecorations[slot], name);
    net_set_slot_name(slot, name);
    if (len >= 58)
        net_set_slot_platform(slot, plat, d[57]);
    char safe[NET_NAME_BYTES];
    DebugLog("Client: PEER_NAME slot=%d name='%s'\n", slot, Printable(name, safe, sizeof(safe)));
}

static void ClientStartGame(const uint8_t* d, int len) {
    int count = static_cast<int32_t>(NetGetU32(d + 4));
    // A count outside 0-4 is clamped to the nearer end (-1 becomes 0, 9 becomes 4) and is then
    // checked against the local slot.
    if (count < 0 || count > 4) {
        fprintf(stderr, "net: START_GAME playerCount %d out of range [0,%d], clamping\n", count, 4);
        count = count < 0 ? 0 : 4;
    }
    int local = g_currentPlayerIdx;
    // Local slot 2 with a count of 2 is dropped here, as is any start that arrives before a slot
    // assign.
    if (!s_haveSlotAssign || count <= local) {
        // A start that leaves this machine's racer out cannot be raced.
        NetCountDrop(NET_DROP_RANGE);
        return;
    }
    g_netPlayerCount = count;
    if (len >= 16) {
        // The start carries the settings itself, so a lost race settings record cannot put
        // this machine on another track than the host.
        memcpy(g_netLobbyConfigBuf + 4, d + 8, 8);
        // The id is stamped so the buffer has the form of a received record before StartGameCommon
        // copies it.
        NetPutU32(g_netLobbyConfigBuf, NET_MSG_LOBBY_CONFIG);
    }
    if (len >= 24) {
        for (int s = 0; s < 4; s++) {
            int c = static_cast<int16_t>(NetGetU16(d + 16 + 2 * s));
            if (c >= 0 && c < CHAR_COUNT)
                net_apply_char_id(s, c);
            else
                fprintf(stderr, "net: START_GAME charId %d for slot %d out of range, ignoring\n", c, s);
        }
        // The local racer always gets the character picked on this machine, whatever the host
        // listed for that slot.
        net_apply_char_id(local, g_menuPlayer.charId);
    }
    for (int s = 0; s < count; s++) {
        DecoSetSlot(s);
        // Unnamed slots get "host" for slot 0 and "p1" to "p3" otherwise, so every racing slot has
        // a name.
        if (!s_netSlotNames[s][0]) {
            char n[4] = "p0";
            n[1] = static_cast<char>('0' + s);
            net_set_slot_name(s, s == 0 ? "host" : n);
        }
    }
    // This must follow the settings patch above, because StartGameCommon copies that buffer; the
    // announcement and the acknowledgement then report the started state.
    StartGameCommon();
    EnumNetworkSessions(0);
    SendBare(NET_MSG_START_ACK, -1);
}

static void CharChange(const uint8_t* d, int from_slot) {
    // The slot is read signed, so 0xFFFF becomes -1 and is rejected. charId is read unsigned, so a
    // single upper bound covers it.
    int slot = static_cast<int16_t>(NetGetU16(d + 4));
    int charId = NetGetU16(d + 6);
    if (charId > 9) {
        fprintf(stderr, "net: CHAR_CHANGE charId %d out of range, dropping\n", charId);
        NetCountDrop(NET_DROP_RANGE);
        return;
    }
    if (slot < 0 || slot > 3) {
        NetCountDrop(NET_DROP_RANGE);
        return;
    }
    if (net_is_host() && slot != from_slot) {
        NetCountDrop(NET_DROP_WRONG_PEER);   // a client announces only its own character
        return;
    }
    net_apply_char_id(slot, charId);
    // The character is also kept at byte 92 of the slot's decoration entry.
    NetPutU32(g_netPlayerDecorations[slot] + 92, static_cast<uint32_t>(charId));
    // The host relays the message unchanged to every client.
    if (net_is_host())
        net_broadcast(d, 8);
}

void NetDispatchMessage(const uint8_t* d, int len, int from_slot) {
    // Checks run in order: size, known id, role, sender slot, then the message's own bounds; each
    // failure counts one drop.
    if (!d || len < 4) {
        NetCountDrop(NET_DROP_SHORT);
        return;
    }
    if (len > NET_MAX_MESSAGE) {
        NetCountDrop(NET_DROP_OVERSIZED);
        return;
    }
    uint32_t id = NetGetU32(d);
    const MsgRule* rule = nullptr;
    // Ids in the table are unique, so the scan finds at most one rule.
    for (const MsgRule& r : s_rules)
        if (r.id == id)
            rule = &r;
    if (!rule) {
        NetCountDrop(NET_DROP_UNKNOWN_ID);
        return;
    }
    int host = net_is_host();
    if (!net_is_active() || !(host ? rule->host : rule->client)) {
        NetCountDrop(NET_DROP_WRONG_PEER);
        return;
    }
    // A sender to the host must hold a client slot below the count, and only a join request may
    // come from a higher slot. With a count of 2, anything from slot 2 is dropped here until its
    // join request is accepted.
    if (host && (from_slot < 1 || from_slot > 3 || (from_slot >= g_netPlayerCount && id != NET_MSG_JOIN_REQ))) {
        NetCountDrop(NET_DROP_NO_SLOT);
        return;
    }
    if (len < rule->minLen) {
        NetCountDrop(NET_DROP_SHORT);
        return;
    }
    if (len > rule->maxLen) {
        NetCountDrop(NET_DROP_OVERSIZED);
        return;
    }
    switch (id) {
    case NET_MSG_LEAVE:
        HostLeave(from_slot);
        break;
    case NET_MSG_START_ACK:
        // Acknowledgements repeat as the start is repeated; the log notes each slot once.
        if (!(s_startAckMask & (1 << from_slot))) {
            s_startAckMask |= 1 << from_slot;
            DebugLog("Host: slot %d acked START_GAME (mask=0x%x)\n", from_slot, s_startAckMask);
        }
        break;
    case NET_MSG_LEVEL_READY:
        NetHandleLevelReady(from_slot);
        break;
    case NET_MSG_LEVEL_GO:
        NetHandleLevelGo();
        break;
    case NET_MSG_JOIN_REQ:
        HostJoin(d, len, from_slot);
        break;
    case NET_MSG_SLOT_ASSIGN:
        ClientSlotAssign(d, len);
        break;
    case NET_MSG_PEER_NAME:
        ClientPeerName(d, len);
        break;
    case NET_MSG_START_GAME:
        // A client whose session is already running acknowledges again instead of starting a
        // second time.
        if (g_netSessionActive)
            SendBare(NET_MSG_START_ACK, -1);   // a repeat: our acknowledgement was lost
        else
            ClientStartGame(d, len);
        break;
    case NET_MSG_CHAR_CHANGE:
        CharChange(d, from_slot);
        break;
    case NET_MSG_LOBBY_CONFIG:
        memcpy(g_netLobbyConfigBuf, d, NET_GAME_INFO_BYTES);
        // Marks that a settings record has arrived since the session was reset.
        g_netReceivedLobbyData = 1;
        break;
    case NET_MSG_CLIENT_STATE:
        NetHandleClientState(d, len, from_slot);
        break;
    case NET_MSG_SNAPSHOT:
        NetHandleSnapshot(d, len);
        break;
    case NET_MSG_ALIVE:
        NetHandleAlive(d, len, from_slot);
        break;
    case NET_MSG_END_OF_RACE:
        NetHandleEndOfRace(d, len, from_slot);
        break;
    default:
        break;   // the lobby text line: nobody acts on it
    }
}
