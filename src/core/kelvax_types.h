// Shared enumerations and small records used across the game.
#pragma once

#include <cstdint>

// Race type, g_raceType.
enum {
    RACE_GP = 0,
    RACE_MULTIPLAYER = 1,
    RACE_TIMEATTACK = 2,
    RACE_SPECIAL = 3,
    RACE_CHAMPIONSHIP = 4
};

enum RaceSubMode {
    SUBMODE_NORMAL = 0,
    SUBMODE_REVERSE = 1,
    SUBMODE_TAG = 2,
    SUBMODE_BALLOON = 3
};

enum TrackId {
    TRACK_NONE = 0,
    TRACK_BALMIR_ISLAND = 1,
    TRACK_TORVEN_CITY = 2,
    TRACK_VESPIN_RUIN = 3,
    TRACK_KORBEL_FACTORY = 4,
    TRACK_GLIMAR_EMERALD = 5
};

enum DemoMode {
    DEMO_NONE = 0,
    DEMO_TITLE = 1,
    DEMO_REPLAY = 2
};

enum Difficulty {
    DIFF_EASY = 0,
    DIFF_NORMAL = 1,
    DIFF_HARD = 2
};

enum WeatherType {
    WEATHER_CLEAR = 0,
    WEATHER_RAIN = 1,
    WEATHER_SNOW = 2
};

enum WeatherConfig {
    WC_RANDOM = 0,
    WC_CLEAR = 1,
    WC_RAIN = 2,
    WC_SNOW = 3
};

enum TimeOfDay {
    TOD_SUNRISE = 0,
    TOD_DAY = 1,
    TOD_SUNSET = 2,
    TOD_NIGHT = 3
};

enum RaceResult {
    RACE_RESULT_ENDED = -1,
    RACE_RESULT_NONE = 0,
    RACE_RESULT_RESTART = 1,
    RACE_RESULT_QUIT = 2
};

enum CharId {
    CHAR_PEXO = 0,
    CHAR_WENDO = 1,
    CHAR_BRAKKA = 2,
    CHAR_OSKA = 3,
    CHAR_DORVO = 4,
    CHAR_METAL_PEXO = 5,
    CHAR_WENDO_DOLL = 6,
    CHAR_METAL_BRAKKA = 7,
    CHAR_DORVO_ROBO = 8,
    CHAR_SUPER_PEXO = 9,
    CHAR_COUNT = 10
};

// The only render mode the game uses is the soft one.
enum RenderMode {
    RENDER_SOFT = 2
};

// Front-end screen result codes shared by every screen.
enum {
    SCREEN_RESULT_EXIT = -1,
    SCREEN_RESULT_BACK = 0,
    SCREEN_RESULT_ATTRACT = 12345,
    SCREEN_RESULT_QUIT = 99999
};
