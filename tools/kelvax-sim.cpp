// kelvax-sim: loads a data set and a track without a window, optionally runs race ticks with
// no input, and prints the level's counts and the racers' state in a stable line format.
//
//   kelvax-sim DATA_DIR --track N [--ticks N] [--png FILE [--viewports 1-4]]
//   kelvax-sim DATA_DIR --track N [--mode MODE] [--max-ticks N] [--input FILE | --autopilot]
//              [--record FILE] [--character C]
//   kelvax-sim DATA_DIR --replay FILE
//
// Output:
//   level <N> objects <n> scenery <n> polygons <n> vertices <n> rings <n> surfaces <n> walls <n> waypoints <n>
//   racer <i> pos <x> <y> <z> lap <n> place <p> grounded <0|1>     (with --ticks, one per racer)
//   state <fnv1a-64 of the five racer records> ticks <n>            (with --ticks)
// A race (the default, or --max-ticks alone) runs a grand prix until every racer has run three
// laps or --max-ticks (default 18000) ticks have passed; racer lines then end in
// " laps <t1> <t2> <t3>" (60ths of a second) and the state line in " finished <k>".
// --input FILE drives racer 0 as a human from one little-endian 16-bit input word per tick
// (zero once the file runs out); --autopilot has the computer driver give racer 0 its words;
// without either racer 0 is a computer racer in a grand prix. --record FILE writes the words
// racer 0 used, one per tick, in the --input form. With racer 0 driven, the race ends where
// the game would end it, and the tick that decides the race prints
//   finish <hash> ticks <n> code <c>
// --mode time-attack (or reverse-time-attack) runs a time attack: the ghost file of the track
// and character is loaded (the ghost is racer 1) and a record run writes a new one, reported
// as "ghost saved <path>"; grand-prix races write the replay log of the track as the game does.
// --replay FILE plays a replay log or demo file (a title demo of the data set plays as the
// title sequence plays it) and prints the racer lines and the state line when its recording
// has been played.
// With --png the race frame of the last tick is written as a 640 x 480 PNG (--viewports sets the
// number of split-screen views in that picture).
// Exit status 0 on success, 1 on a missing or broken data directory, an unwritable picture or
// record, or a replay that cannot be played, 2 on bad usage.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/autopilot.h"
#include "persist/ghost.h"
#include "shell/game_loop.h"
#include "shell/ghost_flow.h"
#include "shell/init.h"
#include "input/input.h"
#include "input/input_words.h"
#include "core/kelvax_globals.h"
#include "render/fade_overlay.h"
#include "shell/main_flow.h"
#include "core/player_struct.h"
#include "shell/quick_race.h"
#include "race/race_setup.h"
#include "race/race_timing.h"
#include "race/race_update.h"
#include "render/render_scene.h"
#include "level/track_init.h"
#include "track/track_load.h"
#include "core/util.h"

namespace {

#define SIM_MAX_TICKS 1000000
#define SIM_DEFAULT_RACE_TICKS 18000

struct SimOptions {
    const char* dataDir = nullptr;
    int track = 0;
    long ticks = -1;        // -1: a whole race
    long maxTicks = -1;     // race mode: tick limit
    int loadOnly = 0;       // load the level, print its counts and stop
    int character = -1;     // racer 0's character, -1: the default line-up
    int viewports = 1;
    const char* pngPath = nullptr;
    const char* inputPath = nullptr;
    const char* recordPath = nullptr;
    const char* replayPath = nullptr;
    int autopilot = 0;      // the computer driver gives racer 0 its words
    int raceType = RACE_GP;
    int subMode = SUBMODE_NORMAL;
    int help = 0;
};

void Usage(FILE* f) {
    fprintf(f,
            "usage: kelvax-sim DATA_DIR --track N [--character C] [--input FILE | --autopilot]\n"
            "                  [--record FILE] [--mode MODE] [--max-ticks N]\n"
            "                  [--ticks N] [--load-only] [--png FILE] [--viewports N]\n"
            "       kelvax-sim DATA_DIR --replay FILE\n"
            "Runs a grand prix race on track N (1-5) of the data set without a window: five\n"
            "computer racers until all have run three laps or --max-ticks (default %d) have\n"
            "passed; prints the level's counts, each racer's state and lap times and a hash of\n"
            "the racer records. --input drives racer 0 from little-endian 16-bit input words,\n"
            "one per tick, and --autopilot has the computer driver give racer 0 its words; the\n"
            "race then ends where the game would end it, and the tick that decides it prints\n"
            "'finish <hash> ticks <n> code <c>'. --record writes racer 0's words to FILE in the\n"
            "--input form. --mode grand-prix (the default), time-attack or reverse-time-attack:\n"
            "a time attack loads the ghost of the track and character from the data directory\n"
            "(the ghost is racer 1) and a record run writes a new ghost ('ghost saved <path>');\n"
            "a grand prix with racer 0 driven writes the track's replay log as the game does.\n"
            "--replay plays a replay log or demo file and prints the racers and the state when\n"
            "its recording has been played (the data set's title demos play as the title\n"
            "sequence plays them). --ticks runs N ticks with racer 0 idle (or driven by --input)\n"
            "instead; --load-only only loads the level and prints its counts. --png writes the\n"
            "race frame of the last tick as a PNG, with --viewports 1-4 player views.\n",
            SIM_DEFAULT_RACE_TICKS);
}

int ParseLong(const char* s, long lo, long hi, long* out) {
    if (!s || !*s)
        return 0;
    errno = 0;
    char* end = nullptr;
    long v = strtol(s, &end, 10);
    if (errno || *end || v < lo || v > hi)
        return 0;
    *out = v;
    return 1;
}

enum OptKind {
    OPT_TRACK,
    OPT_TICKS,
    OPT_MAX_TICKS,
    OPT_CHARACTER,
    OPT_VIEWPORTS,
    OPT_INPUT,
    OPT_RECORD,
    OPT_REPLAY,
    OPT_AUTOPILOT,
    OPT_MODE,
    OPT_PNG,
    OPT_RACE,
    OPT_LOAD_ONLY,
    OPT_HELP
};

struct OptDef {
    const char* name;
    OptKind kind;
    int takesValue;
};

const OptDef s_options[] = {
    {"--track", OPT_TRACK, 1},         {"--ticks", OPT_TICKS, 1},   {"--max-ticks", OPT_MAX_TICKS, 1},
    {"--character", OPT_CHARACTER, 1}, {"--viewports", OPT_VIEWPORTS, 1}, {"--input", OPT_INPUT, 1},
    {"--png", OPT_PNG, 1},             {"--help", OPT_HELP, 0},     {"-h", OPT_HELP, 0},
    {"--race", OPT_RACE, 0},           {"--load-only", OPT_LOAD_ONLY, 0},
    {"--record", OPT_RECORD, 1},       {"--replay", OPT_REPLAY, 1}, {"--autopilot", OPT_AUTOPILOT, 0},
    {"--mode", OPT_MODE, 1},
};

// Options may stand before or after the data directory, as "--opt value" or "--opt=value".
// Returns 1 when the command line is usable.
int ParseArgs(int argc, char** argv, SimOptions* o) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (a[0] != '-' || !a[1]) {
            if (o->dataDir) {
                fprintf(stderr, "kelvax-sim: more than one data directory given (%s)\n", a);
                return 0;
            }
            o->dataDir = a;
            continue;
        }
        const OptDef* def = nullptr;
        const char* value = nullptr;
        for (const OptDef& d : s_options) {
            size_t n = strlen(d.name);
            if (strncmp(a, d.name, n) == 0 && (a[n] == 0 || (a[n] == '=' && d.takesValue))) {
                def = &d;
                if (a[n] == '=')
                    value = a + n + 1;
                break;
            }
        }
        if (!def) {
            fprintf(stderr, "kelvax-sim: unknown option %s\n", a);
            return 0;
        }
        if (def->takesValue && !value) {
            if (i + 1 >= argc) {
                fprintf(stderr, "kelvax-sim: %s needs a value\n", def->name);
                return 0;
            }
            value = argv[++i];
        }
        long v = 0;
        switch (def->kind) {
        case OPT_TRACK:
            if (!ParseLong(value, 1, 5, &v)) {
                fprintf(stderr, "kelvax-sim: --track takes a track number 1-5, not '%s'\n", value);
                return 0;
            }
            o->track = static_cast<int>(v);
            break;
        case OPT_TICKS:
        case OPT_MAX_TICKS:
            if (!ParseLong(value, 0, SIM_MAX_TICKS, &v)) {
                fprintf(stderr, "kelvax-sim: %s takes a count 0-%d, not '%s'\n", def->name, SIM_MAX_TICKS, value);
                return 0;
            }
            (def->kind == OPT_TICKS ? o->ticks : o->maxTicks) = v;
            break;
        case OPT_CHARACTER:
            if (!ParseLong(value, 0, CHAR_COUNT - 1, &v)) {
                fprintf(stderr, "kelvax-sim: --character takes a character number 0-%d, not '%s'\n",
                        CHAR_COUNT - 1, value);
                return 0;
            }
            o->character = static_cast<int>(v);
            break;
        case OPT_VIEWPORTS:
            if (!ParseLong(value, 1, 4, &v)) {
                fprintf(stderr, "kelvax-sim: --viewports takes 1-4, not '%s'\n", value);
                return 0;
            }
            o->viewports = static_cast<int>(v);
            break;
        case OPT_INPUT:
            o->inputPath = value;
            break;
        case OPT_RECORD:
            o->recordPath = value;
            break;
        case OPT_REPLAY:
            o->replayPath = value;
            break;
        case OPT_AUTOPILOT:
            o->autopilot = 1;
            break;
        case OPT_MODE:
            if (strcmp(value, "grand-prix") == 0) {
                o->raceType = RACE_GP;
                o->subMode = SUBMODE_NORMAL;
            } else if (strcmp(value, "time-attack") == 0 || strcmp(value, "reverse-time-attack") == 0) {
                o->raceType = RACE_TIMEATTACK;
                o->subMode = value[0] == 'r' ? SUBMODE_REVERSE : SUBMODE_NORMAL;
            } else {
                fprintf(stderr, "kelvax-sim: --mode takes grand-prix, time-attack or reverse-time-attack, not '%s'\n",
                        value);
                return 0;
            }
            break;
        case OPT_PNG:
            o->pngPath = value;
            break;
        case OPT_RACE:
            break;   // a whole race is what runs without --ticks; kept for old command lines
        case OPT_LOAD_ONLY:
            o->loadOnly = 1;
            break;
        case OPT_HELP:
            o->help = 1;
            break;
        }
    }
    return 1;
}

// Options parsed for a stable command line whose work is not built yet.
void NoteUnsupported(const SimOptions& o) {
    if (o.viewports != 1 && !o.pngPath)
        fprintf(stderr, "kelvax-sim: note: --viewports only shapes the --png picture; ignored\n");
    if (o.loadOnly && (o.ticks >= 0 || o.maxTicks >= 0 || o.inputPath))
        fprintf(stderr, "kelvax-sim: note: --load-only runs no ticks; --ticks, --max-ticks and --input ignored\n");
    if (o.maxTicks >= 0 && o.ticks >= 0)
        fprintf(stderr, "kelvax-sim: note: --max-ticks applies to a race; --ticks runs a fixed count\n");
}

int FileReadable(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

int RaceMode(const SimOptions& o) {
    return o.ticks < 0 && !o.loadOnly;
}

// Racer 0 is at the controls: driven from a file or by the autopilot, or the human of a time
// attack. Otherwise, in a race, racer 0 is a computer racer.
int RacerZeroDriven(const SimOptions& o) {
    return o.inputPath || o.autopilot || o.raceType == RACE_TIMEATTACK;
}

// A one-human race with racer 0 and the field on the grid; a grand prix with no one at the
// controls has racer 0 drive like the others.
void SetUpRace(const SimOptions& o) {
    int character = o.character >= 0 ? o.character : 0;
    if (o.raceType == RACE_TIMEATTACK)
        TimeAttackAssign(o.track, character, o.subMode);
    else
        QuickRaceAssign(o.track, character, RaceMode(o) && !RacerZeroDriven(o));
    g_weatherType = WEATHER_CLEAR;
    g_timeOfDay = TOD_DAY;
}

// Racer 0's word of each tick, from the --input file or the autopilot.
InputWordFile s_input = {nullptr, 0};
int s_autopilot = 0;
long s_tick = 0;

uint16_t SimRacer0Word(uint16_t) {
    if (s_autopilot)
        return AutopilotWord(&g_playerBase[0]);
    return InputFileWord(&s_input, s_tick);
}

// A path given on the command line, made absolute before the runner enters the data directory.
int KeepPath(const char** path, char* buf, size_t size) {
    if (!*path || (*path)[0] == '/')
        return 1;
    char cwd[2048];
    if (!getcwd(cwd, sizeof(cwd)) || snprintf(buf, size, "%s/%s", cwd, *path) >= static_cast<int>(size)) {
        fprintf(stderr, "kelvax-sim: the path %s is too long\n", *path);
        return 0;
    }
    *path = buf;
    return 1;
}

int RouteWaypoints() {
    int total = 0;
    for (int s = 0; s < AI_SEGMENT_COUNT; s++) {
        int firstWp = 0;
        total += AiSegmentWaypoints(s, &firstWp);
    }
    return total;
}

void PrintLevel(int track) {
    printf("level %d objects %d scenery %d polygons %d vertices %d rings %d surfaces %d walls %d waypoints %d\n",
           track, g_objectCount, g_sceneryCount, g_trackPolygonCount, g_trackVertexCount, g_ringCount,
           g_terSurfaceCount, g_terCollisionMeshCount, RouteWaypoints());
}

}   // namespace

int main(int argc, char** argv) {
    SimOptions o;
    if (!ParseArgs(argc, argv, &o)) {
        Usage(stderr);
        return 2;
    }
    if (o.help) {
        Usage(stdout);
        return 0;
    }
    if (!o.dataDir || (!o.track && !o.replayPath)) {
        fprintf(stderr, "kelvax-sim: %s\n", !o.dataDir ? "no data directory given" : "no --track given");
        Usage(stderr);
        return 2;
    }
    const char* clash = nullptr;
    if (o.replayPath && (o.inputPath || o.autopilot || o.recordPath || o.raceType != RACE_GP || o.track))
        clash = "--replay takes its race from the file; it goes with no --track, --mode, --input, --autopilot or --record";
    else if (o.inputPath && o.autopilot)
        clash = "--input and --autopilot both drive racer 0; give one";
    else if (o.recordPath && !RacerZeroDriven(o))
        clash = "--record writes racer 0's words; it needs --input, --autopilot or a time attack";
    else if (o.replayPath && !RaceMode(o))
        clash = "--replay plays a whole recording; it goes with no --ticks or --load-only";
    if (clash) {
        fprintf(stderr, "kelvax-sim: %s\n", clash);
        return 2;
    }
    NoteUnsupported(o);
    // Paths are taken relative to where the program was started, not the data directory.
    static char pngAbs[4096], replayAbs[4096];
    if (!KeepPath(&o.pngPath, pngAbs, sizeof(pngAbs)) || !KeepPath(&o.replayPath, replayAbs, sizeof(replayAbs)))
        return 2;

    // Input words are read before entering the data directory, so a relative path means what
    // the caller meant.
    long limit = RaceMode(o) ? (o.maxTicks >= 0 ? o.maxTicks : SIM_DEFAULT_RACE_TICKS) : (o.ticks > 0 ? o.ticks : 0);
    if (o.inputPath && !LoadInputWordFile(o.inputPath, limit, &s_input)) {
        fprintf(stderr, "kelvax-sim: cannot read input words from %s: %s\n", o.inputPath,
                errno ? strerror(errno) : "read error");
        free(s_input.words);
        return 1;
    }
    FILE* record = nullptr;
    if (o.recordPath && !(record = fopen(o.recordPath, "wb"))) {
        fprintf(stderr, "kelvax-sim: cannot write input words to %s: %s\n", o.recordPath, strerror(errno));
        return 1;
    }

    if (chdir(o.dataDir) != 0) {
        fprintf(stderr, "kelvax-sim: cannot enter data directory %s: %s\n", o.dataDir, strerror(errno));
        return 1;
    }
    if (!FileReadable("./GENERAL/KELVAX.BIT")) {
        fprintf(stderr, "kelvax-sim: %s is not a Kelvax data directory (./GENERAL/KELVAX.BIT missing)\n",
                o.dataDir);
        return 1;
    }

    StartUpWithoutWindow();
    if (o.replayPath) {
        if (!ReplaySetup(o.replayPath, IsTitleDemoFile(o.replayPath))) {
            fprintf(stderr, "kelvax-sim: %s cannot be played\n", o.replayPath);
            return 1;
        }
        o.track = g_trackId;
    }
    const char* trackFile = s_trackBinPaths[o.track];
    if (!FileReadable(trackFile)) {
        fprintf(stderr, "kelvax-sim: track %d cannot be loaded: %s missing or unreadable\n", o.track, trackFile);
        return 1;
    }
    if (!o.replayPath)
        SetUpRace(o);
    if (g_ghostDataExists && g_raceType == RACE_TIMEATTACK) {
        char ghost[256];
        BuildGhostPath(ghost, sizeof(ghost), GHOST_BASE_DIR, g_playerBase[0].charId);
        printf("ghost loaded %s words %d\n", ghost, g_ghostTotalFrames);
    }
    int race = RaceMode(o);
    AutopilotReset();
    if (o.loadOnly && !o.pngPath)
        InitLevel();
    else
        RaceSetup();
    if (g_totalObjects <= 0) {
        fprintf(stderr, "kelvax-sim: track %d is broken: %s holds no objects\n", o.track, trackFile);
        return 1;
    }
    PrintLevel(o.track);
    if (o.loadOnly && !o.pngPath)
        return 0;

    RaceStart();
    // A race with racer 0 at the controls ends where the game's race loop ends it (the fade
    // after the finish runs as in the game), so a race recorded in the game re-runs here to
    // the same tick. A replay stops when its recording has been played.
    int driven = (race && RacerZeroDriven(o)) || o.replayPath;
    s_autopilot = o.autopilot;
    if (!o.replayPath && (o.inputPath || o.autopilot))
        g_racer0WordHook = SimRacer0Word;
    g_raceTickLimit = driven ? limit : 0;
    long ticks = 0;
    int finished = 0;
    int decided = 0;
    int recordOk = 1;
    for (;;) {
        if (driven) {
            if (!RaceLoopCondition())
                break;
            if (g_fadeState != FADE_NONE)
                UpdateFade();
        } else if (race) {
            if (QuickRaceFinishedRacers() == PLAYER_RACE_SLOTS || ticks >= limit)
                break;
        } else if (ticks >= limit) {
            break;
        }
        s_tick = ticks;
        UpdatePerPlayerInput();
        if (record) {
            unsigned char b[2] = {static_cast<unsigned char>(g_perPlayerInput[0] & 0xFF),
                                  static_cast<unsigned char>(g_perPlayerInput[0] >> 8)};
            recordOk &= fwrite(b, 1, 2, record) == 2;
        }
        RunRaceTick(g_perPlayerInput, 0);
        ticks++;
        if (driven && !decided && g_raceFinished) {
            decided = 1;
            printf("finish %016llx ticks %ld code %d\n", static_cast<unsigned long long>(RaceStateHash()), ticks,
                   g_raceFinished);
        }
        if (o.replayPath && ReplayPlaybackOver())
            break;
    }
    g_racer0WordHook = nullptr;
    free(s_input.words);
    finished = QuickRaceFinishedRacers();
    if (record && (fclose(record) != 0 || !recordOk)) {
        fprintf(stderr, "kelvax-sim: writing input words to %s failed\n", o.recordPath);
        return 1;
    }
    int status = 0;
    if (race && !o.replayPath && g_raceType == RACE_TIMEATTACK) {
        int stored = TimeAttackStoreRecord();
        char ghost[256];
        BuildGhostPath(ghost, sizeof(ghost), GHOST_BASE_DIR, g_playerBase[0].charId);
        if (stored == 1) {
            printf("ghost saved %s\n", ghost);
        } else if (stored == 2) {
            fprintf(stderr, "kelvax-sim: the record's ghost %s could not be written\n", ghost);
            status = 1;
        }
    }
    if (o.replayPath)
        ReplayFinish();
    // The picture is the scene itself, without the iris of a fade still running.
    int fadeLevel = g_fadeLevel;
    g_fadeLevel = 0;
    int pictureOk = !o.pngPath || RenderRaceFramePNG(o.pngPath, o.viewports);
    g_fadeLevel = fadeLevel;
    if (!pictureOk) {
        fprintf(stderr, "kelvax-sim: could not write the race frame to %s\n", o.pngPath);
        return 1;
    }
    if (o.loadOnly)
        return 0;
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        const Player* p = &g_playerBase[i];
        printf("racer %d pos %d %d %d lap %d place %d grounded %d", i, p->posX, p->posY, p->posZ, p->lapsCompleted,
               p->racePosition, p->groundedFlag != 0 ? 1 : 0);
        if (race)
            printf(" laps %d %d %d", LapTimeValue(p->lap1Time), LapTimeValue(p->lap2Time),
                   LapTimeValue(p->lap3Time));
        printf("\n");
    }
    printf("state %016llx ticks %ld", static_cast<unsigned long long>(RaceStateHash()), ticks);
    if (race)
        printf(" finished %d", finished);
    printf("\n");
    return status;
}
