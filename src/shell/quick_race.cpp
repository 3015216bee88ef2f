/*
 * Sets the game's globals for a one-human grand prix and counts the racers that have finished.
 * QuickRaceAssign fixes the race kind, sub-mode, racer and viewport counts and each slot's
 * character. BalloonRaceAssign runs it first and then switches only the sub-mode, so that order
 * matters. QuickRaceFinishedRacers reads lapsCompleted from the same player slots.
 */
#include "shell/quick_race.h"

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "race/race_timing.h"
#include "race/race_update.h"

void QuickRaceAssign(int track, int character, int computerDrivesRacer0) {
    // An out-of-range character falls back to character 0, so the loop below always works with a
    // valid id.
    if (character < 0 || character >= CHAR_COUNT)
        character = 0;
    g_trackId = track;
    g_raceType = RACE_GP;
    g_raceSubMode = SUBMODE_NORMAL;
    g_demoMode = DEMO_NONE;
    g_numPlayers = PLAYER_RACE_SLOTS;
    g_computerDrivesRacer0 = computerDrivesRacer0 ? 1 : 0;
    g_numHumans = 1;
    g_numViewports = computerDrivesRacer0 ? 0 : 1;
    g_isNetworkGame = 0;
    g_netSessionActive = 0;
    int next = 0;
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        int c = character;
        if (i > 0) {
            // Skips racer 0's character so that no one else gets it; with five slots and character
            // 2, racers 1 to 4 get 0, 1, 3 and 4.
            if (next == character)
                next++;
            c = next++;
        }
        g_playerBase[i].charId = static_cast<int16_t>(c);
        g_playerBase[i].displayCharId = static_cast<int16_t>(c);
    }
    g_charSelection[0] = character;
}

void BalloonRaceAssign(int track, int character, int computerDrivesRacer0) {
    QuickRaceAssign(track, character, computerDrivesRacer0);
    g_raceSubMode = SUBMODE_BALLOON;
}

int QuickRaceFinishedRacers() {
    int finished = 0;
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        finished += g_playerBase[i].lapsCompleted >= RACE_LAP_COUNT;
    return finished;
}
