// Race synchronisation over the network: level barrier, per-frame exchange, presence,
// silence and the end-of-race exchange that settles one final order.
#pragma once

#include <cstdint>

#include "net/net_delta.h"

#define NET_GAME_INFO_BYTES 48
// The largest client state: header and the longest racer record.
#define NET_CLIENT_STATE_MAX (12 + NET_DELTA_MAX_BYTES)

// Network role in a race: 1 host, 3 client.
extern int g_netGameStartState;
// 1 on the machine that hosts the session.
extern int g_netGameStarted;
// Per-race state: frames run, lost peers, the sync and ready flags, presence per slot.
extern int g_netFrameCounter;
extern int g_netDisconnectFlag;
extern int g_netSyncFlag;
extern int g_netReadyFlag;
extern int g_netPlayerAlive[4];
// Race settings record of the lobby, and the last one received from the host.
extern uint8_t g_netGameInfoDest[NET_GAME_INFO_BYTES];
extern uint8_t g_netLobbyConfigBuf[NET_GAME_INFO_BYTES];
// Host: the input word used for each player this frame, and whether it arrived this frame.
extern uint16_t g_netRecvInput[5];
extern int g_netPlayerRecvd[5];

// Race set-up of a network race: track, sub-mode, time of day, weather and the role from
// the lobby's record (a client first takes the host's). Values out of range keep the
// current setting.
void NetApplyRaceSettings();
// Race set-up: clears the per-race network state and sets the ready flag.
void NetResetRaceState();
// Race set-up: waits for every peer to have loaded the level.
void NetLevelSyncBarrier();
// Race frame start: host or client exchange.
void UpdateNetworkHost();
void UpdateNetworkClient();
// Race frame end: this machine's state.
void SendNetworkHostData();
void SendNetworkClientData();
// Nonzero while the end-of-race exchange still needs frames.
int NetRaceEndPending();
// 1 when this machine simulates racer playerIdx (always outside network races).
int net_should_run_physics(int playerIdx);
// Race end: nonzero once the common final order of a network race is in.
int NetRaceResultFinal();

// Game start (both roles): sequence counters, delta states, versions, end-of-race state.
void NetResetRacePhase();
// Host: forget when slot was last heard (it left), or every slot (the session closed).
void NetClearSlotTimer(int slot);
void NetClearAllSlotTimers();
// Records the protocol version a peer speaks; logs the first one and every change.
void net_note_peer_version(int playerIdx, unsigned version);
// End of every ApplyNetworkPlayerState on a client: the host's silence.
void NetClientSilenceCheck();
// The end-of-race message with the given final flag.
void net_send_end_of_race(int final);

// Handlers of the race messages (the dispatcher has checked size, role and sender slot).
void NetHandleLevelReady(int slot);
void NetHandleLevelGo();
void NetHandleClientState(const uint8_t* d, int len, int slot);
void NetHandleSnapshot(const uint8_t* d, int len);
void NetHandleAlive(const uint8_t* d, int len, int slot);
void NetHandleEndOfRace(const uint8_t* d, int len, int slot);

// Host: snapshots sent by this process and their bytes (UDP payload, one copy each).
void NetSnapshotStats(uint64_t* count, uint64_t* bytes);

// Longest waits of the level barrier before peers are given up (ms); tests shorten them.
extern unsigned g_netBarrierHostLimitMs;
extern unsigned g_netBarrierClientLimitMs;
