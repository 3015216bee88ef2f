// Race-wide rules: the time of day and weather of a local race.
#include "race/race.h"

#include <cstdint>
#include <cstring>

#include "core/kelvax_globals.h"
#include "physics/physics_small.h"
#include "physics/player_movement.h"
#include "core/player_struct.h"
#include "race/race_setup.h"
#include "ai/track_surface_ai.h"
#include "physics/vehicle_physics.h"
#include "persist/save.h"
#include "core/util.h"
#include "core/collect_effect.h"

// Checks run in order: the emerald track and the clear option beat everything, time attack up to
// SUBMODE_REVERSE comes next, and only the random option reaches Random(), drawn a second time
// only after a failed first draw.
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
    // The mask cycles the time of day through 0 to 3, wrapping 3 to 0, and this step runs even
    // when a forced time later replaces the result.
    g_timeOfDay = (g_timeOfDay + 1) & 3;
    // The weather is chosen before the overrides, so Random() is drawn the same way whether or not
    // a weather is forced.
    g_weatherType = ChooseRaceWeather();
    if (g_forcedTimeOfDay >= 0)
        g_timeOfDay = g_forcedTimeOfDay;
    // Where the game never has weather (EMERALD, time attack), a forced one does not apply.
    if (g_forcedWeather >= 0 && g_trackId != TRACK_GLIMAR_EMERALD &&
        !(g_raceType == RACE_TIMEATTACK && g_raceSubMode <= SUBMODE_REVERSE))
        g_weatherType = g_forcedWeather;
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
    // Collision between the two racers is settled before the rival's AI, physics and movement run,
    // and only the rival is ticked here.
    SweepPlayerCollision(human, rival);
    ResolvePlayerCollision(human, rival);
    AdjustRubberBandAI();
    TrackSurfaceAI(rival);
    PlayerPhysicsMain(rival);
    UpdatePlayerMovement(rival);
}

static int IndexOfName(const char* name, const char* const* names, int count) {
    // A null name skips the loop and returns -1; matching is exact and case-sensitive, so "Rain"
    // gives -1.
    for (int i = 0; name && i < count; i++)
        if (strcmp(name, names[i]) == 0)
            return i;
    return -1;
}

int WeatherTypeFromName(const char* name) {
    static const char* const kNames[3] = {"clear", "rain", "snow"};
    return IndexOfName(name, kNames, 3);
}

int TimeOfDayFromName(const char* name) {
    static const char* const kNames[4] = {"sunrise", "day", "sunset", "night"};
    return IndexOfName(name, kNames, 4);
}
