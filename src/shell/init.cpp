// Start-up: command line, data directory, probe, and the fixed bring-up order.
#include "shell/init.h"

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "anim/animation.h"
#include "persist/ghost.h"
#include "input/input.h"
#include "core/kelvax_globals.h"
#include "race/race.h"
#include "shell/main_flow.h"
#include "shell/stage_probe.h"
#include "anim/model_load.h"
#include "net/matchmaker.h"
#include "net/net_transport.h"
#include "platform/platform.h"
#include "render/render_grid_d3d.h"
#include "render/render_scene.h"
#include "persist/save.h"
#include "sound/music_sdl.h"
#include "sound/sfx_sdl.h"
#include "render/gl/texture.h"
#include "track/track_load.h"
#include "core/util.h"

#ifndef KELVAX_VERSION
// Used by --version when the build does not define KELVAX_VERSION.
#define KELVAX_VERSION "0.0.0"
#endif

// Ten hours of race ticks: more than any race runs.
#define QUICK_RACE_MAX_TICKS (30 * 60 * 60 * 10)

// Command-line state that ParseCommandLine fills and the Cmd getters read back; zero or an empty
// string means the option was not given.
static int s_cmdFullscreen = 0;
static int s_cmdUnlock = 0;
// Holds the --host address; g_cmdHostIP keeps pointing into it after the parse, and longer
// addresses are cut to 63 characters.
static char s_hostIPArg[64];
// 32 name characters plus the terminator, the --username limit the help states.
static char s_cmdUsername[33];
static int s_cmdPort = 0;
static int s_cmdRaceTrack = 0;
static int s_cmdCharacter = 0;
// All three path buffers have one size, which the --record and --input case relies on when it
// passes sizeof(s_cmdRecordPath) for either buffer.
static char s_cmdRecordPath[4096];
static char s_cmdInputPath[4096];
static long s_cmdMaxTicks = 0;
// Without --mode the quick race is a grand prix with the normal sub-mode.
static int s_cmdRaceType = RACE_GP;
static int s_cmdSubMode = SUBMODE_NORMAL;
static char s_cmdReplayPath[4096];

int CmdFullscreen() {
    return s_cmdFullscreen;
}

int CmdUnlock() {
    return s_cmdUnlock;
}

int CmdPort() {
    return s_cmdPort;
}

const char* CmdUsername() {
    return s_cmdUsername;
}

int CmdRaceTrack() {
    return s_cmdRaceTrack;
}

int CmdCharacter() {
    return s_cmdCharacter;
}

// An empty buffer means no --record, and callers get null rather than an empty string.
const char* CmdRecordPath() {
    return s_cmdRecordPath[0] ? s_cmdRecordPath : nullptr;
}

const char* CmdInputPath() {
    return s_cmdInputPath[0] ? s_cmdInputPath : nullptr;
}

long CmdMaxTicks() {
    return s_cmdMaxTicks;
}

int CmdRaceType() {
    return s_cmdRaceType;
}

int CmdSubMode() {
    return s_cmdSubMode;
}

const char* CmdReplayPath() {
    return s_cmdReplayPath[0] ? s_cmdReplayPath : nullptr;
}

// --mode: grand-prix, time-attack, reverse-time-attack or balloon. 0 for anything else.
static int ParseRaceMode(const char* s) {
    // Each branch sets type and sub-mode together, so a later --mode replaces an earlier one
    // entirely; an unknown name changes neither.
    if (strcmp(s, "grand-prix") == 0) {
        s_cmdRaceType = RACE_GP;
        s_cmdSubMode = SUBMODE_NORMAL;
    } else if (strcmp(s, "time-attack") == 0 || strcmp(s, "reverse-time-attack") == 0) {
        s_cmdRaceType = RACE_TIMEATTACK;
        // Both time-attack names reach this branch, and only reverse-time-attack starts with 'r'.
        s_cmdSubMode = s[0] == 'r' ? SUBMODE_REVERSE : SUBMODE_NORMAL;
    } else if (strcmp(s, "balloon") == 0) {
        // Balloon is a grand-prix race type with the balloon sub-mode, not a race type of its own.
        s_cmdRaceType = RACE_GP;
        s_cmdSubMode = SUBMODE_BALLOON;
    } else {
        return 0;
    }
    return 1;
}

// A whole number in [lo, hi], or -1.
static int ParseSmallNumber(const char* s, int lo, int hi) {
    // Null or empty text is rejected before strtol, which would report 0 with no digits read.
    if (!s || !*s)
        return -1;
    char* end = nullptr;
    long v = strtol(s, &end, 10);
    // Any trailing character rejects the value: "3x" gives -1, and "3" in 1..5 gives 3; strtol
    // still accepts leading spaces and a sign. Callers pass lo of 0 or more, so -1 is never a
    // valid result.
    if (*end || v < lo || v > hi)
        return -1;
    return static_cast<int>(v);
}

// Paths given on the command line mean what they meant where the program was started, not
// in the data directory it moves to. Returns 0 when the path does not fit.
static int KeepPath(const char* path, char* out, size_t size) {
    // An absolute path is copied as it is; an snprintf result at or above size means it was cut
    // short, reported as 0.
    if (path[0] == '/')
        return snprintf(out, size, "%s", path) < static_cast<int>(size);
    // A relative path is joined to the current directory now, because StartUp later changes to the
    // data directory: "run.in" given in /tmp becomes /tmp/run.in.
    char cwd[2048];
    if (!getcwd(cwd, sizeof(cwd)))
        return 0;
    return snprintf(out, size, "%s/%s", cwd, path) < static_cast<int>(size);
}

static void PrintUsage(const char* prog) {
    // CHAR_COUNT - 1 fills the %d in the --character line.
    printf("Usage: %s [options] [DATA_DIR]\n"
           "\n"
           "Starts Kelvax on the game data in DATA_DIR (default: the program's own directory).\n"
           "\n"
           "Options:\n"
           "  --host ADDRESS     join the network game hosted at ADDRESS\n"
           "  --port N           game port for hosting, joining and discovery (default 7847)\n"
           "  --unlock           unlock every character and track\n"
           "  --fullscreen       run in a desktop-sized full-screen window\n"
           "  --username NAME    name shown online when not signed in (32 characters at most)\n"
           "  --race N           start a race on track N (1-5) at once (a grand prix unless\n"
           "                     --mode says otherwise) and leave when it ends; the final\n"
           "                     state goes to standard error\n"
           "  --character C      racer 0's character in that race (0-%d)\n"
           "  --record FILE      write racer 0's input words of that race to FILE\n"
           "  --input FILE       drive racer 0 from the input words in FILE instead of the keys\n"
           "  --max-ticks N      stop that race after N ticks (30 a second)\n"
           "  --mode MODE        that race's kind: grand-prix (the default), time-attack,\n"
           "                     reverse-time-attack or balloon; a time attack races the ghost\n"
           "                     of the track and character and saves a new one when it sets a\n"
           "                     record; balloon sends the five racers after the track's 17\n"
           "                     balloons, and racer 0's fifth ends the race\n"
           "  --weather W        that race's weather: clear, rain or snow (EMERALD and time\n"
           "                     attacks stay clear)\n"
           "  --time T           that race's time of day: sunrise, day, sunset or night\n"
           "  --replay FILE      play a replay log (DEMOS/*.DEM) or demo file (BIN/DEMOS/*.DEM)\n"
           "                     and leave when it ends; the state goes to standard error\n"
           "  --quit-at STAGE[+S] measure start-up: run to STAGE (first-frame, title, menu or\n"
           "                     race; Start is pressed at the title for menu, and race needs\n"
           "                     --race N), stay S seconds, print the time, CPU and peak\n"
           "                     memory on standard error, and quit\n"
           "  --help             show this help and exit\n"
           "  --version          show the version and exit\n",
           prog, CHAR_COUNT - 1);
}

int ParseCommandLine(int argc, char** argv, int* helpOrVersion) {
    enum {
        OPT_HOST = 1,
        OPT_PORT,
        OPT_UNLOCK,
        OPT_FULLSCREEN,
        OPT_USERNAME,
        OPT_HELP,
        OPT_VERSION,
        OPT_RACE,
        OPT_CHARACTER,
        OPT_RECORD,
        OPT_INPUT,
        OPT_MAX_TICKS,
        OPT_MODE,
        OPT_REPLAY,
        OPT_WEATHER,
        OPT_TIME,
        OPT_QUIT_AT
    };
    // With a null flag pointer getopt_long returns each option's enum value, and the empty
    // short-option string accepts long options only.
    static const struct option longOpts[] = {
        {"host", required_argument, nullptr, OPT_HOST},
        {"port", required_argument, nullptr, OPT_PORT},
        {"unlock", no_argument, nullptr, OPT_UNLOCK},
        {"fullscreen", no_argument, nullptr, OPT_FULLSCREEN},
        {"username", required_argument, nullptr, OPT_USERNAME},
        {"help", no_argument, nullptr, OPT_HELP},
        {"version", no_argument, nullptr, OPT_VERSION},
        {"race", required_argument, nullptr, OPT_RACE},
        {"character", required_argument, nullptr, OPT_CHARACTER},
        {"record", required_argument, nullptr, OPT_RECORD},
        {"input", required_argument, nullptr, OPT_INPUT},
        {"max-ticks", required_argument, nullptr, OPT_MAX_TICKS},
        {"mode", required_argument, nullptr, OPT_MODE},
        {"replay", required_argument, nullptr, OPT_REPLAY},
        {"weather", required_argument, nullptr, OPT_WEATHER},
        {"time", required_argument, nullptr, OPT_TIME},
        {"quit-at", required_argument, nullptr, OPT_QUIT_AT},
        {nullptr, 0, nullptr, 0},
    };
    if (helpOrVersion)
        *helpOrVersion = 0;
    optind = 0;   // full re-initialisation, so the parser may run more than once
    // Forced weather, forced time of day and the stage probe are reset on every parse, so only
    // this parse's options apply.
    g_forcedWeather = g_forcedTimeOfDay = -1;
    StageProbeClear();
    int c;
    while ((c = getopt_long(argc, argv, "", longOpts, nullptr)) != -1) {
        switch (c) {
        case OPT_HOST:
            // Copied into static storage, because g_cmdHostIP keeps the pointer after optarg's use
            // ends.
            snprintf(s_hostIPArg, sizeof(s_hostIPArg), "%s", optarg);
            g_cmdHostIP = s_hostIPArg;
            break;
        case OPT_PORT:
            // atoi gives 0 for text that is not a number, which falls outside 1-65535; s_cmdPort
            // keeps the raw value even then, while g_netGamePort does not change.
            s_cmdPort = atoi(optarg);
            // Several peers on one machine need their own ports; other values keep 7847.
            if (s_cmdPort >= 1 && s_cmdPort <= 65535)
                g_netGamePort = s_cmdPort;
            else
                fprintf(stderr, "--port %s is not a port 1-65535; the game port stays %d\n", optarg, g_netGamePort);
            break;
        case OPT_UNLOCK:
            s_cmdUnlock = 1;
            break;
        case OPT_FULLSCREEN:
            s_cmdFullscreen = 1;
            break;
        case OPT_USERNAME:
            snprintf(s_cmdUsername, sizeof(s_cmdUsername), "%s", optarg);
            // The matchmaker receives the copy, already cut to 32 characters.
            MatchmakerSetFallbackUsername(s_cmdUsername);
            break;
        case OPT_HELP:
            // Of --help, --version and an unusable value, the first one given wins because a
            // nonzero code is never overwritten: --help followed by --version prints the usage.
            if (helpOrVersion && !*helpOrVersion)
                *helpOrVersion = 1;
            break;
        case OPT_VERSION:
            if (helpOrVersion && !*helpOrVersion)
                *helpOrVersion = 2;
            break;
        case OPT_RACE:
        case OPT_CHARACTER: {
            // One case serves both options, and race picks the range and the target: --race 6
            // fails the 1-5 range, prints its message and sets code 3, leaving s_cmdRaceTrack
            // unchanged.
            int race = c == OPT_RACE;
            int v = race ? ParseSmallNumber(optarg, 1, 5) : ParseSmallNumber(optarg, 0, CHAR_COUNT - 1);
            if (v < 0) {
                if (race)
                    fprintf(stderr, "--race takes a track number 1-5, not '%s'\n", optarg);
                else
                    fprintf(stderr, "--character takes a character number 0-%d, not '%s'\n", CHAR_COUNT - 1, optarg);
                if (helpOrVersion && !*helpOrVersion)
                    *helpOrVersion = 3;
                break;
            }
            (race ? s_cmdRaceTrack : s_cmdCharacter) = v;
            break;
        }
        case OPT_RECORD:
        case OPT_INPUT: {
            char* out = c == OPT_RECORD ? s_cmdRecordPath : s_cmdInputPath;
            // An empty path or one that does not fit clears the buffer, so its getter returns
            // null.
            if (!*optarg || !KeepPath(optarg, out, sizeof(s_cmdRecordPath))) {
                fprintf(stderr, "%s: unusable path '%s'\n", c == OPT_RECORD ? "--record" : "--input", optarg);
                out[0] = 0;
                if (helpOrVersion && !*helpOrVersion)
                    *helpOrVersion = 3;
            }
            break;
        }
        case OPT_MAX_TICKS: {
            // QUICK_RACE_MAX_TICKS is 30 * 60 * 60 * 10 = 1,080,000 ticks, which fits the int that
            // ParseSmallNumber returns.
            int v = ParseSmallNumber(optarg, 1, QUICK_RACE_MAX_TICKS);
            if (v < 0) {
                fprintf(stderr, "--max-ticks takes a number of ticks 1-%d, not '%s'\n", QUICK_RACE_MAX_TICKS, optarg);
                if (helpOrVersion && !*helpOrVersion)
                    *helpOrVersion = 3;
                break;
            }
            s_cmdMaxTicks = v;
            break;
        }
        case OPT_MODE:
            // An unknown mode keeps the earlier type and sub-mode but sets code 3, so StartUp ends
            // with status 2.
            if (!ParseRaceMode(optarg)) {
                fprintf(stderr, "--mode takes grand-prix, time-attack, reverse-time-attack or balloon, not '%s'\n",
                        optarg);
                if (helpOrVersion && !*helpOrVersion)
                    *helpOrVersion = 3;
            }
            break;
        case OPT_REPLAY:
            if (!*optarg || !KeepPath(optarg, s_cmdReplayPath, sizeof(s_cmdReplayPath))) {
                fprintf(stderr, "--replay: unusable path '%s'\n", optarg);
                s_cmdReplayPath[0] = 0;
                if (helpOrVersion && !*helpOrVersion)
                    *helpOrVersion = 3;
            }
            break;
        case OPT_WEATHER:
        case OPT_TIME: {
            int weather = c == OPT_WEATHER;
            // Both name lookups give a negative value for an unknown name; a known one goes into
            // the forced global, which stays -1 otherwise.
            int v = weather ? WeatherTypeFromName(optarg) : TimeOfDayFromName(optarg);
            if (v < 0) {
                if (weather)
                    fprintf(stderr, "--weather takes clear, rain or snow, not '%s'\n", optarg);
                else
                    fprintf(stderr, "--time takes sunrise, day, sunset or night, not '%s'\n", optarg);
                if (helpOrVersion && !*helpOrVersion)
                    *helpOrVersion = 3;
                break;
            }
            (weather ? g_forcedWeather : g_forcedTimeOfDay) = v;
            break;
        }
        case OPT_QUIT_AT:
            if (!StageProbeParse(optarg)) {
                fprintf(stderr, "--quit-at takes first-frame, title, menu or race, each with an optional +SECONDS (0-600), not '%s'\n", optarg);
                if (helpOrVersion && !*helpOrVersion)
                    *helpOrVersion = 3;
            }
            break;
        default:
            break;   // getopt_long has already reported it; go on
        }
    }
    // optind is the first argument that getopt_long did not take as an option.
    return optind;
}

void StartUpWithoutWindow() {
    // The same table and random-stream order as StartUp, without the window, sound, network and
    // key maps; LoadGameState loads the characters at once instead of leaving them to
    // FinishStartUp.
    InitKelvax_A();
    InitSineTable();
    InitRandomTables();
    ResetRandomStream();
    LoadGameState();
}

void LoadGameState() {
    LoadGameStateForFirstScreen();
    LoadCharacterData();
}

void LoadGameStateForFirstScreen() {
    g_d3dSurfaceMode = 4;
    g_tpageGroupShift = 1;
    g_prevNumViewports = 1;
    g_superPexoSeed = 0;

    // The front-end cursors, ranking pages and saved network choices all start at zero, and the
    // demo mode starts at none.
    memset(g_lsPackedCursor, 0, sizeof(g_lsPackedCursor));
    g_rankCursorPersist = 0;
    g_rankPagePersist = 0;
    g_netSavedModeIdx = 0;
    g_netSavedTrackIdx = 0;
    g_netSavedCharId = 0;
    g_netSavedButtonByte = 0;

    g_demoMode = DEMO_NONE;
    g_nextScreenId = 3;
    // Players 0-3 start on characters 0-3, so no two share one; the replay characters likewise
    // start as 0-4.
    for (int i = 0; i < 4; i++) {
        g_charSelectIndex[i] = i;
        g_charSelection[i] = i;
    }
    g_trackId = TRACK_BALMIR_ISLAND;
    for (int i = 0; i < 5; i++)
        g_replayCharIds[i] = i;
    ResetDemoCycle();
    g_ghostDataExists = 0;
    g_raceType = RACE_GP;
    g_raceSubMode = SUBMODE_NORMAL;
    g_weatherType = WEATHER_CLEAR;

    BuildGridUVTable();
    g_raceSpeedMult = 30;
    InitDefaultTimeTables();
    g_clipFar = 1023;
    g_clipNear = 255;
    g_maxPolyCount = 10240;
    g_qualityLevel = 4;
    InitUVLUT();
    LoadAllGhostTimes();

    // Reset again after the tables and ghost times, so the stream starts from the same point
    // whatever the calls above used of it.
    ResetRandomStream();

    InitTrackStorage();
    g_tpageCharacters = 2;
    g_tpageCharBase = 2;
}

void LoadCharacterData() {
    LoadCharacterModels();
    LoadCharacterAnimations();
    InitAnimData();
    LoadCharacterGouraudTables();
    TintCharacterGouraudTables(0, 0, 0);
    FillVertexColorsByDepth(255, 0, 0, 0, 0, 255);
    // The two player pages go into slots 0 and 1 from paths relative to the data directory that
    // StartUp moved into.
    LoadTPageRGB(0, "./GENERAL/PLAYER00.RAW");
    LoadTPageRGB(1, "./GENERAL/PLAYER01.RAW");
}

// Starts at 1, so FinishStartUp does nothing after StartUpWithoutWindow, which has loaded
// everything already; only StartUp sets it to 0 once it has left the characters and effects for
// later.
static int s_startUpFinished = 1;

void FinishStartUp() {
    if (s_startUpFinished)
        return;
    // Set before the loading, so any later call returns at once.
    s_startUpFinished = 1;
    LoadCharacterData();
    LoadSoundEffects();
}

// atexit takes no result; a failed save has already been logged and reported.
static void SaveSettingsAtExit() {
    SaveGameSettings();
}

void LoadSettingsAtStartUp() {
    InitInputMappings();
    // The input mappings are set up before the settings file is read over them, and the music
    // volume then comes from the loaded options.
    LoadGameSettings();
    g_doubleWidthFlag = 0;
    Music_SetVolume(g_optMusicVolume);
}

// A new player who starts the game without a data set learns where it looked and how to
// make one.
static void PrintDataSetHint(const char* where) {
    fprintf(stderr,
            "Looked for GENERAL/KELVAX.BIT in: %s\n"
            "Make a data set with \"kelvax-datagen DIR\" and start \"kelvax DIR\", or run "
            "./play.sh from the source tree, which does both.\n",
            where);
}

int StartUp(int argc, char* argv[], int* exitStatus) {
    *exitStatus = 0;
    // A file-size limit must make a save fail, not kill the game.
    signal(SIGXFSZ, SIG_IGN);
    int helpOrVersion = 0;
    int dirIndex = ParseCommandLine(argc, argv, &helpOrVersion);
    // Help and version end with status 0 and an unusable option value with status 2, all before
    // the data directory is touched.
    if (helpOrVersion == 1) {
        PrintUsage(argc > 0 ? argv[0] : "kelvax");
        *exitStatus = 0;
        return 0;
    }
    if (helpOrVersion == 3) {
        *exitStatus = 2;
        return 0;
    }
    if (helpOrVersion == 2) {
        printf("kelvax %s\n", KELVAX_VERSION);
        *exitStatus = 0;
        return 0;
    }

    const char* dataDir = nullptr;
    // A non-option argument names the data directory; otherwise the platform's base path, or the
    // current directory when the platform gives none.
    if (dirIndex < argc)
        dataDir = argv[dirIndex];
    else
        dataDir = platform_base_path();
    if (!dataDir)
        dataDir = ".";

    // Every later file access uses paths relative to this directory, which is why KeepPath made
    // the command-line paths absolute during parsing.
    if (chdir(dataDir) != 0) {
        fprintf(stderr, "Cannot chdir to data directory: %s\n", dataDir);
        PrintDataSetHint(dataDir);
        *exitStatus = 1;
        return 0;
    }
    // The probe file is only opened and closed: its presence is what marks a data set.
    FILE* probe = fopen("./GENERAL/KELVAX.BIT", "rb");
    if (!probe) {
        fprintf(stderr, "Game data not found here. Place the binary in the data folder, or pass "
                        "the data path as an argument, and try again.\n");
        char here[4096];
        PrintDataSetHint(getcwd(here, sizeof(here)) ? here : dataDir);
        *exitStatus = 1;
        return 0;
    }
    fclose(probe);

    // Registered only after the data directory is confirmed, so the start-ups that fail before
    // this point end without writing settings; from here on they are saved on exit or on return
    // from main.
    atexit(SaveSettingsAtExit);
    LoadSettingsAtStartUp();
    CheckSaveDirectory();

    // A 640x480 window, desktop-sized and full screen with --fullscreen; the stage probe starts
    // its timing only once the window is open.
    if (platform_init(640, 480, s_cmdFullscreen, "Kelvax") != 0) {
        *exitStatus = 1;
        return 0;
    }
    StageProbeStart();
    if (net_transport_init() != 0) {
        fprintf(stderr, "net_transport_init failed\n");
        *exitStatus = 1;
        return 0;
    }
    g_diDeviceReady = 1;
    InitSoundChannels();
    InitKelvax_A();
    LoadKeyMappings();
    InitSineTable();
    InitRandomTables();
    ResetRandomStream();
    InitPadTypes();

    // Software rendering at 640x480, 16 bits per pixel and a stride of 640, set before
    // SetScreenDimensions and ApplyViewportGeometry run.
    g_renderMode = RENDER_SOFT;
    g_screenWidth = 640;
    g_screenHeight = 480;
    g_screenHeightBase = 480;
    g_bitsPerPixel = 16;
    g_surfaceStride = 640;

    // The characters and the effects wait until the first logo has been shown
    // (FinishStartUp): that screen needs neither.
    LoadGameStateForFirstScreen();
    // Cleared only here, so FinishStartUp does its loading in the windowed game and never after
    // StartUpWithoutWindow.
    s_startUpFinished = 0;

    SetScreenDimensions();
    InitCDPlayer();
    // Opening the audio device reset the mixer's music volume.
    Music_SetVolume(g_optMusicVolume);
    ApplyViewportGeometry();

    return 1;
}
