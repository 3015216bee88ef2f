// Race synchronisation over the network: per-frame exchange, presence and end of race.
#include "net/network.h"

#include <cstdio>
#include <cstring>

#include "core/byte_reader.h"
#include "core/kelvax_globals.h"

int g_netGameStartState = 0;
int g_netGameStarted = 0;
int g_netFrameCounter = 0;
int g_netDisconnectFlag = 0;
int g_netSyncFlag = 0;
int g_netReadyFlag = 0;
int g_netPlayerAlive[4];
uint8_t g_netGameInfoDest[NET_GAME_INFO_BYTES];
uint8_t g_netLobbyConfigBuf[NET_GAME_INFO_BYTES];

/*
 * Race settings record (48 bytes): 0-3 message id, 4-5 track index 0..4 (u16),
 * 6-7 race mode index 0 normal / 1 balloon (u16), 8-9 weather (s16), 10-11 time of day
 * (s16), 12-45 balloon placement words, 46 remembered network screen button, 47 zero.
 * The client's copy came from a peer: every field is range-checked before use.
 */
void NetApplyRaceSettings() {
    if (!g_netGameStarted)
        memcpy(g_netGameInfoDest, g_netLobbyConfigBuf, sizeof(g_netGameInfoDest));
    ByteReader r;
    BR_Init(&r, g_netGameInfoDest, sizeof(g_netGameInfoDest));
    BR_Skip(&r, 4);
    int track = static_cast<int>(BR_U16LE(&r));
    if (track < 5)
        g_trackId = g_trackIdTable[track];
    int mode = static_cast<int>(BR_U16LE(&r));
    if (mode <= 1)
        g_raceSubMode = mode * 3;
    int weather = BR_S16LE(&r);
    if (weather >= WEATHER_CLEAR && weather <= WEATHER_SNOW)
        g_weatherType = weather;
    int tod = BR_S16LE(&r);
    if (tod >= TOD_SUNRISE && tod <= TOD_NIGHT)
        g_timeOfDay = tod;
    BR_Skip(&r, 34);   // balloon placement words
    g_netSavedButtonByte = static_cast<int>(BR_U8(&r));
    g_netGameStartState = g_netGameStarted ? 1 : 3;
}

void NetResetRaceState() {
    g_netFrameCounter = 0;
    g_netDisconnectFlag = 0;
    g_netSyncFlag = 0;
    memset(g_netPlayerAlive, 0, sizeof(g_netPlayerAlive));
    g_netReadyFlag = 1;
}

int NetRaceEndPending() {
    return 0;
}

int net_should_run_physics(int playerIdx) {
    if (!g_isNetworkGame && !g_netSessionActive)
        return 1;
    return playerIdx == (g_localPlayerIndex & 0xFFFF);
}

static char s_netSlotName[4][33];
static char s_netSlotPlatform[4][16];
static uint8_t s_netSlotRegion[4];

static int ValidSlot(int slot) {
    return slot >= 0 && slot < 4;
}

void net_set_slot_name(int slot, const char* name) {
    if (ValidSlot(slot))
        snprintf(s_netSlotName[slot], sizeof(s_netSlotName[slot]), "%s", name ? name : "");
}

const char* net_get_slot_name(int slot) {
    return ValidSlot(slot) ? s_netSlotName[slot] : "";
}

void net_set_slot_platform(int slot, const char* platform, int region) {
    if (!ValidSlot(slot))
        return;
    snprintf(s_netSlotPlatform[slot], sizeof(s_netSlotPlatform[slot]), "%s", platform ? platform : "");
    s_netSlotRegion[slot] = static_cast<uint8_t>(region);
}

const char* net_get_slot_platform(int slot) {
    return ValidSlot(slot) ? s_netSlotPlatform[slot] : "";
}

int net_get_slot_region(int slot) {
    return ValidSlot(slot) ? s_netSlotRegion[slot] : 0;
}
