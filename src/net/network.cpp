// Race synchronisation over the network: the level barrier, snapshots and client states
// every frame, presence and silence, and the end-of-race exchange.
#include "net/network.h"

#include <cstdio>
#include <cstring>

#include "core/byte_reader.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "input/input_words.h"
#include "net/net_delta.h"
#include "net/net_interp.h"
#include "net/net_protocol.h"
#include "net/net_transport.h"
#include "platform/platform.h"

/*
 * Race messages (after the 32-bit id; little-endian):
 *   SNAPSHOT     4-5 sequence, 6-7 session frame, 8 record count, 9 flags (bit 0 key frame),
 *                10-11 protocol version, 12... one racer record per player (net_delta)
 *   CLIENT_STATE 4-5 sequence, 6-7 input word, 8 player index, 9 flags, 10-11 version,
 *                12... the sender's own racer record (absent in a 12-byte message)
 *   ALIVE        4-7 the sender's current player, 8-11 its player index
 *   END_OF_RACE  4-51 three lap times per player 0-3; 52-55 laps; 56-59 positions;
 *                60-63 balloons popped; 64-65 the sender's race-finished code; 66-67 final
 * A record's base is the record before it from the same sender: a delta whose message does
 * not follow the last one taken is not applied until the next key frame.
 */

#define NET_KEYFRAME_EVERY 30
// Host: a client silent longer than this has its input word zeroed, so its racer stops steering
// instead of holding the last input.
#define NET_SILENT_INPUT_MS 2000
// Silence longer than this drops the peer: the host frees the client's slot, and a client leaves
// the race.
#define NET_SILENT_DROP_MS 5000
// How many END_OF_RACE messages marked final the host sends before NetRaceEndPending lets the race
// end.
#define NET_FINAL_SENDS 10
// Longest a client waits, counted from its frozen result, for the host's final order.
#define NET_CLIENT_END_WAIT_MS 4999
// Longest the host waits, counted from its frozen result, for clients' own end-of-race reports
// before ranking without them.
#define NET_HOST_END_WAIT_MS 2999
#define NET_RACE_LAPS 3
// Highest race-finished code accepted from a peer; codes outside 0 to 4 are dropped.
#define NET_FINISH_CODES 4

int g_netGameStartState = 0;
int g_netGameStarted = 0;
int g_netFrameCounter = 0;
int g_netDisconnectFlag = 0;
int g_netSyncFlag = 0;
int g_netReadyFlag = 0;
int g_netPlayerAlive[4];
uint8_t g_netGameInfoDest[NET_GAME_INFO_BYTES];
uint8_t g_netLobbyConfigBuf[NET_GAME_INFO_BYTES];
uint16_t g_netRecvInput[5];
int g_netPlayerRecvd[5];
// Host barrier limit; the client's is twice as long, so a host that gives up on a missing peer
// sends LEVEL_GO before any client still waiting gives up on the host.
unsigned g_netBarrierHostLimitMs = 20000;
unsigned g_netBarrierClientLimitMs = 40000;

// One bit per slot that has reported its level loaded; the host sets bit 0 for itself.
static int s_levelReadyMask = 0;
static int s_levelGoReceived = 0;
// Outgoing sequences start at 1 and the received ones at 0, so the first message of a phase always
// counts as newer.
static uint16_t s_snapshotSeq = 1;
static uint16_t s_clientInputSeq = 1;
static uint16_t s_lastRecvSnapSeq = 0;
static uint16_t s_lastRecvInputSeq[4];
// A countdown of 0 makes the next message a key frame, so each phase starts with one.
static int s_hostKeyframeCountdown = 0;
static int s_clientKeyframeCountdown = 0;
static int s_netSendCounter = 0;
static NetDeltaSendState s_deltaSend[4];
static NetDeltaRecvState s_deltaRecv[4];
static uint16_t s_netInputBuffer[5];
// Last time each client was heard from, 0 when not yet heard; silence checks skip 0, so a slot is
// never dropped before its first message.
static uint32_t s_hostSlotLastRecvMs[4];
static uint32_t s_lastHostPacketMs = 0;
// Protocol version per player index 0-4, 0 when not yet seen; index 0 is the host as seen by a
// client.
static uint16_t s_peerProtoVersion[5];
static uint8_t s_peerProtoSeen[5];
static int s_endFrozen = 0;
// Time the local result was frozen; both end-of-race wait windows are measured from it.
static uint32_t s_endTimeMs = 0;
static int16_t s_endLaps = 0;
static int32_t s_endLapTime[3];
static int32_t s_endProgress = 0;
// Host: one bit per client slot whose own end-of-race report has arrived; after that its state
// records are ignored.
static uint32_t s_hostEndedMask = 0;
static int s_finalReady = 0;
static int s_finalSendsLeft = NET_FINAL_SENDS;
static int s_finalReceived = 0;
static uint64_t s_snapshotsSent = 0;
static uint64_t s_snapshotBytes = 0;

// True in a network game or while a session is active.
static int NetworkRace() {
    return g_isNetworkGame || g_netSessionActive;
}

// Only the low 16 bits of g_localPlayerIndex hold the index.
static int LocalIndex() {
    return g_localPlayerIndex & 0xFFFF;
}

// g_netPlayerCount clamped to 0 to 4, so it can safely bound per-player arrays.
static int PlayersInRace() {
    return g_netPlayerCount < 0 ? 0 : g_netPlayerCount > 4 ? 4 : g_netPlayerCount;
}

// g_numViewports clamped to 0 to 4, since the end-of-race record holds exactly four players.
static int ViewportPlayers() {
    return g_numViewports < 0 ? 0 : g_numViewports > 4 ? 4 : g_numViewports;
}

/*
 * Race settings record (48 bytes): 0-3 message id, 4-5 track index 0..4 (u16),
 * 6-7 race mode index 0 normal / 1 balloon (u16), 8-9 weather (s16), 10-11 time of day
 * (s16), 12-45 balloon placement words, 46 remembered network screen button, 47 zero.
 * The client's copy came from a peer: every field is range-checked before use.
 */
void NetApplyRaceSettings() {
    // Before the game starts, the lobby copy is taken as the settings; once started, the received
    // copy stays.
    if (!g_netGameStarted)
        memcpy(g_netGameInfoDest, g_netLobbyConfigBuf, sizeof(g_netGameInfoDest));
    ByteReader r;
    BR_Init(&r, g_netGameInfoDest, sizeof(g_netGameInfoDest));
    BR_Skip(&r, 4);
    int track = static_cast<int>(BR_U16LE(&r));
    // The field is unsigned, so only the upper bound is needed to index the five-entry table.
    if (track < 5)
        g_trackId = g_trackIdTable[track];
    int mode = static_cast<int>(BR_U16LE(&r));
    // Mode 0 maps to sub-mode 0 and mode 1 to sub-mode 3; larger values leave the sub-mode
    // unchanged.
    if (mode <= 1)
        g_raceSubMode = mode * 3;
    int weather = BR_S16LE(&r);
    if (weather >= WEATHER_CLEAR && weather <= WEATHER_SNOW)
        g_weatherType = weather;
    int tod = BR_S16LE(&r);
    if (tod >= TOD_SUNRISE && tod <= TOD_NIGHT)
        g_timeOfDay = tod;
    // Skips to offset 46, the remembered screen button.
    BR_Skip(&r, 34);   // balloon placement words
    g_netSavedButtonByte = static_cast<int>(BR_U8(&r));
    // 1 after the game has started, 3 before.
    g_netGameStartState = g_netGameStarted ? 1 : 3;
}

// Ready starts at 1 here; NetHandleAlive can also set it once every player reports.
void NetResetRaceState() {
    g_netFrameCounter = 0;
    g_netDisconnectFlag = 0;
    g_netSyncFlag = 0;
    memset(g_netPlayerAlive, 0, sizeof(g_netPlayerAlive));
    g_netReadyFlag = 1;
}

// Clears every per-race sequence, delta base, barrier bit and end-of-race value, so the next race
// starts with key frames and sequences from 1; the slot silence timers are left to
// NetClearSlotTimer and NetClearAllSlotTimers.
void NetResetRacePhase() {
    s_levelReadyMask = 0;
    s_levelGoReceived = 0;
    s_snapshotSeq = 1;
    s_clientInputSeq = 1;
    s_lastRecvSnapSeq = 0;
    memset(s_lastRecvInputSeq, 0, sizeof(s_lastRecvInputSeq));
    s_hostKeyframeCountdown = 0;
    s_clientKeyframeCountdown = 0;
    s_netSendCounter = 0;
    for (int i = 0; i < 4; i++) {
        net_delta_reset_send(&s_deltaSend[i]);
        net_delta_reset_recv(&s_deltaRecv[i]);
    }
    memset(s_netInputBuffer, 0, sizeof(s_netInputBuffer));
    memset(g_netRecvInput, 0, sizeof(g_netRecvInput));
    memset(g_netPlayerRecvd, 0, sizeof(g_netPlayerRecvd));
    s_lastHostPacketMs = 0;
    memset(s_peerProtoVersion, 0, sizeof(s_peerProtoVersion));
    memset(s_peerProtoSeen, 0, sizeof(s_peerProtoSeen));
    s_endFrozen = 0;
    s_endTimeMs = 0;
    s_endLaps = 0;
    memset(s_endLapTime, 0, sizeof(s_endLapTime));
    s_endProgress = 0;
    s_hostEndedMask = 0;
    s_finalReady = 0;
    s_finalSendsLeft = NET_FINAL_SENDS;
    s_finalReceived = 0;
    NetInterpReset();
}

// A zero timer exempts the slot from silence checks until it is heard from again.
void NetClearSlotTimer(int slot) {
    if (slot >= 0 && slot < 4)
        s_hostSlotLastRecvMs[slot] = 0;
}

void NetClearAllSlotTimers() {
    memset(s_hostSlotLastRecvMs, 0, sizeof(s_hostSlotLastRecvMs));
}

// Logs only when a player's version is first seen or changes, so steady traffic does not flood the
// log.
void net_note_peer_version(int playerIdx, unsigned version) {
    if (playerIdx < 0 || playerIdx > 4)
        return;
    if (s_peerProtoSeen[playerIdx] && s_peerProtoVersion[playerIdx] == version)
        return;
    s_peerProtoSeen[playerIdx] = 1;
    s_peerProtoVersion[playerIdx] = static_cast<uint16_t>(version);
    DebugLog("Net: player %d speaks protocol %u, ours is %u%s\n", playerIdx, version, NET_PROTOCOL_VERSION,
             version != NET_PROTOCOL_VERSION ? " (MISMATCH)" : "");
}

// In a network race each machine simulates only its own racer; the others come from received
// records.
int net_should_run_physics(int playerIdx) {
    if (!g_isNetworkGame && !g_netSessionActive)
        return 1;
    return playerIdx == LocalIndex();
}

// Only the first caller's speed applies; a fade already running keeps its speed.
static void StartNetFadeOut(int speed) {
    if (g_fadeState != FADE_OUT) {
        g_fadeState = FADE_OUT;
        g_fadeSpeed = speed;
    }
}

// ---- Level barrier ----

void NetHandleLevelReady(int slot) {
    if (slot < 0 || slot > 3)
        return;
    if (s_levelReadyMask & (1 << slot))
        return;   // a repeated report
    s_levelReadyMask |= 1 << slot;
    DebugLog("Host: slot %d level ready (mask=0x%x)\n", slot, s_levelReadyMask);
}

// Idempotent; only the first GO is logged.
void NetHandleLevelGo() {
    if (!s_levelGoReceived)
        DebugLog("Client: received LEVEL_GO\n");
    s_levelGoReceived = 1;
}

// Builds a message that is just the 4-byte id, for the barrier messages.
static void SendBareMessage(uint32_t id) {
    uint8_t b[4];
    NetPutU32(b, id);
    UpdateNetworkSync(b, 4);
}

// A peer that never reported its level is given up, so one lost machine cannot hold the
// others on the loading screen for ever.
static void DropSlot(int slot, const char* why) {
    // Clears the racer's network flags and timer as well as the transport slot, so the silence
    // checks and the all-gone check stop counting it.
    DebugLog("Player %d dropped: %s\n", slot, why);
    g_playerBase[slot].netActive = 0;
    g_playerBase[slot].netConnected = 0;
    s_hostSlotLastRecvMs[slot] = 0;
    net_unregister_slot(slot);
}

// Blocks until every machine has loaded the level. The host collects LEVEL_READY bits and answers
// with LEVEL_GO; the client sends READY and waits for GO. The mask changes only through the calls
// inside the waiting loops.
void NetLevelSyncBarrier() {
    if (!g_netSessionActive || !net_is_active())
        return;
    s_levelReadyMask = 0;
    s_levelGoReceived = 0;
    uint32_t start = g_netClockMs();
    if (net_is_host()) {
        s_levelReadyMask = 1;
        // All players in the race must report: with 3 players the expected mask is 0x7. With no
        // players the shift gives 0, clamped to 1 so the host's own bit completes it.
        int expected = (1 << PlayersInRace()) - 1;
        if (expected < 1)
            expected = 1;
        DebugLog("Host: waiting for all peers (expected mask=0x%x)\n", expected);
        while ((s_levelReadyMask & expected) != expected) {
            ApplyNetworkPlayerState();
            platform_pump_events();
            platform_sleep_ms(1);
            // After the limit the missing slots are dropped and the host proceeds with those that
            // reported.
            if (g_netClockMs() - start > g_netBarrierHostLimitMs) {
                for (int s = 1; s < 4; s++)
                    if ((expected & (1 << s)) && !(s_levelReadyMask & (1 << s)))
                        DropSlot(s, "never reported its level loaded");
                break;
            }
        }
        DebugLog("Host: all peers ready, sending LEVEL_GO\n");
        // GO is sent five times 100 ms apart because any one datagram can be lost.
        for (int i = 0; i < 5; i++) {
            SendBareMessage(NET_MSG_LEVEL_GO);
            platform_sleep_ms(100);
        }
        return;
    }
    SendBareMessage(NET_MSG_LEVEL_READY);
    DebugLog("Client: sent LEVEL_READY, waiting for GO\n");
    while (!s_levelGoReceived) {
        // About 100 one-millisecond rounds pass between READY resends.
        for (int i = 0; i < 100 && !s_levelGoReceived; i++) {
            ApplyNetworkPlayerState();
            platform_pump_events();
            platform_sleep_ms(1);
        }
        if (s_levelGoReceived)
            break;
        // On giving up, the client flags a disconnect and fades out instead of entering the race.
        if (g_netClockMs() - start > g_netBarrierClientLimitMs) {
            DebugLog("Host disconnected (no LEVEL_GO) — exiting race\n");
            g_netDisconnectFlag = 1;
            StartNetFadeOut(12);
            return;
        }
        // READY is sent again in case the host missed the first one.
        SendBareMessage(NET_MSG_LEVEL_READY);
    }
    DebugLog("Client: received LEVEL_GO, entering race\n");
}

// ---- Records ----

// Finishers seen over the network rank by the order their finish arrived.
static void NoteRemoteFinish(Player* p, int lapsBefore) {
    // Fires only on the decode that takes laps from 2 or fewer to 3. Progress becomes the
    // complement of the finish counter: the first finisher gets 0xFFFFFFFF, the second 0xFFFFFFFE,
    // so a larger progress means an earlier finish.
    if (lapsBefore <= 2 && p->lapsCompleted == NET_RACE_LAPS) {
        p->trackProgress = static_cast<int32_t>(~static_cast<uint32_t>(g_finishOrderCounter));
        g_finishOrderCounter++;
    }
}

// Decodes a remote racer's record into its racer; positions stay computed locally.
static int DecodeRemote(int idx, const uint8_t* rec, size_t len, int key) {
    Player* p = &g_playerBase[idx];
    int16_t pos = p->racePosition;
    int lapsBefore = p->lapsCompleted;
    // Returns the number of record bytes consumed, 0 when the record cannot be decoded.
    int used = net_delta_decode(&s_deltaRecv[idx], rec, len, key, p);
    if (!used)
        return 0;
    // The decode can overwrite the whole racer; the locally computed position is put back.
    p->racePosition = pos;
    NoteRemoteFinish(p, lapsBefore);
    NetInterpRecord(idx);
    return used;
}

// ---- Host ----

static void SnapshotStep() {
    int count = PlayersInRace();
    uint32_t now = g_netClockMs();
    for (int p = 0; p < count; p++) {
        // Slot 0 is the host, whose input is read locally below.
        if (p == 0)
            continue;
        if (s_hostSlotLastRecvMs[p] && now - s_hostSlotLastRecvMs[p] > NET_SILENT_INPUT_MS)
            s_netInputBuffer[p] = 0;
        // A disconnected racer's input entry keeps its last value.
        if (g_playerBase[p].netConnected)
            g_netRecvInput[p] = s_netInputBuffer[p];
        // Cleared each frame; NetHandleClientState sets it when a client's state arrives.
        g_netPlayerRecvd[p] = 0;
    }
    g_netRecvInput[0] = ReadLocalInput();

    uint8_t msg[NET_MAX_MESSAGE];
    int key = s_hostKeyframeCountdown == 0;
    NetPutU32(msg, NET_MSG_SNAPSHOT);
    NetPutU16(msg + 4, s_snapshotSeq);
    // The session frame field is sent as 0.
    NetPutU16(msg + 6, 0);
    msg[8] = static_cast<uint8_t>(count);
    msg[9] = static_cast<uint8_t>(key);
    NetPutU16(msg + 10, NET_PROTOCOL_VERSION);
    // Encoded against copies, so a snapshot that does not fit leaves every base as it was.
    NetDeltaSendState trial[4];
    memcpy(trial, s_deltaSend, sizeof(trial));
    size_t n = 12;
    int ok = 1;
    // Stops at the first record that does not fit or fails to encode.
    for (int p = 0; p < count && ok; p++) {
        int w = net_delta_encode(&trial[p], &g_playerBase[p], p, key, msg + n, sizeof(msg) - n);
        ok = w > 0;
        n += static_cast<size_t>(w);
    }
    if (ok) {
        memcpy(s_deltaSend, trial, sizeof(trial));
        s_snapshotSeq++;
        // Countdown 30 after a key frame, then one less per delta: 30 deltas follow each key
        // frame, one key in every 31 snapshots. A snapshot that failed leaves sequence and
        // countdown as they were.
        s_hostKeyframeCountdown = key ? NET_KEYFRAME_EVERY : s_hostKeyframeCountdown - 1;
        net_broadcast(msg, static_cast<int>(n));
        s_snapshotsSent++;
        s_snapshotBytes += n;
    }
    for (int p = 0; p < count; p++) {
        // Inputs are applied even when the snapshot failed, so the local simulation still
        // advances.
        g_perPlayerInput[p] = g_netRecvInput[p];
        NetPutU16(g_lobbyPlayerData[p] + 8, g_netRecvInput[p]);
    }
}

// Receiving comes first so the snapshot carries the newest client inputs and records.
void UpdateNetworkHost() {
    ApplyNetworkPlayerState();
    SnapshotStep();
    g_combinedInputState = 0;
}

// Accepts a client's input word and its own racer record. Sequence numbers reject old or repeated
// messages; a gap on a delta breaks the delta base until the next key frame.
void NetHandleClientState(const uint8_t* d, int len, int slot) {
    int idx = d[8];
    // A client speaks only for its own racer.
    if (idx != slot || idx < 1 || idx > 3 || idx >= PlayersInRace() || !g_playerBase[idx].netActive ||
        (len > 12 && d[12] != idx)) {
        NetCountDrop(NET_DROP_WRONG_PEER);
        return;
    }
    uint16_t seq = NetGetU16(d + 4);
    // Signed 16-bit difference, so sequences can wrap: last 65535 and new 1 give diff 2, a gap of
    // one.
    int16_t diff = static_cast<int16_t>(seq - s_lastRecvInputSeq[idx]);
    // Equal or older sequences are duplicates or out of order and are dropped whole.
    if (diff <= 0) {
        NetCountDrop(NET_DROP_STALE);
        return;
    }
    int key = d[9] & 1;
    if (!key && diff != 1)
        s_deltaRecv[idx].valid = 0;   // a state in between was lost: its delta base with it
    // Input, sequence and timer are taken even if the record below is rejected, so a client with a
    // newer protocol still drives its racer.
    s_lastRecvInputSeq[idx] = seq;
    s_netInputBuffer[idx] = NetGetU16(d + 6);
    g_netPlayerRecvd[idx] = 1;
    s_hostSlotLastRecvMs[idx] = g_netClockMs();
    net_note_peer_version(idx, NetGetU16(d + 10));
    // A 12-byte message carries no record; after the client's end-of-race report its records are
    // ignored so they cannot overwrite the reported result.
    if (len == 12 || (s_hostEndedMask & (1u << idx)))
        return;
    if (NetGetU16(d + 10) != NET_PROTOCOL_VERSION) {
        NetCountDrop(NET_DROP_VERSION);
        return;
    }
    if (!DecodeRemote(idx, d + 12, static_cast<size_t>(len - 12), key))
        NetCountDrop(NET_DROP_UNDECODABLE);
}

// Host, each frame: drops clients silent past the drop limit, zeroes input for those past the
// input limit, and ends the race when no remote racer remains.
void SendNetworkHostData() {
    uint32_t now = g_netClockMs();
    int count = PlayersInRace();
    for (int p = 1; p < count; p++) {
        Player* r = &g_playerBase[p];
        // Slots never heard from (timer 0) are not judged for silence.
        if (!r->netActive || !s_hostSlotLastRecvMs[p])
            continue;
        uint32_t silent = now - s_hostSlotLastRecvMs[p];
        if (silent > NET_SILENT_DROP_MS) {
            DebugLog("Player %d disconnected (silent %ums)\n", p, silent);
            r->netActive = 0;
            r->netConnected = 0;
            s_hostSlotLastRecvMs[p] = 0;
            net_unregister_slot(p);
        } else if (silent > NET_SILENT_INPUT_MS) {
            s_netInputBuffer[p] = 0;
        }
    }
    // Once the final order is settled, peers that leave are simply done.
    if (g_netDisconnectFlag || s_finalReady)
        return;
    for (int p = 1; p < count; p++)
        if (g_playerBase[p].netActive)
            return;
    DebugLog("All remote players disconnected — exiting race\n");
    g_netDisconnectFlag = 1;
    StartNetFadeOut(12);
}

// ---- Client ----

void UpdateNetworkClient() {
    if (g_raceFinished) {
        // After the finish, reception continues only while the end-of-race exchange is pending.
        if (NetRaceEndPending())
            ApplyNetworkPlayerState();
        return;
    }
    ApplyNetworkPlayerState();
    int local = LocalIndex();
    if (local < 0 || local > 3)
        return;
    uint16_t w = ReadLocalInput();
    s_netInputBuffer[local] = w;
    g_perPlayerInput[local] = w;
    // During the intro countdown above 2 nothing is sent; input is only recorded locally.
    if (g_introCountdown > 2)
        return;
    uint8_t msg[12 + NET_DELTA_MAX_BYTES];
    int key = s_clientKeyframeCountdown == 0;
    NetPutU32(msg, NET_MSG_CLIENT_STATE);
    NetPutU16(msg + 4, s_clientInputSeq);
    NetPutU16(msg + 6, w);
    msg[8] = static_cast<uint8_t>(local);
    msg[9] = static_cast<uint8_t>(key);
    NetPutU16(msg + 10, NET_PROTOCOL_VERSION);
    // The record is capped so the whole message fits NET_CLIENT_STATE_MAX.
    int n = net_delta_encode(&s_deltaSend[local], &g_playerBase[local], local, key, msg + 12, NET_CLIENT_STATE_MAX - 12);
    if (n > 0) {
        // The sequence and key countdown advance only when a message was actually built.
        s_clientInputSeq++;
        SendNetworkPacket(msg, 12 + n);
        s_clientKeyframeCountdown = key ? NET_KEYFRAME_EVERY : s_clientKeyframeCountdown - 1;
    }
}

// Applies a host SNAPSHOT: skips older ones, invalidates delta bases after a gap, and decodes each
// record in turn, records laid back to back with the racer index as first byte.
void NetHandleSnapshot(const uint8_t* d, int len) {
    uint16_t seq = NetGetU16(d + 4);
    int16_t diff = static_cast<int16_t>(seq - s_lastRecvSnapSeq);
    if (diff > 0) {
        int key = d[9] & 1;
        // A delta that does not follow the previous snapshot has lost its base; every base is
        // invalidated until the next key frame.
        if (!key && diff != 1)
            for (int i = 0; i < 4; i++)
                s_deltaRecv[i].valid = 0;   // a snapshot in between was lost
        s_lastRecvSnapSeq = seq;
        net_note_peer_version(0, NetGetU16(d + 10));
        int count = d[8] < 4 ? d[8] : 4;
        if (NetGetU16(d + 10) != NET_PROTOCOL_VERSION) {
            NetCountDrop(NET_DROP_VERSION);
            // A protocol mismatch skips the records but still updates the frame and the host's
            // last-packet time below.
            count = 0;
        }
        int local = LocalIndex();
        size_t at = 12;
        for (int r = 0; r < count && at < static_cast<size_t>(len); r++) {
            int idx = d[at];
            if (idx > 3 || idx >= PlayersInRace()) {
                NetCountDrop(NET_DROP_RANGE);
                // One bad index stops the loop: the following records' offsets depend on this
                // record's length.
                break;
            }
            const uint8_t* rec = d + at;
            size_t left = static_cast<size_t>(len) - at;
            int used;
            if (idx == local) {
                // Our own racer stays ours; only the delta base follows the host.
                Player scratch = g_playerBase[idx];
                NetDeltaRecvState copy = s_deltaRecv[idx];
                // A key frame rebuilds the base from nothing.
                if (key)
                    copy.valid = 0;
                used = net_delta_decode(&copy, rec, left, key, &scratch);
                s_deltaRecv[idx] = copy;
            } else {
                used = DecodeRemote(idx, rec, left, key);
            }
            if (!used) {
                NetCountDrop(NET_DROP_UNDECODABLE);
                break;
            }
            at += static_cast<size_t>(used);
        }
    } else {
        NetCountDrop(NET_DROP_STALE);
    }
    // Runs for stale snapshots too, so any host message counts as the host being alive.
    g_netSessionFrame = NetGetU16(d + 6);
    g_gameDataPacketFrame = g_netSessionFrame;
    s_lastHostPacketMs = g_netClockMs();
}

// Client: leaves the race once the host has been silent past the drop limit. It waits for the
// first snapshot, skips the intro countdown, and fires once, since the timestamp is reset.
void NetClientSilenceCheck() {
    if (net_is_host() || !s_lastHostPacketMs || g_introCountdown != 0 || g_netDisconnectFlag)
        return;
    uint32_t silent = g_netClockMs() - s_lastHostPacketMs;
    if (silent <= NET_SILENT_DROP_MS)
        return;
    DebugLog("Host disconnected (silent for %ums) — exiting race\n", silent);
    g_netDisconnectFlag = 1;
    StartNetFadeOut(12);
    s_lastHostPacketMs = 0;
    NetClearSlotAssign();
}

// ---- Presence ----

void NetHandleAlive(const uint8_t* d, int len, int slot) {
    (void)len;
    // The index is read as a signed 16-bit value, so values above 0x7FFF become negative and fail
    // the range check.
    int idx = static_cast<int16_t>(NetGetU16(d + 8));
    if (idx < 0 || idx > 3) {
        NetCountDrop(NET_DROP_RANGE);
        return;
    }
    // On the host the reported index must be the sender's own slot.
    if (net_is_host() && idx != slot) {
        NetCountDrop(NET_DROP_WRONG_PEER);   // nobody reports another machine present
        return;
    }
    g_netPlayerAlive[idx] = 1;
    // Ready is set only when every player in the race has reported alive.
    for (int p = 0; p < PlayersInRace(); p++)
        if (!g_netPlayerAlive[p])
            return;
    g_netReadyFlag = 1;
}

// 12-byte ALIVE: current player, then local player index.
static void SendAlive() {
    uint8_t b[12];
    NetPutU32(b, NET_MSG_ALIVE);
    NetPutU32(b + 4, static_cast<uint32_t>(g_currentPlayerIdx));
    NetPutU32(b + 8, static_cast<uint32_t>(g_localPlayerIndex));
    UpdateNetworkSync(b, 12);
}

// ---- End of race ----

static void FreezeLocalResult() {
    // An index of 5 or more falls back to racer 0.
    const Player* p = &g_playerBase[LocalIndex() < 5 ? LocalIndex() : 0];
    s_endLaps = p->lapsCompleted;
    s_endLapTime[0] = p->lap1Time;
    s_endLapTime[1] = p->lap2Time;
    s_endLapTime[2] = p->lap3Time;
    s_endProgress = p->trackProgress;
    s_endFrozen = 1;
    // Starts the end-of-race wait windows used by NetRaceEndPending.
    s_endTimeMs = g_netClockMs();
}

// Builds the 68-byte END_OF_RACE record; for example player 2's lap times go to bytes 28, 32 and
// 36. The local racer uses its frozen values once they exist; players beyond the viewport count
// stay zero.
void net_send_end_of_race(int final) {
    uint8_t b[68];
    memset(b, 0, sizeof(b));
    NetPutU32(b, NET_MSG_END_OF_RACE);
    int local = LocalIndex();
    for (int i = 0; i < ViewportPlayers(); i++) {
        const Player* p = &g_playerBase[i];
        int own = i == local && s_endFrozen;
        for (int l = 0; l < 3; l++) {
            int32_t t = own ? s_endLapTime[l] : l == 0 ? p->lap1Time : l == 1 ? p->lap2Time : p->lap3Time;
            NetPutU32(b + 4 + 12 * i + 4 * l, static_cast<uint32_t>(t));
        }
        b[52 + i] = static_cast<uint8_t>(own ? s_endLaps : p->lapsCompleted);
        b[56 + i] = static_cast<uint8_t>(p->racePosition);
        b[60 + i] = static_cast<uint8_t>(p->collisionCount);
    }
    NetPutU16(b + 64, static_cast<uint16_t>(g_raceFinished));
    // final is 1 only on the host's settled order.
    NetPutU16(b + 66, static_cast<uint16_t>(final ? 1 : 0));
    UpdateNetworkSync(b, 68);
}

// The race loop runs on after the local result was frozen (the end-of-race exchange), and
// the racer with it: laps it completes now do not count, on this machine as on the others.
static void KeepFrozenResult() {
    // Rewrites the local racer's laps and lap times from the frozen copy each frame.
    int local = LocalIndex();
    Player* me = &g_playerBase[local < 5 ? local : 0];
    me->lapsCompleted = s_endLaps;
    me->lap1Time = s_endLapTime[0];
    me->lap2Time = s_endLapTime[1];
    me->lap3Time = s_endLapTime[2];
}

void SendNetworkClientData() {
    // ALIVE goes out every tenth frame during countdown values 1 to 3 or while the intro timer
    // runs.
    if ((g_totalFrames2 % 10) == 0 && ((g_introCountdown >= 1 && g_introCountdown <= 3) || g_introTimer != 0))
        SendAlive();
    if (g_raceFinished && !s_endFrozen)
        FreezeLocalResult();
    if (s_endFrozen)
        KeepFrozenResult();
    // End-of-race messages start only after the finish and once the post-race camera mode is 0.
    if (!g_raceFinished || g_postRaceCameraMode != 0)
        return;
    if (!net_is_host()) {
        net_send_end_of_race(0);
        return;
    }
    // The host sends non-final records until its order is settled, then final ones, counting each
    // final send toward NET_FINAL_SENDS.
    net_send_end_of_race(s_finalReady);
    if (s_finalReady && s_finalSendsLeft > 0)
        s_finalSendsLeft--;
}

// Reads three little-endian lap times from 12 consecutive bytes.
static void SetLapTimes(Player* p, const uint8_t* at) {
    p->lap1Time = static_cast<int32_t>(NetGetU32(at));
    p->lap2Time = static_cast<int32_t>(NetGetU32(at + 4));
    p->lap3Time = static_cast<int32_t>(NetGetU32(at + 8));
}

// Host: takes each client's own laps and lap times from its own entry. Client: takes every racer's
// result from the host, but after its own freeze only from final messages.
void NetHandleEndOfRace(const uint8_t* d, int len, int slot) {
    (void)len;
    int n = ViewportPlayers();
    // All four entries are range-checked before anything is applied, so a bad message changes
    // nothing.
    for (int i = 0; i < 4; i++) {
        if (d[52 + i] > NET_RACE_LAPS || d[56 + i] > PLAYER_RACE_SLOTS) {
            NetCountDrop(NET_DROP_RANGE);
            return;
        }
    }
    int code = static_cast<int16_t>(NetGetU16(d + 64));
    if (code < 0 || code > NET_FINISH_CODES) {
        NetCountDrop(NET_DROP_RANGE);
        return;
    }
    if (net_is_host()) {
        if (slot < 1 || slot > 3 || slot >= n || !g_playerBase[slot].netActive) {
            NetCountDrop(NET_DROP_WRONG_PEER);
            return;
        }
        Player* p = &g_playerBase[slot];
        p->lapsCompleted = d[52 + slot];
        SetLapTimes(p, d + 4 + 12 * slot);
        s_hostEndedMask |= 1u << slot;
        // The report refreshes the silence timer, so a finished client is not dropped while the
        // host waits.
        s_hostSlotLastRecvMs[slot] = g_netClockMs();
        return;
    }
    int final = NetGetU16(d + 66) & 1;
    // The first host record may arrive before the local finish; freezing first keeps the local
    // result for later messages.
    if (!s_endFrozen)
        FreezeLocalResult();
    else if (!final)
        return;
    int wasFinished = g_raceFinished;
    for (int i = 0; i < n; i++) {
        Player* p = &g_playerBase[i];
        p->lapsCompleted = d[52 + i];
        p->racePosition = d[56 + i];
        p->collisionCount = d[60 + i];
        SetLapTimes(p, d + 4 + 12 * i);
    }
    g_raceFinished = code;
    // The fade starts only if the race was not already finished here.
    if (!wasFinished)
        StartNetFadeOut(16);
    if (final)
        s_finalReceived = 1;
}

// Insertion sort of the racers into one final order: finishers by race time, the others by
// how far they got; equal values keep slot order.
static int RanksBefore(int a, int b, const uint32_t* key) {
    const Player* pa = &g_playerBase[a];
    const Player* pb = &g_playerBase[b];
    int fa = pa->lapsCompleted > 2, fb = pb->lapsCompleted > 2;
    if (fa != fb)
        return fa;
    if (fa) {
        uint32_t ta = (pa->lap1Time & 0xFFFFFF) + (pa->lap2Time & 0xFFFFFF) + (pa->lap3Time & 0xFFFFFF);
        uint32_t tb = (pb->lap1Time & 0xFFFFFF) + (pb->lap2Time & 0xFFFFFF) + (pb->lap3Time & 0xFFFFFF);
        return ta < tb;
    }
    // A strict comparison: ties return false, so insertion sort leaves equal racers in slot order.
    return key[a] > key[b];
}

// Host only, once: restores the frozen local result, ranks everyone, assigns positions 1 to n, and
// starts the final sends.
static void ComputeFinalOrder() {
    int local = LocalIndex();
    KeepFrozenResult();
    int n = ViewportPlayers();
    uint32_t key[4];
    int order[4];
    for (int i = 0; i < n; i++) {
        // The local racer ranks by its progress at its finish, not by where it has driven since.
        key[i] = static_cast<uint32_t>(i == local ? s_endProgress : g_playerBase[i].trackProgress);
        order[i] = i;
    }
    for (int i = 1; i < n; i++) {
        int v = order[i];
        int j = i - 1;
        while (j >= 0 && RanksBefore(v, order[j], key)) {
            order[j + 1] = order[j];
            j--;
        }
        order[j + 1] = v;
    }
    // For example an order of 2, 0, 1 gives slot 2 position 1, slot 0 position 2 and slot 1
    // position 3.
    for (int r = 0; r < n; r++)
        g_playerBase[order[r]].racePosition = static_cast<int16_t>(r + 1);
    s_finalReady = 1;
    s_finalSendsLeft = NET_FINAL_SENDS;
    char line[160];
    int at = snprintf(line, sizeof(line), "Net: final result (clients announced 0x%x):", s_hostEndedMask);
    // The guard on at stops appending once snprintf reports the line full.
    for (int r = 0; r < n && at > 0 && at < static_cast<int>(sizeof(line)); r++)
        at += snprintf(line + at, sizeof(line) - static_cast<size_t>(at), " %d:slot%d laps=%d", r + 1, order[r],
                       g_playerBase[order[r]].lapsCompleted);
    DebugLog("%s\n", line);
}

// Returns 1 while the race loop must keep running for the end-of-race exchange.
int NetRaceEndPending() {
    if (!NetworkRace() || !g_netSessionActive || !g_raceFinished)
        return 0;
    // Before the local result is frozen, the exchange has not begun.
    if (!s_endFrozen)
        return 1;
    uint32_t elapsed = g_netClockMs() - s_endTimeMs;
    if (!net_is_host()) {
        // Only a host speaking protocol above 1 is waited for; older or unseen hosts end at once.
        if (s_peerProtoVersion[0] > 1 && !s_finalReceived)
            return elapsed <= NET_CLIENT_END_WAIT_MS;
        return 0;
    }
    if (s_finalReady)
        return s_finalSendsLeft > 0;
    int n = ViewportPlayers();
    for (int p = 1; p < n; p++) {
        const Player* r = &g_playerBase[p];
        // Waits only for active clients speaking protocol above 1 that have not reported, and only
        // within the host wait window.
        if (r->netActive && s_peerProtoVersion[p] > 1 && !(s_hostEndedMask & (1u << p)) &&
            elapsed <= NET_HOST_END_WAIT_MS)
            return 1;
    }
    // When nobody is left to wait for, the order is computed; returning 1 gives the final sends
    // their frames.
    ComputeFinalOrder();
    return 1;
}

void NetSnapshotStats(uint64_t* count, uint64_t* bytes) {
    *count = s_snapshotsSent;
    *bytes = s_snapshotBytes;
}

// Host: its order is settled. Client: the host's final order has arrived.
int NetRaceResultFinal() {
    if (!NetworkRace())
        return 0;
    return net_is_host() ? s_finalReady : s_finalReceived;
}
