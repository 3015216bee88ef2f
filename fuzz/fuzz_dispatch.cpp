// Fuzz target: the datagram dispatcher on a host and on a client, in the lobby and in a
// started race, with every racer's delta base primed so that deltas decode too.
//
// Input: byte 0 bit 0 client (else host), bit 1 a started race, bits 2-3 + bit 4 the sender
// slot (-1..3 on the host); then the datagram.
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "net/net_delta.h"
#include "net/net_protocol.h"
#include "net/net_transport.h"
#include "net/network.h"

namespace {

std::vector<uint8_t> Framed(int head, std::vector<uint8_t> msg) {
    msg.insert(msg.begin(), static_cast<uint8_t>(head));
    return msg;
}

std::vector<uint8_t> Msg(uint32_t id, size_t len) {
    std::vector<uint8_t> d(len, 0);
    NetPutU32(d.data(), id);
    return d;
}

// A race message carrying one record of a sample racer.
std::vector<uint8_t> WithRecord(uint32_t id, int idx, int key) {
    std::vector<uint8_t> m = Msg(id, 12);
    NetPutU16(m.data() + 4, 1);
    m[8] = static_cast<uint8_t>(id == NET_MSG_SNAPSHOT ? 1 : idx);
    m[9] = static_cast<uint8_t>(key);
    NetPutU16(m.data() + 10, NET_PROTOCOL_VERSION);
    Player p;
    memset(&p, 0, sizeof(p));
    p.posX = 12345;
    p.angleYaw = 77;
    NetDeltaSendState s;
    net_delta_reset_send(&s);
    uint8_t rec[NET_DELTA_MAX_BYTES];
    if (!key)
        net_delta_encode(&s, &p, idx, 1, rec, sizeof(rec));
    p.posX += 99;
    int n = net_delta_encode(&s, &p, idx, key, rec, sizeof(rec));
    m.insert(m.end(), rec, rec + n);
    return m;
}

void Seeds(FuzzSeedSink* sink) {
    std::vector<uint8_t> join = Msg(NET_MSG_JOIN_REQ, 56);
    memcpy(join.data() + 4, "fuzzer", 6);
    FuzzSeedBytes(sink, "join", Framed(0x0C, join));   // host, lobby, slot 2
    std::vector<uint8_t> assign = Msg(NET_MSG_SLOT_ASSIGN, 208);
    NetPutU32(assign.data() + 4, 1);
    FuzzSeedBytes(sink, "assign", Framed(0x01, assign));
    std::vector<uint8_t> start = Msg(NET_MSG_START_GAME, 24);
    NetPutU32(start.data() + 4, 3);
    FuzzSeedBytes(sink, "start", Framed(0x01, start));
    std::vector<uint8_t> chr = Msg(NET_MSG_CHAR_CHANGE, 8);
    NetPutU16(chr.data() + 4, 1);
    NetPutU16(chr.data() + 6, 4);
    FuzzSeedBytes(sink, "char", Framed(0x08, chr));
    FuzzSeedBytes(sink, "leave", Framed(0x08, Msg(NET_MSG_LEAVE, 4)));
    FuzzSeedBytes(sink, "snapshot-key", Framed(0x03, WithRecord(NET_MSG_SNAPSHOT, 2, 1)));
    FuzzSeedBytes(sink, "snapshot-delta", Framed(0x03, WithRecord(NET_MSG_SNAPSHOT, 2, 0)));
    FuzzSeedBytes(sink, "state-key", Framed(0x0A, WithRecord(NET_MSG_CLIENT_STATE, 1, 1)));
    FuzzSeedBytes(sink, "state-delta", Framed(0x0A, WithRecord(NET_MSG_CLIENT_STATE, 1, 0)));
    std::vector<uint8_t> end = Msg(NET_MSG_END_OF_RACE, 68);
    end[52] = 3;
    NetPutU16(end.data() + 66, 1);
    FuzzSeedBytes(sink, "end", Framed(0x03, end));
    std::vector<uint8_t> alive = Msg(NET_MSG_ALIVE, 12);
    NetPutU32(alive.data() + 8, 1);
    FuzzSeedBytes(sink, "alive", Framed(0x0A, alive));
}

int Fields(const uint8_t* data, size_t size, FuzzField* out, int max) {
    (void)data;
    int n = 0;
    // The id, the slot/sequence word, the count and index bytes, and the first record's map.
    const size_t offs[] = {1, 5, 9, 13};
    for (size_t off : offs)
        if (n < max && off + 4 <= size)
            out[n++] = {off, 4, 0};
    return n;
}

const int kStores[] = {4, NET_DELTA_FIELDS, NET_MAX_MESSAGE, 0};

int s_role = -1;   // transport role now open: 0 host, 1 client

void OpenRole(int client) {
    if (s_role == client)
        return;
    net_transport_init();
    if (client) {
        net_client_connect("127.0.0.1", 9);   // replies go to the discard port on loopback
    } else {
        for (int p = 40000 + static_cast<int>(getpid() % 2000) * 5, i = 0; i < 50; i++, p++)
            if (net_host_start(p) == 0)
                break;
    }
    s_role = client;
}

}  // namespace

KELVAX_FUZZ_TARGET(dispatch, Seeds, Fields, kStores, 2 * NET_MAX_MESSAGE);

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    int client = data[0] & 1, race = (data[0] >> 1) & 1;
    int slot = ((data[0] >> 2) & 7) - 1;
    if (slot > 3)
        slot = 3;
    OpenRole(client);
    g_netGameStarted = !client;
    g_netPlayerCount = 3;
    g_numViewports = g_numPlayers = 3;
    g_isNetworkGame = g_netSessionActive = race;
    g_localPlayerIndex = g_currentPlayerIdx = client ? 1 : 0;
    if (client)
        net_set_local_slot(1);
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        g_playerBase[i].netActive = g_playerBase[i].netConnected = i < 3;
    NetResetRacePhase();
    // The message in a buffer of its own size, so a read past it is caught.
    std::vector<uint8_t> msg(data + 1, data + size);
    NetDispatchMessage(msg.data(), static_cast<int>(msg.size()), client ? -1 : slot);
    if (g_netPlayerCount < 0 || g_netPlayerCount > 4)
        abort();
    g_isNetworkGame = g_netSessionActive = 0;
    g_raceFinished = 0;
    return 0;
}
