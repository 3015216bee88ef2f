// A network race driven from the command line: the host's wait for its clients, the
// client's join, and the race in the game's race loop.
#include "shell/net_race.h"

#include <cstdio>
#include <cstring>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "level/collectibles.h"
#include "net/net_protocol.h"
#include "net/net_transport.h"
#include "net/network.h"
#include "platform/platform.h"
#include "race/race_update.h"
#include "shell/game_loop.h"

// The lobby loops sleep 10 ms per pass; the host resends its lobby config every 64 passes, and the
// client's join, announce and discovery messages repeat once a second.
#define LOBBY_FRAME_MS 10
#define LOBBY_CONFIG_EVERY 64
#define JOIN_REPEAT_MS 1000
#define ANNOUNCE_EVERY_MS 1000
#define DISCOVER_REPEAT_MS 1000

static void SetMenuCharacter(int character, int slot) {
    // A character outside the table becomes 0; both the menu racer and the given network slot take
    // it.
    if (character < 0 || character >= CHAR_COUNT)
        character = 0;
    g_menuPlayer.charId = static_cast<int16_t>(character);
    g_menuPlayer.displayCharId = static_cast<int16_t>(character);
    net_apply_char_id(slot, character);
}

static int AllClientsIn(int players) {
    // Each client slot from 1 to players-1 must be connected and counted: with 3 players, slots 1
    // and 2 and a player count above 2.
    for (int s = 1; s < players; s++)
        if (!net_slot_is_connected(s) || g_netPlayerCount <= s)
            return 0;
    return 1;
}

int NetRaceServe(const NetRaceOptions* o) {
    // Players are clamped to 2..4; the config block holds the message id, the track as 0..4 (an
    // out-of-range track becomes track 1), 1 for balloon or 0, clear weather and day.
    int players = o->players < 2 ? 2 : o->players > 4 ? 4 : o->players;
    if (CreateNetworkSession(o->port) != 0) {
        fprintf(stderr, "cannot host on port %d (is another game using it?)\n", o->port);
        return 0;
    }
    net_set_slot_name(0, o->name ? o->name : "host");
    net_deco_set_name(g_netPlayerDecorations[0], net_get_slot_name(0));
    SetMenuCharacter(o->character, 0);
    memset(g_netGameInfoDest, 0, sizeof(g_netGameInfoDest));
    NetPutU32(g_netGameInfoDest, NET_MSG_LOBBY_CONFIG);
    int track = o->track >= 1 && o->track <= 5 ? o->track : 1;
    NetPutU16(g_netGameInfoDest + 4, static_cast<uint16_t>(track - 1));
    NetPutU16(g_netGameInfoDest + 6, static_cast<uint16_t>(o->subMode == SUBMODE_BALLOON ? 1 : 0));
    NetPutU16(g_netGameInfoDest + 8, static_cast<uint16_t>(WEATHER_CLEAR));
    NetPutU16(g_netGameInfoDest + 10, static_cast<uint16_t>(TOD_DAY));
    // Collectibles are shuffled before any config is sent, so each client gets the same placement.
    ShuffleCollectiblePlacement();
    g_netGameInfoDest[46] = static_cast<uint8_t>(g_netSavedButtonByte);

    unsigned start = g_netClockMs();
    int frame = 0;
    while (!AllClientsIn(players)) {
        // Unsigned subtraction keeps the timeout right across a clock wrap; a timeout reports how
        // many client slots connected and closes the session.
        if (g_netClockMs() - start > o->timeoutMs) {
            int joined = 0;
            for (int s = 1; s < players; s++)
                joined += net_slot_is_connected(s);
            fprintf(stderr, "no race: %d of %d clients joined within %u s; giving up\n", joined, players - 1,
                    o->timeoutMs / 1000);
            CloseDirectPlaySession();
            return 0;
        }
        ApplyNetworkPlayerState();
        if (g_netLobbyPlayerSlot >= 0 && g_netLobbyPlayerSlot <= 3) {
            DebugLog("Player %d joined\n", g_netLobbyPlayerSlot);
            // The joined slot is reset to 255 after logging, so each join is logged once.
            g_netLobbyPlayerSlot = 255;
        }
        if (frame++ % LOBBY_CONFIG_EVERY == 0)
            SendLobbyConfig();
        platform_sleep_ms(LOBBY_FRAME_MS);
    }
    // The clients announce their characters as soon as they hold a slot; a moment lets
    // those announcements in before the start carries every character.
    unsigned settle = g_netClockMs();
    while (g_netClockMs() - settle < 300) {
        ApplyNetworkPlayerState();
        platform_sleep_ms(LOBBY_FRAME_MS);
    }
    SendLobbyConfig();
    // The player count is fixed to the clamped value only after the final config is sent.
    g_netPlayerCount = players;
    InitNetworkGame();
    return 1;
}

int NetRaceJoin(const char* address, const NetRaceOptions* o) {
    if (JoinNetworkSession(address, o->port) != 0) {
        fprintf(stderr, "cannot join '%.63s' on port %d\n", address ? address : "", o->port);
        return 0;
    }
    // The character is set on slot 0 until the host assigns a slot; after that it is announced on
    // the local index masked to 0..3.
    SetMenuCharacter(o->character, 0);
    unsigned start = g_netClockMs();
    unsigned lastJoin = 0, lastAnnounce = 0;
    int first = 1, announced = 0;
    while (!g_netSessionActive) {
        unsigned now = g_netClockMs();
        if (now - start > o->timeoutMs) {
            fprintf(stderr, "no race: %s within %u s; giving up\n",
                    NetHaveSlotAssign() ? "the host did not start the game" : "no answer from the host",
                    o->timeoutMs / 1000);
            CloseDirectPlaySession();
            return 0;
        }
        // The join request is sent at once and then each second until a slot is assigned; the
        // announcement repeats each second after assignment until the host starts the game.
        if (!NetHaveSlotAssign() && (first || now - lastJoin >= JOIN_REPEAT_MS)) {
            SendJoinRequest(o->name ? o->name : "player");
            lastJoin = now;
            first = 0;
        }
        if (NetHaveSlotAssign() && (!announced || now - lastAnnounce >= ANNOUNCE_EVERY_MS)) {
            net_apply_char_id(g_localPlayerIndex & 3, g_menuPlayer.charId);
            EnumNetworkSessions(0);
            lastAnnounce = now;
            announced = 1;
        }
        ApplyNetworkPlayerState();
        platform_sleep_ms(LOBBY_FRAME_MS);
    }
    return 1;
}

int NetRaceDiscover(int port, unsigned timeoutMs, char* ip, int ipLen) {
    unsigned start = g_netClockMs();
    unsigned lastAsk = 0;
    int first = 1;
    for (;;) {
        unsigned now = g_netClockMs();
        if (now - start > timeoutMs) {
            fprintf(stderr, "no race: no host on the LAN answered on port %d within %u s\n", port, timeoutMs / 1000);
            return 0;
        }
        if (first || now - lastAsk >= DISCOVER_REPEAT_MS) {
            // A failed broadcast is reported only on the first try; later tries fail quietly.
            if (net_discover_send(port) != 0 && first)
                fprintf(stderr, "net: cannot broadcast a discovery request on port %d\n", port);
            lastAsk = now;
            first = 0;
        }
        // Answers are checked every pass, so a host is found within about 10 ms of replying.
        if (net_discover_check(ip, ipLen) == 1) {
            fprintf(stderr, "found host %s\n", ip);
            return 1;
        }
        platform_sleep_ms(LOBBY_FRAME_MS);
    }
}

int NetRaceRun() {
    g_isNetworkGame = 1;
    g_netSessionActive = 1;
    g_raceType = RACE_MULTIPLAYER;
    g_demoMode = DEMO_NONE;
    g_computerDrivesRacer0 = 0;
    g_numHumans = 1;
    // Racers and views follow the lobby's player count, with one local human.
    g_numViewports = g_numPlayers = g_netPlayerCount;
    return RunRace(RACE_ENTRY_SETUP);
}

void NetRaceClose() {
    CloseDirectPlaySession();
}

int NetRaceFinalOrder(int* order, int max) {
    // The count is clamped to 0..4 and to max.
    int n = g_numViewports < 0 ? 0 : g_numViewports > 4 ? 4 : g_numViewports;
    if (n > max)
        n = max;
    for (int i = 0; i < n; i++)
        order[i] = i;
    // Racers by place; equal places keep slot order.
    for (int i = 1; i < n; i++) {
        // Insertion sort by place; the strict comparison keeps equal places in slot order.
        // Example: places 3, 1, 2 in slots 0 to 2 give the order 1, 2, 0.
        int v = order[i], j = i - 1;
        while (j >= 0 && g_playerBase[order[j]].racePosition > g_playerBase[v].racePosition) {
            order[j + 1] = order[j];
            j--;
        }
        order[j + 1] = v;
    }
    return n;
}
