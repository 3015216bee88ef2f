// kelvax-sim: loads a data set and a track without a window, optionally runs race ticks with
// no input, and prints the level's counts and the racers' state in a stable line format.
//
//   kelvax-sim DATA_DIR --track N [--ticks N] [--png FILE [--viewports 1-4]]
//   kelvax-sim DATA_DIR --track N --race [--max-ticks N] [--input FILE] [--character C]
//              [--mode M] [--seed S]
//   kelvax-sim DATA_DIR --soak N [--seed S]
//
// Output:
//   level <N> objects <n> scenery <n> polygons <n> vertices <n> rings <n> surfaces <n> walls <n> waypoints <n>
//   racer <i> pos <x> <y> <z> lap <n> place <p> grounded <0|1>     (with --ticks, one per racer)
//   state <fnv1a-64 of the five racer records> ticks <n>            (with --ticks)
// --race (or --max-ticks alone) runs a grand prix until every racer has run three laps or
// --max-ticks (default 18000) ticks have passed; racer lines then end in
// " laps <t1> <t2> <t3>" (60ths of a second) and the state line in " finished <k>".
// --input FILE drives racer 0 as a human from one little-endian 16-bit input word per tick
// (zero once the file runs out); without it racer 0 is a computer racer in a race.
// --mode picks the race: gp (the default), championship, timeattack, reverse (a reversed time
// attack), versus (two humans). --seed S starts the game's random generator from S and, with
// no --input, drives the humans with input words made from S.
// --soak N runs N races back to back in one process: race k on track 1 + k % 5, mode
// (k / 5) % 5, character (7k + k / 25) % 10, seed S + k (S: --seed, default 1), each as a
// single run with those options would run it. One line per race:
//   soak <k> track <t> mode <m> character <c> seed <s> state <hash> ticks <n> finished <f> rss <KB>
// With --png the race frame of the last tick is written as a 640 x 480 PNG (--viewports sets the
// number of split-screen views in that picture).
// Exit status 0 on success, 1 on a missing or broken data directory or an unwritable picture,
// 2 on bad usage.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/game_loop.h"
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
#include "persist/save.h"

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
    int mode = 0;           // index into s_modes
    long seed = -1;         // -1: the generator as start-up leaves it, no generated input
    long soak = 0;          // races of a soak run
    int help = 0;
};

// The race kinds --mode names.
struct SimMode {
    const char* name;
    int raceType, subMode, racers, humans;
};
const SimMode s_modes[] = {
    {"gp", RACE_GP, SUBMODE_NORMAL, PLAYER_RACE_SLOTS, 1},
    {"championship", RACE_CHAMPIONSHIP, SUBMODE_NORMAL, PLAYER_RACE_SLOTS, 1},
    {"timeattack", RACE_TIMEATTACK, SUBMODE_NORMAL, 2, 1},
    {"reverse", RACE_TIMEATTACK, SUBMODE_REVERSE, 2, 1},
    {"versus", RACE_MULTIPLAYER, SUBMODE_NORMAL, 2, 2},
};
const int s_modeCount = static_cast<int>(sizeof(s_modes) / sizeof(s_modes[0]));

void Usage(FILE* f) {
    fprintf(f,
            "usage: kelvax-sim DATA_DIR --track N [--character C] [--input FILE] [--max-ticks N]\n"
            "                  [--mode M] [--seed S] [--ticks N] [--load-only] [--png FILE] [--viewports N]\n"
            "       kelvax-sim DATA_DIR --soak N [--seed S]\n"
            "Runs a grand prix race on track N (1-5) of the data set without a window: five\n"
            "computer racers until all have run three laps or --max-ticks (default %d) have\n"
            "passed; prints the level's counts, each racer's state and lap times and a hash of\n"
            "the racer records. --input drives racer 0 from little-endian 16-bit input words,\n"
            "one per tick, and the race then ends where the game would end it. --ticks runs N\n"
            "ticks with racer 0 idle (or driven by --input) instead; --load-only only loads\n"
            "the level and prints its counts. --png writes the race frame of the last tick as\n"
            "a PNG, with --viewports 1-4 player views. --mode is gp, championship, timeattack,\n"
            "reverse or versus; --seed S seeds the game and, without --input, makes the humans'\n"
            "input from S. --soak N runs N races of every track, mode and character in one\n"
            "process, one line each with its state hash and resident memory.\n",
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
    OPT_MODE,
    OPT_SEED,
    OPT_SOAK,
    OPT_TRACK,
    OPT_TICKS,
    OPT_MAX_TICKS,
    OPT_CHARACTER,
    OPT_VIEWPORTS,
    OPT_INPUT,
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
    {"--mode", OPT_MODE, 1},           {"--seed", OPT_SEED, 1},     {"--soak", OPT_SOAK, 1},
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
        case OPT_MODE: {
            int found = -1;
            for (int m = 0; m < s_modeCount; m++)
                if (strcmp(value, s_modes[m].name) == 0)
                    found = m;
            if (found < 0) {
                fprintf(stderr, "kelvax-sim: --mode takes gp, championship, timeattack, reverse or versus, not '%s'\n",
                        value);
                return 0;
            }
            o->mode = found;
            break;
        }
        case OPT_SEED:
            if (!ParseLong(value, 0, 0x7FFFFFFF, &v)) {
                fprintf(stderr, "kelvax-sim: --seed takes a number 0-2147483647, not '%s'\n", value);
                return 0;
            }
            o->seed = v;
            break;
        case OPT_SOAK:
            if (!ParseLong(value, 1, 100000, &v)) {
                fprintf(stderr, "kelvax-sim: --soak takes a number of races 1-100000, not '%s'\n", value);
                return 0;
            }
            o->soak = v;
            break;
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

// Humans drive when input words come from a file or a seed.
int HumansDrive(const SimOptions& o) {
    return o.inputPath || o.seed >= 0;
}

// A one-human grand prix race with the five racers on the grid. A race with no --input has
// no one at the keyboard: racer 0 drives like the others.
void SetUpRace(const SimOptions& o) {
    const SimMode& m = s_modes[o.mode];
    QuickRaceAssign(o.track, o.character >= 0 ? o.character : 0, RaceMode(o) && !HumansDrive(o));
    g_weatherType = WEATHER_CLEAR;
    g_timeOfDay = TOD_DAY;
    if (o.mode == 0)
        return;
    g_raceType = m.raceType;
    g_raceSubMode = m.subMode;
    g_numPlayers = m.racers;
    if (HumansDrive(o)) {
        g_numHumans = m.humans;
        g_numViewports = m.humans;
    }
}

// Input words made from a seed: accelerating most of the time, steering in runs, now and
// then a lean, the spin dash or the ability. Racer r of a seed drives differently from racer 0.
uint16_t SeededWord(long seed, int racer, long tick) {
    uint32_t run = static_cast<uint32_t>(tick / 24);
    uint32_t h = static_cast<uint32_t>(seed) * 2654435761u ^ (run + 1) * 40503u ^ static_cast<uint32_t>(racer) * 97u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    uint16_t w = (h & 7) ? 0x1000 : 0;   // INPUT_ACCEL_B
    static const uint16_t kSteer[4] = {0, 0x4000, 0x8000, 0};
    w |= kSteer[(h >> 3) & 3];
    if (((h >> 5) & 15) == 0)
        w |= 0x0008;   // lean
    if (((h >> 9) & 31) == 0)
        w |= 0x2000;   // spin dash
    if (((h >> 14) & 31) == 0 && tick % 24 < 2)
        w |= 0x0200;   // jump
    return w;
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

// A race from the level set-up to its end, as the options ask. 0 when the track holds no
// objects. The human racers' words come from the file, else from the seed.
int RunRace(const SimOptions& o, const InputWordFile& input, long limit, long* ticksOut) {
    SetUpRace(o);
    if (o.seed >= 0)
        Srand(static_cast<unsigned>(o.seed));
    int race = RaceMode(o);
    if (o.loadOnly && !o.pngPath)
        InitLevel();
    else
        RaceSetup();
    if (g_totalObjects <= 0)
        return 0;
    if (o.soak == 0)
        PrintLevel(o.track);
    if (o.loadOnly && !o.pngPath)
        return 1;

    RaceStart();
    // A race with racer 0 at the controls ends where the game's race loop ends it (the fade
    // after the finish runs as in the game), so a race recorded in the game re-runs here to
    // the same tick.
    int human = race && HumansDrive(o);
    g_raceTickLimit = human ? limit : 0;
    long ticks = 0;
    for (;;) {
        if (human) {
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
        uint16_t words[4] = {InputFileWord(&input, ticks), 0, 0, 0};
        if (!o.inputPath && o.seed >= 0)
            for (int h = 0; h < g_numHumans && h < 4; h++)
                words[h] = SeededWord(o.seed, h, ticks);
        RunRaceTick(words, 0);
        ticks++;
    }
    *ticksOut = ticks;
    return 1;
}

// Resident memory of this process in KB, 0 when it cannot be read.
long ResidentKB() {
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long pages = 0, resident = 0;
    int n = fscanf(f, "%ld %ld", &pages, &resident);
    fclose(f);
    return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// N races back to back; each starts from what a single run with its options starts from: the
// progress block as start-up left it and the generator at the race's seed.
int RunSoak(const SimOptions& base) {
    static int32_t startBlock[SAVE_BLOCK_WORDS];
    memcpy(startBlock, g_saveBlock, sizeof(startBlock));
    InputWordFile none = {nullptr, 0};
    long firstSeed = base.seed >= 0 ? base.seed : 1;
    for (long k = 0; k < base.soak; k++) {
        SimOptions o = base;
        o.track = 1 + static_cast<int>(k % 5);
        o.mode = static_cast<int>((k / 5) % s_modeCount);
        o.character = static_cast<int>((7 * k + k / 25) % CHAR_COUNT);
        o.seed = firstSeed + k;
        memcpy(g_saveBlock, startBlock, sizeof(startBlock));
        long ticks = 0;
        if (!RunRace(o, none, SIM_DEFAULT_RACE_TICKS, &ticks)) {
            fprintf(stderr, "kelvax-sim: track %d is broken: %s holds no objects\n", o.track, s_trackBinPaths[o.track]);
            return 1;
        }
        printf("soak %ld track %d mode %s character %d seed %ld state %016llx ticks %ld finished %d rss %ld\n", k,
               o.track, s_modes[o.mode].name, o.character, o.seed, static_cast<unsigned long long>(RaceStateHash()),
               ticks, QuickRaceFinishedRacers(), ResidentKB());
        fflush(stdout);
    }
    return 0;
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
    if (!o.dataDir || (!o.track && !o.soak)) {
        fprintf(stderr, "kelvax-sim: %s\n", !o.dataDir ? "no data directory given" : "no --track given");
        Usage(stderr);
        return 2;
    }
    if (o.soak && (o.track || o.ticks >= 0 || o.loadOnly || o.pngPath || o.inputPath || o.character >= 0 || o.mode)) {
        fprintf(stderr, "kelvax-sim: --soak picks the track, mode, character and input of each race itself\n");
        return 2;
    }
    NoteUnsupported(o);
    // The picture path is taken relative to where the program was started, not the data directory.
    static char pngAbs[4096];
    if (o.pngPath && o.pngPath[0] != '/') {
        char cwd[2048];
        if (!getcwd(cwd, sizeof(cwd)) ||
            snprintf(pngAbs, sizeof(pngAbs), "%s/%s", cwd, o.pngPath) >= static_cast<int>(sizeof(pngAbs))) {
            fprintf(stderr, "kelvax-sim: the picture path %s is too long\n", o.pngPath);
            return 2;
        }
        o.pngPath = pngAbs;
    }

    // Input words are read before entering the data directory, so a relative path means what
    // the caller meant.
    long limit = RaceMode(o) ? (o.maxTicks >= 0 ? o.maxTicks : SIM_DEFAULT_RACE_TICKS) : (o.ticks > 0 ? o.ticks : 0);
    InputWordFile input = {nullptr, 0};
    if (o.inputPath && !LoadInputWordFile(o.inputPath, limit, &input)) {
        fprintf(stderr, "kelvax-sim: cannot read input words from %s: %s\n", o.inputPath,
                errno ? strerror(errno) : "read error");
        free(input.words);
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
    const char* trackFile = o.soak ? nullptr : s_trackBinPaths[o.track];
    if (trackFile && !FileReadable(trackFile)) {
        fprintf(stderr, "kelvax-sim: track %d cannot be loaded: %s missing or unreadable\n", o.track, trackFile);
        return 1;
    }

    StartUpWithoutWindow();
    if (o.soak)
        return RunSoak(o);
    long ticks = 0;
    int ran = RunRace(o, input, limit, &ticks);
    free(input.words);
    if (!ran) {
        fprintf(stderr, "kelvax-sim: track %d is broken: %s holds no objects\n", o.track, trackFile);
        return 1;
    }
    if (o.loadOnly && !o.pngPath)
        return 0;
    int race = RaceMode(o);
    int finished = QuickRaceFinishedRacers();
    if (o.pngPath && !RenderRaceFramePNG(o.pngPath, o.viewports)) {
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
    return 0;
}
