// The title demos, recorded from headless races of the engine on the generated data set.
#include "demos/gen_demos.h"

#include <unistd.h>

#include <cstdio>

#include "ai/autopilot.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "gen_fs.h"
#include "input/input_words.h"
#include "persist/ghost.h"
#include "shell/game_loop.h"
#include "shell/init.h"
#include "shell/main_flow.h"
#include "shell/quick_race.h"

// A minute of racing each (the title sequence shows each demo until its recording ends).
#define DEMO_TICKS 1800

// Racer 0's characters favour those the autopilot drives cleanly on each course; the second
// run of a track changes the time of day and weather, and two of them split the screen.
const GenDemoSpec g_genDemos[GEN_DEMO_COUNT] = {
    {"./BIN/DEMOS/ISLAND.DEM", TRACK_BALMIR_ISLAND, RACE_GP, 1, {CHAR_PEXO, 0}, WEATHER_CLEAR, TOD_DAY, DEMO_TICKS},
    {"./BIN/DEMOS/CITY.DEM", TRACK_TORVEN_CITY, RACE_GP, 1, {CHAR_WENDO, 0}, WEATHER_CLEAR, TOD_DAY, DEMO_TICKS},
    {"./BIN/DEMOS/RUIN.DEM", TRACK_VESPIN_RUIN, RACE_GP, 1, {CHAR_OSKA, 0}, WEATHER_CLEAR, TOD_SUNSET, DEMO_TICKS},
    {"./BIN/DEMOS/FACTORY.DEM", TRACK_KORBEL_FACTORY, RACE_GP, 1, {CHAR_DORVO, 0}, WEATHER_CLEAR, TOD_DAY,
     DEMO_TICKS},
    {"./BIN/DEMOS/ISLAND2.DEM", TRACK_BALMIR_ISLAND, RACE_MULTIPLAYER, 2, {CHAR_BRAKKA, CHAR_WENDO_DOLL},
     WEATHER_RAIN, TOD_SUNSET, DEMO_TICKS},
    {"./BIN/DEMOS/CITY2.DEM", TRACK_TORVEN_CITY, RACE_GP, 1, {CHAR_PEXO, 0}, WEATHER_SNOW, TOD_NIGHT, DEMO_TICKS},
    {"./BIN/DEMOS/RUIN2.DEM", TRACK_VESPIN_RUIN, RACE_GP, 1, {CHAR_WENDO_DOLL, 0}, WEATHER_RAIN, TOD_SUNRISE,
     DEMO_TICKS},
    {"./BIN/DEMOS/FACTORY2.DEM", TRACK_KORBEL_FACTORY, RACE_MULTIPLAYER, 2, {CHAR_PEXO, CHAR_DORVO_ROBO},
     WEATHER_CLEAR, TOD_NIGHT, DEMO_TICKS},
    {"./BIN/DEMOS/EMERALD2.DEM", TRACK_GLIMAR_EMERALD, RACE_GP, 1, {CHAR_DORVO_ROBO, 0}, WEATHER_CLEAR, TOD_DAY,
     DEMO_TICKS},
};

int Gen_RecordDemo(const GenDemoSpec& spec, std::vector<uint8_t>* file, uint64_t* endHash) {
    int humans = spec.humans < 1 ? 1 : spec.humans > 4 ? 4 : spec.humans;
    int ticks = spec.ticks;
    if (ticks < 1 || ticks * humans > RECORD_BUFFER_WORDS)
        return 0;
    QuickRaceAssign(spec.track, spec.chars[0], 0);
    if (spec.raceType == RACE_MULTIPLAYER) {
        g_raceType = RACE_MULTIPLAYER;
        g_numPlayers = g_numHumans = g_numViewports = humans;
        for (int k = 1; k < humans; k++) {
            g_playerBase[k].charId = static_cast<int16_t>(spec.chars[k < 2 ? k : 0]);
            g_playerBase[k].displayCharId = g_playerBase[k].charId;
        }
    }
    g_weatherType = spec.weather;
    g_timeOfDay = spec.timeOfDay;
    g_difficultyConfig = DIFF_NORMAL;
    ReplayHeader h;
    RaceReplayHeader(&h, ticks);

    // The race runs as the title sequence will play it: each tick the autopilot's words are
    // put where the playback reads them, just before it does.
    g_demoMode = DEMO_TITLE;
    g_ghostMaxFrames = ticks;
    AutopilotReset();
    RaceSetup();
    RaceStart();
    for (int guard = 0; g_ghostReadIndex < ticks && guard < 2 * ticks; guard++) {
        for (int k = 0; k < humans; k++)
            g_taGhostSource[k * ticks + g_ghostReadIndex] =
                static_cast<uint16_t>(AutopilotWord(&g_playerBase[k]) & ~INPUT_START);
        UpdatePerPlayerInput();
        RunRaceTick(g_perPlayerInput, 0);
    }
    g_demoMode = DEMO_NONE;
    if (g_ghostReadIndex < ticks)
        return 0;
    if (endHash)
        *endHash = RaceStateHash();
    file->assign(REPLAY_MAX_BYTES, 0);
    size_t len = EncodeReplayLog(file->data(), &h, g_taGhostSource, ticks);
    file->resize(len);
    return len > 0;
}

int Gen_WriteDemos(const std::string& root) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)) || chdir(root.c_str()) != 0) {
        fprintf(stderr, "kelvax-datagen: cannot enter %s to record the demos\n", root.c_str());
        return 0;
    }
    g_debugLogQuiet = 1;
    StartUpWithoutWindow();
    int ok = 1;
    std::vector<uint8_t> bytes;
    for (const GenDemoSpec& spec : g_genDemos) {
        if (!Gen_RecordDemo(spec, &bytes, nullptr) || !Gen_WriteFile(spec.path, bytes)) {
            fprintf(stderr, "kelvax-datagen: could not record %s\n", spec.path);
            ok = 0;
            break;
        }
    }
    g_debugLogQuiet = 0;
    if (chdir(cwd) != 0)
        ok = 0;
    return ok;
}
