// Race-wide rules: the time of day and weather of a local race.
#include "race.h"

#include <cstdint>

#include "kelvax_globals.h"
#include "physics_small.h"
#include "player_movement.h"
#include "player_struct.h"
#include "race_setup.h"
#include "stubs_ai.h"
#include "track_surface_ai.h"
#include "vehicle_physics.h"
#include "save.h"
#include "util.h"

// Checks run in order, so the emerald track or the clear option beats time attack, and only the
// random option reaches Random(); the second draw happens only when the first one fails.
int ChooseRaceWeather() {
    if (g_trackId == TRACK_GLIMAR_EMERALD || g_weatherConfig == WC_CLEAR)
        return WEATHER_CLEAR;
    if (g_raceType == RACE_TIMEATTACK && g_raceSubMode <= SUBMODE_REVERSE)
        return WEATHER_CLEAR;
    if (g_weatherConfig == WC_RAIN)
        return WEATHER_RAIN;
    if (g_weatherConfig == WC_SNOW)
        return WEATHER_SNOW;
    // Random: clear about 2/3, rain about 2/9, snow about 1/9.
    if (Random() > 10922)
        return WEATHER_CLEAR;
    return Random() > 10922 ? WEATHER_RAIN : WEATHER_SNOW;
}

void LoadTrackSinglePlayer() {
    if (g_demoMode != DEMO_NONE)
        return;
    // The mask cycles the time of day through 0 to 3, so 3 wraps to 0.
    g_timeOfDay = (g_timeOfDay + 1) & 3;
    g_weatherType = ChooseRaceWeather();
    // The started-race count stops at INT32_MAX.
    if (g_saveBlock[SAVE_WORD_RACES_STARTED] < INT32_MAX)
        g_saveBlock[SAVE_WORD_RACES_STARTED]++;
}

void PostRaceHandling2P() {
    if (g_introCountdown != 0)
        return;
    if (g_autoSteerFlag != 0)
        g_autoSteerFlag--;
    Player* human = &g_playerBase[0];
    Player* rival = &g_playerBase[1];
    // Collision between the two racers is settled before the rival's AI, physics and movement run;
    // only the rival is ticked here.
    SweepPlayerCollision(human, rival);
    ResolvePlayerCollision(human, rival);
    AdjustRubberBandAI();
    TrackSurfaceAI(rival);
    PlayerPhysicsMain(rival);
    UpdatePlayerMovement(rival);
}
