// Race synchronisation over the network: per-frame exchange, presence and end of race.
#pragma once

#include <cstdint>

#define NET_GAME_INFO_BYTES 48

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

// Slot directory: the name (at most 32 characters), platform name (at most 15) and region
// of the player in each slot 0-3. A null name or platform stores the empty string; slots
// outside 0-3 are ignored on set and read as the empty string and region 0. Written by the
// lobby handshake, read by the name tags and the lobby screens.
void net_set_slot_name(int slot, const char* name);
const char* net_get_slot_name(int slot);
void net_set_slot_platform(int slot, const char* platform, int region);
const char* net_get_slot_platform(int slot);
int net_get_slot_region(int slot);
