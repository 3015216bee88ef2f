// Race-wide rules: the time of day and weather of a local race.
#include "race.h"

#include <cstdint>

#include "kelvax_globals.h"
#include "save.h"
#include "util.h"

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
    g_timeOfDay = (g_timeOfDay + 1) & 3;
    g_weatherType = ChooseRaceWeather();
    if (g_saveBlock[SAVE_WORD_RACES_STARTED] < INT32_MAX)
        g_saveBlock[SAVE_WORD_RACES_STARTED]++;
}

void PostRaceHandling2P() {
}
