// The game protocol and the race exchange: the lobby handshake over 127.0.0.1, hostile
// datagrams of every kind, the receive ring, snapshots and client states, the final order.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "net/net_delta.h"
#include "net/net_protocol.h"
#include "net/net_transport.h"
#include "net/network.h"
#include "platform/platform.h"
#include "race_world.h"
#include "udp_peer.h"

namespace {

// Passes the whole message vector to SendFrom, so a test can send a message built by Msg or Join
// in one call.
void SendTo(int fd, int port, const std::vector<uint8_t>& d) {
    SendFrom(fd, port, d.data(), d.size());
}

// Every datagram that reaches fd within waitMs.
std::vector<std::vector<uint8_t>> Drain(int fd, int waitMs) {
    // Collects datagrams in arrival order. Each datagram read is one entry, and recv keeps at most
    // the first 1024 bytes of each.
    std::vector<std::vector<uint8_t>> all;
    pollfd p = {fd, POLLIN, 0};
    // The first poll waits up to waitMs. After any datagram the wait drops to 50 ms, so the loop
    // ends 50 ms after the last arrival. With waitMs 500 and datagrams at 10 ms and 20 ms, it
    // returns at about 70 ms, not 520.
    while (poll(&p, 1, waitMs) > 0) {
        uint8_t buf[1024];
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n > 0)
            all.emplace_back(buf, buf + n);
        waitMs = 50;
    }
    return all;
}

// Reads the message id from the first four bytes. Anything shorter gives 0 instead of reading past
// its end, so IdOf is safe to call on any drained datagram.
uint32_t IdOf(const std::vector<uint8_t>& d) {
    return d.size() >= 4 ? NetGetU32(d.data()) : 0;
}

// Builds a zero-filled message of exactly len bytes with the id at offset 0. A len below 4 gives
// zeros only, with no id. The zeros double as terminators for any name field a caller leaves
// short.
std::vector<uint8_t> Msg(uint32_t id, size_t len) {
    std::vector<uint8_t> d(len, 0);
    if (len >= 4)
        NetPutU32(d.data(), id);
    return d;
}

// Builds a join request with the name from offset 4. snprintf writes at most 32 characters and a
// terminator in that 33-byte field, and "linux" goes at offset 37 only when len is at least 54.
// The default 56 is the length the host accepts; 36 and 57 are tried as hostile.
std::vector<uint8_t> Join(const char* name, size_t len = 56) {
    std::vector<uint8_t> d = Msg(NET_MSG_JOIN_REQ, len);
    snprintf(reinterpret_cast<char*>(d.data() + 4), 33, "%s", name);
    if (len >= 54)
        memcpy(d.data() + 37, "linux", 5);
    return d;
}

// Everything a datagram could change, compared whole before and after.
struct GameState {
    // The racers are copied as raw bytes, so any change to any field of any race slot makes Same
    // fail.
    Player racers[PLAYER_RACE_SLOTS];
    // Both g_netPlayerCount and net_player_count() are kept, so a datagram that moves either one
    // is caught.
    int count, players, ackMask, lobbyNew, lobbySlot, haveSlot, local, sessionActive, finished;
    uint8_t lobby[NET_GAME_INFO_BYTES];
    uint8_t deco[4][NET_DECORATION_BYTES];
    char names[4][NET_NAME_BYTES];
    uint16_t recvInput[5];
};

GameState Capture() {
    GameState s;
    // Zeroing first makes padding bytes and the bytes after each copied name equal in every
    // capture, so Same's byte comparison sees only real changes.
    memset(&s, 0, sizeof(s));
    // Copies PLAYER_RACE_SLOTS records starting at g_playerBase, which is the whole racer table as
    // this struct sizes it.
    memcpy(s.racers, g_playerBase, sizeof(s.racers));
    s.count = g_netPlayerCount;
    s.players = net_player_count();
    s.ackMask = NetStartAckMask();
    s.lobbyNew = g_netReceivedLobbyData;
    s.lobbySlot = g_netLobbyPlayerSlot;
    s.haveSlot = NetHaveSlotAssign();
    s.local = g_localPlayerIndex;
    s.sessionActive = g_netSessionActive;
    s.finished = g_raceFinished;
    memcpy(s.lobby, g_netLobbyConfigBuf, sizeof(s.lobby));
    memcpy(s.deco, g_netPlayerDecorations, sizeof(s.deco));
    // Names are copied through the accessor and cut to NET_NAME_BYTES. The memset above keeps the
    // bytes after each terminator zero.
    for (int i = 0; i < 4; i++)
        snprintf(s.names[i], NET_NAME_BYTES, "%s", net_get_slot_name(i));
    memcpy(s.recvInput, g_netRecvInput, sizeof(s.recvInput));
    return s;
}

// Compares the whole struct byte for byte. This holds only for values made by Capture, which
// zeroes padding before copying.
bool Same(const GameState& a, const GameState& b) {
    return memcmp(&a, &b, sizeof(a)) == 0;
}

// A hostile datagram: who it claims to come from and what it holds.
struct Hostile {
    // Labels the case in failure messages.
    const char* what;
    // Passed to NetDispatchMessage as the sender's slot. In the host cases, -1 stands for a sender
    // with no slot. It is also the value every client-side case passes for datagrams from the
    // host.
    int fromSlot;
    std::vector<uint8_t> data;
};

// Each must be dropped, counted once, and change nothing.
void ExpectAllDropped(const std::vector<Hostile>& cases) {
    // Each case is dispatched directly, not over the socket, so the check covers the message
    // handler alone. The drop total must rise by exactly one: a datagram counted twice or not at
    // all fails, as does any change to the captured state.
    for (const Hostile& h : cases) {
        GameState before = Capture();
        uint64_t drops = NetDropTotal();
        NetDispatchMessage(h.data.data(), static_cast<int>(h.data.size()), h.fromSlot);
        EXPECT_EQ(NetDropTotal(), drops + 1) << h.what;
        EXPECT_TRUE(Same(before, Capture())) << h.what;
    }
}

// SetUp gives each test a fresh world, transport and zeroed drop counters. TearDown closes the
// session and every test socket and clears the session flags, so one test's state cannot leak into
// the next.
struct NetProtocolTest : ::testing::Test {
    // Stays 0 until Host finds a free port.
    int port = 0;
    // Test sockets that TearDown closes; JoinAs and the client tests add to it.
    std::vector<int> clients;
    void SetUp() override {
        FreshRaceWorld();
        net_transport_init();
        NetResetDropCounts();
    }
    void TearDown() override {
        CloseDirectPlaySession();
        for (int fd : clients)
            close(fd);
        g_netSessionActive = 0;
        g_isNetworkGame = 0;
        g_netGameStarted = 0;
        FreshRaceWorld();
    }
    void Host() {
        // Tries up to 50 consecutive ports from a base derived from the process id and stops at
        // the first one CreateNetworkSession accepts. For pid 12345: 12345 % 3000 = 345, and 31000
        // + 345 * 7 = 33415, so ports 33415 to 33464 are tried. The largest base, 51993, still
        // leaves the last try at 52042.
        for (int p = 31000 + static_cast<int>(getpid() % 3000) * 7, i = 0; i < 50 && !port; i++, p++)
            if (CreateNetworkSession(p) == 0)
                port = p;
        ASSERT_GT(port, 0);
        NetRecvThread_Stop();   // the tests drain the socket themselves
        // Slot 0's name is what joining clients find at offset 8 of their slot assignment.
        net_set_slot_name(0, "hoster");
    }
    // A test socket that joins under name and is assigned slot `expect`.
    int JoinAs(const char* name, int expect) {
        // Opens a fresh socket per joiner, so the host sees each one as a new address.
        int fd = PeerSocket();
        clients.push_back(fd);
        SendTo(fd, port, Join(name));
        // Runs the host's handling for up to about a second, one pass per millisecond, until the
        // lobby slot it reports equals the expected one.
        for (int t = 0; t < 1000 && g_netLobbyPlayerSlot != expect; t++) {
            ApplyNetworkPlayerState();
            platform_sleep_ms(1);
        }
        EXPECT_EQ(g_netLobbyPlayerSlot, expect);
        // Resets the reported slot to 255 so the next JoinAs waits for its own assignment. Without
        // this, a join expecting a slot already reported would pass at once.
        g_netLobbyPlayerSlot = 255;
        return fd;
    }
    // Runs the host's handling for about ms milliseconds, since the receive thread is stopped and
    // nothing else consumes the socket.
    void Pump(int ms) {
        for (int t = 0; t < ms; t++) {
            ApplyNetworkPlayerState();
            platform_sleep_ms(1);
        }
    }
};

}  // namespace

TEST_F(NetProtocolTest, JoinAssignsSlotsAndAnnouncesNamesOnce) {
    Host();
    int ann = JoinAs("ann", 1);
    // The joiner gets exactly one datagram, its slot assignment. The checks read its layout: slot
    // number at 4, slot names from 8 in 33-byte fields (slot 1 at 41), and slot 1's platform at
    // 140 + 16.
    std::vector<std::vector<uint8_t>> got = Drain(ann, 500);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(IdOf(got[0]), NET_MSG_SLOT_ASSIGN);
    ASSERT_EQ(got[0].size(), 208u);
    EXPECT_EQ(NetGetU32(got[0].data() + 4), 1u);
    EXPECT_STREQ(reinterpret_cast<char*>(got[0].data() + 8), "hoster");
    EXPECT_STREQ(reinterpret_cast<char*>(got[0].data() + 8 + 33), "ann");
    EXPECT_STREQ(reinterpret_cast<char*>(got[0].data() + 140 + 16), "linux");
    int bob = JoinAs("bob", 2);
    // Host plus two joined clients.
    EXPECT_EQ(g_netPlayerCount, 3);
    // The earlier joiner learns of the new one through one peer-name message: slot at 4, name at
    // 8.
    got = Drain(ann, 500);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(IdOf(got[0]), NET_MSG_PEER_NAME);
    EXPECT_EQ(NetGetU32(got[0].data() + 4), 2u);
    EXPECT_STREQ(reinterpret_cast<char*>(got[0].data() + 8), "bob");
    // Clears bob's own assignment so the drain after the repeated join sees only the answer to it.
    Drain(bob, 200);
    // A repeated request from slot 2 repeats the assignment and counts no one twice.
    SendTo(bob, port, Join("bob"));
    Pump(200);
    got = Drain(bob, 300);
    // Exactly one answer, again naming slot 2, and the player count stays at 3.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(NetGetU32(got[0].data() + 4), 2u);
    EXPECT_EQ(g_netPlayerCount, 3);
    // A 37-byte request: no platform, region 0.
    int cy = PeerSocket();
    clients.push_back(cy);
    SendTo(cy, port, Join("cy", 37));
    Pump(200);
    EXPECT_STREQ(net_get_slot_name(3), "cy");
    EXPECT_STREQ(net_get_slot_platform(3), "");
    EXPECT_EQ(net_get_slot_region(3), 0);
    // The fourth machine takes slot 3, which raises the count to 4.
    EXPECT_EQ(g_netPlayerCount, 4);
}

TEST_F(NetProtocolTest, LeavingFreesTheSlotAndTheCountFollowsTheHighestSlot) {
    Host();
    int a = JoinAs("a", 1), b = JoinAs("b", 2), c = JoinAs("c", 3);
    ASSERT_EQ(g_netPlayerCount, 4);
    // Empties b's queue of earlier announcements, so the next drain holds only what the leave
    // caused.
    Drain(b, 100);
    // A leave is the bare 4-byte id.
    SendTo(a, port, Msg(NET_MSG_LEAVE, 4));
    Pump(200);
    EXPECT_EQ(g_netPlayerCount, 4);   // slot 3 still there
    EXPECT_FALSE(net_slot_is_connected(1));
    EXPECT_STREQ(net_get_slot_name(1), "");
    std::vector<std::vector<uint8_t>> got = Drain(b, 300);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(IdOf(got.back()), NET_MSG_PEER_NAME);
    EXPECT_EQ(got.back()[8], 0) << "an empty name announces the freed slot";
    // Once slot 3 leaves, the highest connected slot is 2, so the count becomes 2 + 1 = 3.
    SendTo(c, port, Msg(NET_MSG_LEAVE, 4));
    Pump(200);
    EXPECT_EQ(g_netPlayerCount, 3);
    // The freed slot cannot speak any more without joining again.
    GameState before = Capture();
    SendTo(c, port, Msg(NET_MSG_START_ACK, 4));
    Pump(100);
    EXPECT_TRUE(Same(before, Capture()));
    // The drop is judged by its reason counter as well as by the unchanged state.
    EXPECT_GE(NetDropCount(NET_DROP_NO_SLOT), 1u);
}

TEST_F(NetProtocolTest, CharacterChangesAreAppliedAndRelayedOnlyForTheSendersOwnSlot) {
    Host();
    int a = JoinAs("a", 1), b = JoinAs("b", 2);
    Drain(a, 100);
    Drain(b, 100);
    // Character change layout as built here: slot at 4 and character at 6, as 16-bit values, 8
    // bytes in all.
    std::vector<uint8_t> m = Msg(NET_MSG_CHAR_CHANGE, 8);
    NetPutU16(m.data() + 4, 1);
    NetPutU16(m.data() + 6, 7);
    SendTo(a, port, m);
    Pump(200);
    // Slot 1 sent it for slot 1, so racer 1 takes character 7.
    EXPECT_EQ(g_playerBase[1].charId, 7);
    std::vector<std::vector<uint8_t>> got = Drain(b, 300);
    ASSERT_EQ(got.size(), 1u);
    // The other client receives the message unchanged, byte for byte.
    EXPECT_EQ(got[0], m);
    // Captures the log so the out-of-range message for character 10 can be checked after the cases
    // run.
    testing::internal::CaptureStderr();
    std::vector<Hostile> cases;
    std::vector<uint8_t> tooHigh = m;
    // 7 was accepted above; 10 must be dropped with the log line checked below.
    NetPutU16(tooHigh.data() + 6, 10);
    cases.push_back({"character 10", 1, tooHigh});
    std::vector<uint8_t> slot4 = m;
    NetPutU16(slot4.data() + 4, 4);
    cases.push_back({"slot 4", 1, slot4});
    std::vector<uint8_t> other = m;
    NetPutU16(other.data() + 4, 2);
    cases.push_back({"another client's slot", 1, other});
    cases.push_back({"seven bytes", 1, std::vector<uint8_t>(m.begin(), m.begin() + 7)});
    ExpectAllDropped(cases);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("net: CHAR_CHANGE charId 10 out of range, dropping"),
              std::string::npos);
}

TEST_F(NetProtocolTest, HostDropsHostileDatagramsOfEveryKind) {
    Host();
    JoinAs("a", 1);
    // Marks a race as running with racers 0 and 1 active and connected. Race messages are then
    // judged against a live race, and a join now counts as after the start.
    g_netSessionActive = 1;
    g_isNetworkGame = 1;
    g_numViewports = g_numPlayers = 2;
    for (int i = 0; i < 2; i++)
        g_playerBase[i].netActive = g_playerBase[i].netConnected = 1;
    std::vector<uint8_t> unterminated = Join("x");
    // Fills all 33 bytes of the name field, so no terminator lies inside it.
    memset(unterminated.data() + 4, 'A', 33);
    // Client state as built here: slot at 4, racer index in byte 8, and the first record from byte
    // 12, whose first byte names the record's racer. The record area uses its largest size.
    std::vector<uint8_t> state = Msg(NET_MSG_CLIENT_STATE, 12 + NET_DELTA_MAX_BYTES);
    NetPutU16(state.data() + 4, 1);
    state[8] = 1;
    state[9] = 1;
    state[12] = 1;
    // Byte 8 and the record both name racer 0 while the sender is slot 1.
    std::vector<uint8_t> otherRacer = state;
    otherRacer[8] = 0;
    otherRacer[12] = 0;
    // Only the record names racer 0; byte 8 still says 1.
    std::vector<uint8_t> recordOfAnother = state;
    recordOfAnother[12] = 0;
    std::vector<uint8_t> index9 = state;
    index9[8] = 9;
    // The 32-bit value at 8 names racer 0, not the sender's racer 1.
    std::vector<uint8_t> alive = Msg(NET_MSG_ALIVE, 12);
    NetPutU32(alive.data() + 8, 0);
    // Byte 53 gives the 9 laps of the case name; 67 bytes is one short of the 68 expected.
    std::vector<uint8_t> end = Msg(NET_MSG_END_OF_RACE, 68);
    end[53] = 9;
    std::vector<Hostile> cases = {
        {"three bytes", 1, {1, 2, 3}},
        {"unknown id", 1, Msg(0xFFF0FFFFu, 8)},
        {"past the largest message", 1, Msg(NET_MSG_CHAT_LINE, 600)},
        {"join cut short", 2, Join("x", 36)},
        {"join too long", 2, Join("x", 57)},
        {"join name without its end", 2, unterminated},
        {"join with the table full", -1, Join("x")},
        {"join after the start", 2, Join("late")},
        {"leave from no slot", -1, Msg(NET_MSG_LEAVE, 4)},
        {"leave from an unjoined slot", 3, Msg(NET_MSG_LEAVE, 4)},
        {"leave too long", 1, Msg(NET_MSG_LEAVE, 5)},
        {"start ack from no slot", -1, Msg(NET_MSG_START_ACK, 4)},
        {"race settings sent to the host", 1, Msg(NET_MSG_LOBBY_CONFIG, 48)},
        {"snapshot sent to the host", 1, Msg(NET_MSG_SNAPSHOT, 12)},
        {"start sent to the host", 1, Msg(NET_MSG_START_GAME, 24)},
        {"slot assignment sent to the host", 1, Msg(NET_MSG_SLOT_ASSIGN, 208)},
        {"level go sent to the host", 1, Msg(NET_MSG_LEVEL_GO, 4)},
        {"client state for another racer", 1, otherRacer},
        {"client state with another racer's record", 1, recordOfAnother},
        {"client state for racer 9", 1, index9},
        {"client state cut short", 1, std::vector<uint8_t>(state.begin(), state.begin() + 11)},
        {"client state too long", 1, Msg(NET_MSG_CLIENT_STATE, 300)},
        {"client state from no slot", -1, state},
        {"presence for another racer", 1, alive},
        {"end of race with 9 laps", 1, end},
        {"end of race cut short", 1, Msg(NET_MSG_END_OF_RACE, 67)},
        {"end of race from no slot", -1, Msg(NET_MSG_END_OF_RACE, 68)},
    };
    ExpectAllDropped(cases);
    // The join after the start did not keep a slot either.
    EXPECT_FALSE(net_slot_is_connected(2));
}

// Here the code under test is a client, and a test socket plays its host.
TEST_F(NetProtocolTest, ClientDropsHostileDatagramsAndClampsTheStart) {
    int fakeHost = PeerSocket();
    clients.push_back(fakeHost);
    ASSERT_EQ(JoinNetworkSession("127.0.0.1", PortOf(fakeHost)), 0);
    NetRecvThread_Stop();
    // Assigns slot 2, with host name "boss" at 8, terminated by Msg's zeros.
    std::vector<uint8_t> assign = Msg(NET_MSG_SLOT_ASSIGN, 208);
    NetPutU32(assign.data() + 4, 2);
    memcpy(assign.data() + 8, "boss", 4);
    NetDispatchMessage(assign.data(), 208, -1);
    ASSERT_TRUE(NetHaveSlotAssign());
    EXPECT_EQ(g_localPlayerIndex, 2);
    EXPECT_STREQ(net_get_slot_name(0), "boss");
    // Copies of the valid assignment that break one rule each: the host's slot, slot 7, or 33 'z'
    // bytes filling slot 1's name field.
    std::vector<uint8_t> slot0 = assign, slot7 = assign, noEnd = assign;
    NetPutU32(slot0.data() + 4, 0);
    NetPutU32(slot7.data() + 4, 7);
    memset(noEnd.data() + 8 + 33, 'z', 33);
    // Peer name of 58 bytes with slot 4 at offset 4, one past the last slot.
    std::vector<uint8_t> peer = Msg(NET_MSG_PEER_NAME, 58);
    NetPutU32(peer.data() + 4, 4);
    std::vector<uint8_t> peerNoEnd = Msg(NET_MSG_PEER_NAME, 58);
    NetPutU32(peerNoEnd.data() + 4, 1);
    memset(peerNoEnd.data() + 8, 'q', 33);
    std::vector<uint8_t> negative = Msg(NET_MSG_START_GAME, 24);
    // -3 is stored as its unsigned bit pattern.
    NetPutU32(negative.data() + 4, static_cast<uint32_t>(-3));
    std::vector<uint8_t> snapshot = Msg(NET_MSG_SNAPSHOT, 12 + NET_DELTA_MAX_BYTES);
    NetPutU16(snapshot.data() + 4, 1);
    snapshot[8] = 1;
    snapshot[9] = 1;
    // The snapshot's record names racer 7; it is sent after the cases.
    snapshot[12] = 7;
    testing::internal::CaptureStderr();
    std::vector<Hostile> cases = {
        {"assignment of the host's slot", -1, slot0},
        {"assignment of slot 7", -1, slot7},
        {"assignment cut short", -1, Msg(NET_MSG_SLOT_ASSIGN, 139)},
        {"assignment with a name without its end", -1, noEnd},
        {"peer name of slot 4", -1, peer},
        {"peer name without its end", -1, peerNoEnd},
        {"peer name cut short", -1, Msg(NET_MSG_PEER_NAME, 40)},
        {"start with -3 players", -1, negative},
        {"race settings of 47 bytes", -1, Msg(NET_MSG_LOBBY_CONFIG, 47)},
        {"join request sent to a client", -1, Join("x")},
        {"client state sent to a client", -1, Msg(NET_MSG_CLIENT_STATE, 12)},
        {"level ready sent to a client", -1, Msg(NET_MSG_LEVEL_READY, 4)},
        {"leave sent to a client", -1, Msg(NET_MSG_LEAVE, 4)},
    };
    ExpectAllDropped(cases);
    // The negative count is logged as clamped to [0,4], yet the message still counts as a drop in
    // its case above.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("net: START_GAME playerCount -3 out of range [0,4], clamping"),
              std::string::npos);
    // A snapshot whose record names racer 7 changes no racer (before the start: none race).
    GameState before = Capture();
    NetDispatchMessage(snapshot.data(), static_cast<int>(snapshot.size()), -1);
    EXPECT_EQ(memcmp(before.racers, g_playerBase, sizeof(before.racers)), 0);
    // Seven players become four, with the message; the start then runs.
    std::vector<uint8_t> start = Msg(NET_MSG_START_GAME, 24);
    NetPutU32(start.data() + 4, 7);
    NetPutU16(start.data() + 8, 2);
    testing::internal::CaptureStderr();
    NetDispatchMessage(start.data(), 24, -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("net: START_GAME playerCount 7 out of range [0,4], clamping"),
              std::string::npos);
    EXPECT_EQ(g_netPlayerCount, 4);
    EXPECT_EQ(g_netSessionActive, 1);
    EXPECT_EQ(g_netTrackIndex, 2) << "the start carries the track even when the settings record was lost";
    // The last thing the client sent to its host is the acknowledgment of the start.
    std::vector<std::vector<uint8_t>> sent = Drain(fakeHost, 300);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(IdOf(sent.back()), NET_MSG_START_ACK);
}

// With the receive thread running and nothing pumping, the ring fills. 70 sent and 7 dropped means
// 63 held. The loop waits up to about 2 s for the seventh drop before checking the exact count.
TEST_F(NetProtocolTest, FullRingDropsTheNewestDatagrams) {
    Host();
    int a = JoinAs("a", 1);
    NetRecvThread_Start();
    uint64_t before = NetDropCount(NET_DROP_QUEUE_FULL);
    std::vector<uint8_t> chat = Msg(NET_MSG_CHAT_LINE, 260);
    for (int i = 0; i < 70; i++)
        SendTo(a, port, chat);
    for (int t = 0; t < 2000 && NetDropCount(NET_DROP_QUEUE_FULL) - before < 7; t++)
        platform_sleep_ms(1);
    EXPECT_EQ(NetDropCount(NET_DROP_QUEUE_FULL) - before, 7u);
    NetRecvThread_Stop();
}

// ---- Race exchange ----

namespace {

// A client in a started 4-player race, its host a test socket.
struct RaceClient : NetProtocolTest {
    // Set by StartClient.
    int fakeHost = -1;
    // Joins the test socket as host, then dispatches a slot assignment and a 4-player start as if
    // from the host. The network game flags are set afterwards, so snapshots are taken as race
    // data.
    void StartClient(int slot) {
        fakeHost = PeerSocket();
        clients.push_back(fakeHost);
        ASSERT_EQ(JoinNetworkSession("127.0.0.1", PortOf(fakeHost)), 0);
        NetRecvThread_Stop();
        std::vector<uint8_t> assign = Msg(NET_MSG_SLOT_ASSIGN, 208);
        NetPutU32(assign.data() + 4, static_cast<uint32_t>(slot));
        NetDispatchMessage(assign.data(), 208, -1);
        std::vector<uint8_t> start = Msg(NET_MSG_START_GAME, 24);
        NetPutU32(start.data() + 4, 4);
        NetDispatchMessage(start.data(), 24, -1);
        g_isNetworkGame = 1;
        g_numViewports = g_numPlayers = 4;
    }
    // A snapshot with one record per racer 0..count-1, from the given send states.
    std::vector<uint8_t> Snapshot(uint16_t seq, int key, NetDeltaSendState* send, const Player* racers, int count,
                                  uint8_t countByte) {
        // Snapshot layout as built here: sequence at 4 and 6, record count byte at 8, key flag at
        // 9, protocol version at 10, records from 12. countByte is separate from count so a test
        // can claim more records than it encodes.
        std::vector<uint8_t> m = Msg(NET_MSG_SNAPSHOT, 512);
        NetPutU16(m.data() + 4, seq);
        NetPutU16(m.data() + 6, seq);
        m[8] = countByte;
        m[9] = static_cast<uint8_t>(key);
        NetPutU16(m.data() + 10, NET_PROTOCOL_VERSION);
        size_t n = 12;
        for (int i = 0; i < count; i++)
            n += net_delta_encode(&send[i], &racers[i], i, key, m.data() + n, m.size() - n);
        // Trims the 512-byte buffer to what was encoded.
        m.resize(n);
        return m;
    }
};

}  // namespace

TEST_F(RaceClient, SnapshotsApplyInSequenceOnlyAndDeltasWaitForTheirBase) {
    StartClient(1);
    NetDeltaSendState send[4];
    Player racers[4];
    for (int i = 0; i < 4; i++) {
        net_delta_reset_send(&send[i]);
        memset(&racers[i], 0, sizeof(racers[i]));
        // Positions 1000, 2000, 3000 and 4000 make each racer's record easy to tell apart.
        racers[i].posX = 1000 * (i + 1);
    }
    // Up to the end of the sequence numbers in steps the 16-bit comparison takes as newer.
    for (uint16_t seq : {30000, 60000}) {
        // 30000 and 60000 each lie 30000 ahead of the last, under half the 16-bit range, so both
        // count as newer.
        std::vector<uint8_t> k = Snapshot(seq, 1, send, racers, 4, 4);
        NetDispatchMessage(k.data(), static_cast<int>(k.size()), -1);
    }
    std::vector<uint8_t> key = Snapshot(65535, 1, send, racers, 4, 9);   // count 9 reads as 4
    NetDispatchMessage(key.data(), static_cast<int>(key.size()), -1);
    EXPECT_EQ(g_playerBase[3].posX, 4000);
    EXPECT_EQ(g_playerBase[1].posX, 0) << "our own racer stays ours";
    // Racer 2 moves to 3010, and the non-key snapshot with sequence 0 carries that move.
    racers[2].posX += 10;
    std::vector<uint8_t> next = Snapshot(0, 0, send, racers, 4, 4);   // 65535 -> 0 is newer
    NetDispatchMessage(next.data(), static_cast<int>(next.size()), -1);
    EXPECT_EQ(g_playerBase[2].posX, 3010);
    // An older snapshot is not applied but still tells that the host is there.
    racers[2].posX += 10;
    std::vector<uint8_t> old = Snapshot(65534, 0, send, racers, 4, 4);
    NetDispatchMessage(old.data(), static_cast<int>(old.size()), -1);
    // 65534 is behind 0, so racer 2 stays at 3010 even though the sender's copy moved to 3020.
    EXPECT_EQ(g_playerBase[2].posX, 3010);
    // The session frame follows the sequence of this older snapshot anyway.
    EXPECT_EQ(g_netSessionFrame, 65534);
    // After a lost snapshot, deltas wait for the next key frame instead of landing wrong.
    racers[2].posX += 10;
    // Sequence 1 is never sent, so this delta with racer 2 at 3030 has no base and is not applied.
    std::vector<uint8_t> afterGap = Snapshot(2, 0, send, racers, 4, 4);
    NetDispatchMessage(afterGap.data(), static_cast<int>(afterGap.size()), -1);
    EXPECT_EQ(g_playerBase[2].posX, 3010);
    racers[2].posX += 10;
    // The key frame at sequence 3 brings racer 2 to 3040 regardless of the gap.
    std::vector<uint8_t> key2 = Snapshot(3, 1, send, racers, 4, 4);
    NetDispatchMessage(key2.data(), static_cast<int>(key2.size()), -1);
    EXPECT_EQ(g_playerBase[2].posX, 3040);
    // Records of another protocol version are left alone, counted; the host is still there.
    racers[2].posX += 10;
    std::vector<uint8_t> other = Snapshot(4, 1, send, racers, 4, 4);
    // Only the version changes; racer 2 at 3050 must not land.
    NetPutU16(other.data() + 10, NET_PROTOCOL_VERSION - 1);
    uint64_t dropped = NetDropCount(NET_DROP_VERSION);
    NetDispatchMessage(other.data(), static_cast<int>(other.size()), -1);
    EXPECT_EQ(g_playerBase[2].posX, 3040);
    EXPECT_EQ(NetDropCount(NET_DROP_VERSION), dropped + 1);
    // The frame still follows the dropped snapshot's sequence, 4.
    EXPECT_EQ(g_netSessionFrame, 4);
}

TEST_F(NetProtocolTest, ClientStateOfTwelveBytesCarriesInputOnlyAndFinalOrderIsSettled) {
    Host();
    JoinAs("a", 1);
    JoinAs("b", 2);
    g_isNetworkGame = 1;
    g_netSessionActive = 1;
    g_numViewports = g_numPlayers = 3;
    for (int i = 0; i < 3; i++)
        g_playerBase[i].netActive = g_playerBase[i].netConnected = 1;
    Player before = g_playerBase[1];
    // A 12-byte client state: slot 1 at 4, input 0x1006 at 6, racer 1 in byte 8, and no record
    // after the header.
    std::vector<uint8_t> st = Msg(NET_MSG_CLIENT_STATE, 12);
    NetPutU16(st.data() + 4, 1);
    NetPutU16(st.data() + 6, 0x1006);
    st[8] = 1;
    NetPutU16(st.data() + 10, 1);   // an old peer: not waited for at the end
    // Dispatched as from slot 1, then applied by the host's update.
    NetDispatchMessage(st.data(), 12, 1);
    UpdateNetworkHost();
    EXPECT_EQ(g_netRecvInput[1], 0x1006);
    // With no record, only the input arrives; racer 1's data stays byte for byte as before.
    EXPECT_EQ(memcmp(&before, &g_playerBase[1], sizeof(before)), 0);
    // Racers 0 and 1 finished with equal times (slot order decides), racer 2 did not.
    struct { int laps; int32_t t1, t2, t3; uint32_t progress; } r[3] = {
        {3, 100, 100, 100, 0}, {3, 0x7F000000 | 150, 100, 50, 0}, {2, 0, 0, 0, 0x80000000u}};
    for (int i = 0; i < 3; i++) {
        Player* p = &g_playerBase[i];
        p->lapsCompleted = static_cast<int16_t>(r[i].laps);
        p->lap1Time = r[i].t1;
        p->lap2Time = r[i].t2;
        p->lap3Time = r[i].t3;
        p->trackProgress = static_cast<int32_t>(r[i].progress);
    }
    g_raceFinished = 1;
    SendNetworkClientData();   // freezes the host's own result
    // The end is pending and the result is already final here, because the only other peer marked
    // itself as not waited for.
    EXPECT_EQ(NetRaceEndPending(), 1);
    EXPECT_TRUE(NetRaceResultFinal());
    EXPECT_EQ(g_playerBase[0].racePosition, 1);
    EXPECT_EQ(g_playerBase[1].racePosition, 2);
    EXPECT_EQ(g_playerBase[2].racePosition, 3);
    g_raceFinished = 0;
}

TEST(NetFinalOrder, UnfinishedRacersRankByProgressAsUnsignedNumbers) {
    FreshRaceWorld();
    net_transport_init();
    int port = 0;
    // Same free-port search as the fixture's Host, from a base of 32000.
    for (int p = 32000 + static_cast<int>(getpid() % 3000) * 7, i = 0; i < 50 && !port; i++, p++)
        if (CreateNetworkSession(p) == 0)
            port = p;
    ASSERT_GT(port, 0);
    g_isNetworkGame = 1;
    g_netSessionActive = 1;
    g_numViewports = g_numPlayers = g_netPlayerCount = 3;
    // As signed values, 0x80000000 would be the smallest of the three. The expected order 2, 1, 0
    // holds only when progress compares unsigned: 0x80000000 > 0x7FFFFFFF > 5.
    uint32_t progress[3] = {5, 0x7FFFFFFFu, 0x80000000u};
    for (int i = 0; i < 3; i++) {
        g_playerBase[i].netActive = 1;
        g_playerBase[i].lapsCompleted = 1;
        g_playerBase[i].trackProgress = static_cast<int32_t>(progress[i]);
    }
    g_raceFinished = 2;
    SendNetworkClientData();
    // Called before the positions are read; its result is not checked here.
    NetRaceEndPending();
    EXPECT_EQ(g_playerBase[2].racePosition, 1);
    EXPECT_EQ(g_playerBase[1].racePosition, 2);
    EXPECT_EQ(g_playerBase[0].racePosition, 3);
    g_raceFinished = 0;
    // This test has no fixture, so it closes the session and resets the world itself.
    CloseDirectPlaySession();
    g_isNetworkGame = g_netSessionActive = 0;
    FreshRaceWorld();
}
