// kelvax-sim: loads a data set and a track without a window, optionally runs race ticks with
// no input, and prints the level's counts and the racers' state in a stable line format.
//
//   kelvax-sim DATA_DIR --track N [--ticks N] [--png FILE [--viewports 1-4]]
//   kelvax-sim DATA_DIR --track N [--mode MODE] [--max-ticks N] [--input FILE | --autopilot]
//              [--record FILE] [--character C] [--seed S [--seeded-input]]
//   kelvax-sim DATA_DIR --replay FILE
//   kelvax-sim DATA_DIR --soak N [--seed S] [--max-ticks N]
//   (every race form also takes [--weather clear|rain|snow] [--time sunrise|day|sunset|night])
//
// Output:
//   level <N> objects <n> scenery <n> polygons <n> vertices <n> rings <n> surfaces <n> walls <n> waypoints <n>
//   racer <i> pos <x> <y> <z> lap <n> place <p> grounded <0|1> rings <r> balloons <b>
//                                                                   (with --ticks, one per racer)
//   state <fnv1a-64 of the five racer records> ticks <n>            (with --ticks)
// A race (the default, or --max-ticks alone) runs a grand prix until every racer has run three
// laps or --max-ticks (default 18000) ticks have passed; racer lines then carry
// " laps <t1> <t2> <t3>" (60ths of a second) before the rings and balloons, and the state line
// ends in " finished <k>". rings is the racer's ring count, balloons the balloons it took.
// A balloon race prints "balloon set <hash> placed <n>" before the state line: a hash of where
// the placed balloons float and their colours, and how many were placed.
// --mode balloon runs the five racers in the balloon sub-mode: all 17 balloons of the track are
// out and racer 0's fifth ends the race (racer 0 has the autopilot unless --input or
// --seeded-input drives it).
// --input FILE drives racer 0 as a human from one little-endian 16-bit input word per tick
// (zero once the file runs out); --autopilot has the computer driver give racer 0 its words;
// without either racer 0 is a computer racer in a grand prix. --record FILE writes the words
// racer 0 used, one per tick, in the --input form. With racer 0 driven, the race ends where
// the game would end it, and the tick that decides the race prints
//   finish <hash> ticks <n> code <c>
// --mode time-attack (or reverse-time-attack) runs a time attack: the ghost file of the track
// and character is loaded (the ghost is racer 1) and a record run writes a new one, reported
// as "ghost saved <path>"; grand-prix races write the replay log of the track as the game does.
// --seed S starts the game's random generator from S before the race is set up; with
// --seeded-input racer 0 is driven by the autopilot's words with deviations made from S (a
// steer the other way, a lean, a dash, a jump now and then), so that each seed is a race of
// its own that still gets round the course.
// --soak N runs N races back to back in one process, each as a single run with its options
// would run it: race k (from 0) on track 1 + k % 5, mode (k / 5) % 3 (grand-prix, time-attack,
// reverse-time-attack), character (7k + k / 15) % 10, seed S + k (S: --seed, default 1) and
// input (k + k / 15) % 3 (autopilot, seeded, computer; a time attack has the autopilot for the
// computer). Every race starts from the progress and the player's files as start-up found
// them: the soak stores no time-attack record or ghost. One line per race:
//   soak <k> track <t> mode <m> character <c> input <i> seed <s> state <hash> ticks <n> finished <f> rss <KB>
// where rss is the resident memory of the process after the race.
// --replay FILE plays a replay log or demo file (a title demo of the data set plays as the
// title sequence plays it) and prints the racer lines and the state line when its recording
// has been played.
// --weather and --time fix the race's weather and time of day (otherwise they are chosen as
// for a local race from the settings; EMERALD and time attacks are always clear); weather changes how racers
// grip, so it moves the state line.
// With --png the race frame of the last tick is written as a 640 x 480 PNG (--viewports sets the
// number of split-screen views in that picture). --camera-off-road (for picture tests) puts each
// view's camera 1,500 units to the side of its racer, 150 units above it, looking back at it
// and tilted down by 65 angle units, and prints "camera <vp> eye <x> <h> <z> heading <a>
// elevation <e>"; the race itself is not touched.
// Network races (loopback or a LAN), one process per machine:
//   kelvax-sim DATA_DIR --serve [--port P] [--players N] --track T [--character C]
//              [--input FILE | --autopilot] [--timeout S] [--frame-ms M]
//   kelvax-sim DATA_DIR --host ADDRESS [--port P] [--character C] [--input FILE | --autopilot]
//              [--timeout S] [--frame-ms M]
//   kelvax-sim DATA_DIR --discover [--port P] ... (as --host)
// --serve hosts a race for N racers (2-4, default 2) on port P (default 7847) and waits up to
// S seconds (default 60) for N - 1 clients; --host joins the host at ADDRESS, --discover the
// first host on the LAN that answers a discovery broadcast on port P. Each machine
// drives only its own racer. After the race each prints the racer lines, the state line
// (ticks: race frames run) and "final <racer indices, best first>", the order the host
// settled, the same on every machine. --frame-ms sets the frame time (default 33, as the
// game; 0 runs frames back to back). Exit status 3 when the race ended because the peers
// were lost. --net-faults SEED,DROP,DUP,MINMS,MAXMS sends through the seeded fault layer.
// Exit status 0 on success, 1 on a missing or broken data directory, an unwritable picture or
// record, or a replay that cannot be played, 2 on bad usage.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ai/autopilot.h"
#include "net/net_transport.h"
#include "net/net_protocol.h"
#include "net/network.h"
#include "shell/net_race.h"
#include "persist/ghost.h"
#include "shell/game_loop.h"
#include "shell/ghost_flow.h"
#include "shell/init.h"
#include "input/input.h"
#include "input/input_words.h"
#include "core/balloon_set.h"
#include "core/kelvax_globals.h"
#include "render/camera.h"
#include "render/fade_overlay.h"
#include "shell/main_flow.h"
#include "core/player_struct.h"
#include "shell/quick_race.h"
#include "race/race.h"
#include "race/race_setup.h"
#include "race/race_timing.h"
#include "race/race_update.h"
#include "render/render_scene.h"
#include "level/track_init.h"
#include "track/track_load.h"
#include "core/util.h"
#include "persist/progress.h"
#include "platform/platform.h"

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
    int seededInput = 0;    // the autopilot's words with deviations made from the seed
    long seed = -1;         // -1: the generator as start-up leaves it
    long soak = 0;          // races of a soak run
    int cameraOffRoad = 0;  // picture cameras beside the racers, looking back at them
    int raceType = RACE_GP;
    int subMode = SUBMODE_NORMAL;
    int weather = -1;       // --weather, -1: as a local race chooses it
    int timeOfDay = -1;     // --time
    int help = 0;
    int serve = 0;              // host a network race
    int discover = 0;           // join the first host on the LAN that answers
    const char* hostAddr = nullptr;   // join the network race hosted there
    int port = NET_DEFAULT_PORT;
    int players = 2;
    long timeoutSec = 60;
    long frameMs = 33;
    const char* faults = nullptr;   // SEED,DROP%,DUP%,MINMS,MAXMS of the seeded fault layer
};

void Usage(FILE* f) {
    fprintf(f,
            "usage: kelvax-sim DATA_DIR --track N [--character C] [--input FILE | --autopilot]\n"
            "                  [--record FILE] [--mode MODE] [--max-ticks N]\n"
            "                  [--seed S [--seeded-input]] [--ticks N] [--load-only] [--png FILE]\n"
            "                  [--viewports N] [--camera-off-road]\n"
            "                  [--weather clear|rain|snow] [--time sunrise|day|sunset|night]\n"
            "       kelvax-sim DATA_DIR --replay FILE\n"
            "       kelvax-sim DATA_DIR --soak N [--seed S] [--max-ticks N]\n"
            "       kelvax-sim DATA_DIR --serve [--port P] [--players N] --track N [--character C]\n"
            "                  [--input FILE | --autopilot] [--timeout S] [--frame-ms M]\n"
            "       kelvax-sim DATA_DIR --host ADDRESS [--port P] [--character C]\n"
            "                  [--input FILE | --autopilot] [--timeout S] [--frame-ms M]\n"
            "       kelvax-sim DATA_DIR --discover [--port P] [--character C] ... (as --host)\n"
            "Runs a grand prix race on track N (1-5) of the data set without a window: five\n"
            "computer racers until all have run three laps or --max-ticks (default %d) have\n"
            "passed; prints the level's counts, each racer's state and lap times and a hash of\n"
            "the racer records. --input drives racer 0 from little-endian 16-bit input words,\n"
            "one per tick, and --autopilot has the computer driver give racer 0 its words; the\n"
            "race then ends where the game would end it, and the tick that decides it prints\n"
            "'finish <hash> ticks <n> code <c>'. --record writes racer 0's words to FILE in the\n"
            "--input form. --mode grand-prix (the default), time-attack, reverse-time-attack or\n"
            "balloon: balloon is the five racers hunting the track's 17 balloons, ended by\n"
            "racer 0's fifth (driven by the autopilot unless --input or --seeded-input drives it);\n"
            "a time attack loads the ghost of the track and character from the data directory\n"
            "(the ghost is racer 1) and a record run writes a new ghost ('ghost saved <path>');\n"
            "a grand prix with racer 0 driven writes the track's replay log as the game does.\n"
            "--replay plays a replay log or demo file and prints the racers and the state when\n"
            "its recording has been played (the data set's title demos play as the title\n"
            "sequence plays them). --ticks runs N ticks with racer 0 idle (or driven by --input)\n"
            "instead; --load-only only loads the level and prints its counts. --png writes the\n"
            "race frame of the last tick as a PNG, with --viewports 1-4 player views;\n"
            "--camera-off-road draws it from beside each racer, off the road, looking back.\n"
            "--seed S starts the game's random generator from S; --seeded-input then drives\n"
            "racer 0 by the autopilot with deviations made from S. --soak N runs N races in\n"
            "one process, every track, mode and character in turn, each with its own input and\n"
            "seed (from --seed, default 1), and prints one line per race with its state hash\n"
            "and the resident memory after it; each race ends as a single run with the same\n"
            "options does. --max-ticks caps each race of a soak.\n"
            "--weather and --time fix the race's weather and time of day (otherwise chosen as\n"
            "for a local race from the settings).\n"
                        "--serve hosts a network race for N racers (2-4, default 2) on port P (default\n"
            "7847), waiting up to S seconds (default 60) for the clients; --host joins the race\n"
            "hosted at ADDRESS; --discover joins the first host on the LAN that answers a\n"
            "discovery broadcast on port P ('found host ADDRESS'); --serve --mode balloon hosts a\n"
            "balloon race. Each machine drives its own racer (--input or --autopilot; no one at\n"
            "the controls otherwise) and prints the racers, the state and 'final' with\n"
            "the racer indices in the order the host settled. --frame-ms is the frame time\n"
            "(default 33 as in the game, 0: as fast as possible). Exit status 3: the peers\n"
            "were lost before the race ended. --net-faults SEED,DROP,DUP,MIN,MAX puts this\n"
            "machine's sends through a seeded lossy link: DROP and DUP percent lost and sent\n"
            "twice, each held MIN-MAX ms (which reorders them).\n",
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
    OPT_SEED,
    OPT_SEEDED_INPUT,
    OPT_SOAK,
    OPT_PNG,
    OPT_RACE,
    OPT_LOAD_ONLY,
    OPT_CAMERA_OFF_ROAD,
    OPT_WEATHER,
    OPT_TIME,
    OPT_HELP,
    OPT_SERVE,
    OPT_HOST,
    OPT_PORT,
    OPT_PLAYERS,
    OPT_TIMEOUT,
    OPT_FRAME_MS,
    OPT_NET_FAULTS,
    OPT_DISCOVER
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
    {"--mode", OPT_MODE, 1},           {"--seed", OPT_SEED, 1},     {"--seeded-input", OPT_SEEDED_INPUT, 0},
    {"--soak", OPT_SOAK, 1},           {"--camera-off-road", OPT_CAMERA_OFF_ROAD, 0},
    {"--weather", OPT_WEATHER, 1},     {"--time", OPT_TIME, 1},
    {"--serve", OPT_SERVE, 0},   {"--host", OPT_HOST, 1},
    {"--port", OPT_PORT, 1},           {"--players", OPT_PLAYERS, 1}, {"--timeout", OPT_TIMEOUT, 1},
    {"--frame-ms", OPT_FRAME_MS, 1},   {"--net-faults", OPT_NET_FAULTS, 1},
    {"--discover", OPT_DISCOVER, 0},
};

// The soak runs the first three.
const char* const s_modeNames[] = {"grand-prix", "time-attack", "reverse-time-attack", "balloon"};

// The race kind a --mode name stands for; 0 for a name that is none.
int SetMode(SimOptions* o, const char* name) {
    if (strcmp(name, s_modeNames[0]) == 0) {
        o->raceType = RACE_GP;
        o->subMode = SUBMODE_NORMAL;
    } else if (strcmp(name, s_modeNames[1]) == 0 || strcmp(name, s_modeNames[2]) == 0) {
        o->raceType = RACE_TIMEATTACK;
        o->subMode = name[0] == 'r' ? SUBMODE_REVERSE : SUBMODE_NORMAL;
    } else if (strcmp(name, s_modeNames[3]) == 0) {
        o->raceType = RACE_GP;
        o->subMode = SUBMODE_BALLOON;
    } else {
        return 0;
    }
    return 1;
}

#define OFF_ROAD_DISTANCE 1500
#define OFF_ROAD_HEIGHT 150
#define OFF_ROAD_ELEVATION (-65)

// Each picture view's camera beside its racer (right of racers 0 and 2, left of 1 and 3),
// looking back at it, for pictures of the ground and sky between the camera and the road.
void PlaceCamerasOffRoad(int viewports) {
    for (int vp = 0; vp < viewports && vp < 4; vp++) {
        const Player* p = &g_playerBase[vp];
        int rx = p->posX >> 12, rh = -(p->posY >> 12), rz = p->posZ >> 12;
        int heading = p->angleYaw & ANGLE_MASK;
        double side = (vp & 1) ? -OFF_ROAD_DISTANCE : OFF_ROAD_DISTANCE;
        int ex = rx + static_cast<int>(side * CosA(heading) / 16384.0);
        int ez = rz - static_cast<int>(side * SinA(heading) / 16384.0);
        int eh = rh + OFF_ROAD_HEIGHT;
        double a = atan2(static_cast<double>(rx - ex), static_cast<double>(rz - ez));
        int look = static_cast<int>(lround(a * 4096.0 / (2.0 * M_PI))) & ANGLE_MASK;
        PlaceRenderCamera(&g_viewportConfigArray[vp], ex, eh, ez, look, OFF_ROAD_ELEVATION);
        printf("camera %d eye %d %d %d heading %d elevation %d\n", vp, ex, eh, ez, look, OFF_ROAD_ELEVATION);
    }
}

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
            if (!SetMode(o, value)) {
                fprintf(stderr, "kelvax-sim: --mode takes grand-prix, time-attack, reverse-time-attack or balloon, not "
                        "'%s'\n",
                        value);
                return 0;
            }
            break;
        case OPT_SEED:
            if (!ParseLong(value, 0, 0x7FFFFFFF, &v)) {
                fprintf(stderr, "kelvax-sim: --seed takes a number 0-2147483647, not '%s'\n", value);
                return 0;
            }
            o->seed = v;
            break;
        case OPT_SEEDED_INPUT:
            o->seededInput = 1;
            break;
        case OPT_SOAK:
            if (!ParseLong(value, 1, 100000, &v)) {
                fprintf(stderr, "kelvax-sim: --soak takes a number of races 1-100000, not '%s'\n", value);
                return 0;
            }
            o->soak = v;
            break;
        case OPT_PNG:
            o->pngPath = value;
            break;
        case OPT_WEATHER:
            if ((o->weather = WeatherTypeFromName(value)) < 0) {
                fprintf(stderr, "kelvax-sim: --weather takes clear, rain or snow, not '%s'\n", value);
                return 0;
            }
            break;
        case OPT_TIME:
            if ((o->timeOfDay = TimeOfDayFromName(value)) < 0) {
                fprintf(stderr, "kelvax-sim: --time takes sunrise, day, sunset or night, not '%s'\n", value);
                return 0;
            }
            break;
        case OPT_RACE:
            break;   // a whole race is what runs without --ticks; kept for old command lines
        case OPT_LOAD_ONLY:
            o->loadOnly = 1;
            break;
        case OPT_CAMERA_OFF_ROAD:
            o->cameraOffRoad = 1;
            break;
        case OPT_HELP:
            o->help = 1;
            break;
        case OPT_SERVE:
            o->serve = 1;
            break;
        case OPT_HOST:
            o->hostAddr = value;
            break;
        case OPT_DISCOVER:
            o->discover = 1;
            break;
        case OPT_PORT:
            if (!ParseLong(value, 1, 65535, &v)) {
                fprintf(stderr, "kelvax-sim: --port takes a port 1-65535, not '%s'\n", value);
                return 0;
            }
            o->port = static_cast<int>(v);
            break;
        case OPT_PLAYERS:
            if (!ParseLong(value, 2, 4, &v)) {
                fprintf(stderr, "kelvax-sim: --players takes 2-4, not '%s'\n", value);
                return 0;
            }
            o->players = static_cast<int>(v);
            break;
        case OPT_TIMEOUT:
            if (!ParseLong(value, 1, 3600, &v)) {
                fprintf(stderr, "kelvax-sim: --timeout takes seconds 1-3600, not '%s'\n", value);
                return 0;
            }
            o->timeoutSec = v;
            break;
        case OPT_FRAME_MS:
            if (!ParseLong(value, 0, 1000, &v)) {
                fprintf(stderr, "kelvax-sim: --frame-ms takes 0-1000, not '%s'\n", value);
                return 0;
            }
            o->frameMs = v;
            break;
        case OPT_NET_FAULTS:
            o->faults = value;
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
    return o.inputPath || o.autopilot || o.seededInput || o.raceType == RACE_TIMEATTACK ||
           o.subMode == SUBMODE_BALLOON;
}

// A one-human race with racer 0 and the field on the grid; a grand prix with no one at the
// controls has racer 0 drive like the others.
void SetUpRace(const SimOptions& o) {
    int character = o.character >= 0 ? o.character : 0;
    if (o.raceType == RACE_TIMEATTACK)
        TimeAttackAssign(o.track, character, o.subMode);
    else if (o.subMode == SUBMODE_BALLOON)
        BalloonRaceAssign(o.track, character, 0);
    else
        QuickRaceAssign(o.track, character, RaceMode(o) && !RacerZeroDriven(o));
    g_weatherType = WEATHER_CLEAR;
    g_timeOfDay = TOD_DAY;
    g_forcedWeather = o.weather;
    g_forcedTimeOfDay = o.timeOfDay;
}

// Racer 0's word of each tick, from the --input file, the autopilot or the seed.
InputWordFile s_input = {nullptr, 0};
int s_autopilot = 0;
int s_seededInput = 0;
long s_seed = 0;
long s_tick = 0;

// The autopilot's word with deviations that follow from the seed: in runs of 24 ticks, now
// and then a steer the other way for a few ticks, a lean, a dash or a jump.
uint16_t SeededWord(uint16_t word, long seed, long tick) {
    uint32_t run = static_cast<uint32_t>(tick / 24);
    uint32_t h = static_cast<uint32_t>(seed) * 2654435761u ^ (run + 1) * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    long at = tick % 24;
    if ((h & 7) == 0 && at < 6)
        word = static_cast<uint16_t>((word & ~(INPUT_LEFT | INPUT_RIGHT)) | ((h & 8) ? INPUT_LEFT : INPUT_RIGHT));
    if (((h >> 4) & 15) == 0 && at < 10)
        word |= (h & 0x100) ? INPUT_KEY7 : INPUT_KEY8;
    if (((h >> 9) & 31) == 0 && at < 4)
        word |= INPUT_DOWN;
    if (((h >> 14) & 31) == 0 && at < 2)
        word |= (h & 0x80000) ? INPUT_KEY5 : INPUT_KEY6;
    return word;
}

uint16_t SimRacer0Word(uint16_t) {
    if (s_seededInput)
        return SeededWord(AutopilotWord(&g_playerBase[0]), s_seed, s_tick);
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

// The race from the start to where it ends (see the top of the file), racer 0's words
// written to record when given. Returns the ticks run.
long RunRaceTicks(const SimOptions& o, long limit, FILE* record, int* recordOk, int quiet) {
    int race = RaceMode(o);
    // A race with racer 0 at the controls ends where the game's race loop ends it (the fade
    // after the finish runs as in the game), so a race recorded in the game re-runs here to
    // the same tick. A replay stops when its recording has been played.
    int driven = (race && RacerZeroDriven(o)) || o.replayPath;
    s_autopilot = o.autopilot;
    s_seededInput = o.seededInput;
    s_seed = o.seed;
    if (!o.replayPath && (o.inputPath || o.autopilot || o.seededInput))
        g_racer0WordHook = SimRacer0Word;
    g_raceTickLimit = driven ? limit : 0;
    long ticks = 0;
    int decided = 0;
    for (;;) {
        if (driven) {
            if (!RaceLoopCondition())
                break;
        } else if (race) {
            if (QuickRaceFinishedRacers() == PLAYER_RACE_SLOTS || ticks >= limit)
                break;
        } else if (ticks >= limit) {
            break;
        }
        // The fades run as in the game's frame loop, so a picture taken later is not black.
        if (g_fadeState != FADE_NONE)
            UpdateFade();
        s_tick = ticks;
        UpdatePerPlayerInput();
        if (record) {
            unsigned char b[2] = {static_cast<unsigned char>(g_perPlayerInput[0] & 0xFF),
                                  static_cast<unsigned char>(g_perPlayerInput[0] >> 8)};
            *recordOk &= fwrite(b, 1, 2, record) == 2;
        }
        RunRaceTick(g_perPlayerInput, 0);
        ticks++;
        if (driven && !decided && g_raceFinished) {
            decided = 1;
            if (!quiet)
                printf("finish %016llx ticks %ld code %d\n", static_cast<unsigned long long>(RaceStateHash()),
                       ticks, g_raceFinished);
        }
        if (o.replayPath && ReplayPlaybackOver())
            break;
    }
    g_racer0WordHook = nullptr;
    return ticks;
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

// The balloons of a balloon race as placed (position and colour of each placed balloon, not
// whether it was taken since): the same on every machine of a network race.
void PrintBalloonSet() {
    if (g_raceSubMode != SUBMODE_BALLOON)
        return;
    uint64_t h = 0xcbf29ce484222325ull;
    int placed = 0;
    for (int i = 0; i < BALLOON_COUNT; i++) {
        if (!g_collectVertexPtrs[i])
            continue;
        const BalloonRecord& b = g_balloonArray[i];
        int32_t v[7] = {i, b.posX, b.posY, b.posZ, b.colorR, b.colorG, b.colorB};
        for (int32_t x : v)
            for (int k = 0; k < 4; k++) {
                h ^= static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * k));
                h *= 0x100000001b3ull;
            }
        placed++;
    }
    printf("balloon set %016llx placed %d\n", static_cast<unsigned long long>(h), placed);
}

const char* const s_soakInputs[] = {"autopilot", "seeded", "computer"};

// N races back to back (see the top of the file). Each starts from what a single run with its
// options starts from: the progress as start-up left it and the generator at the race's seed.
int RunSoak(const SimOptions& base, long limit) {
    static int32_t startBlock[SAVE_BLOCK_WORDS];
    memcpy(startBlock, g_saveBlock, sizeof(startBlock));
    long firstSeed = base.seed >= 0 ? base.seed : 1;
    for (long k = 0; k < base.soak; k++) {
        SimOptions o = base;
        o.soak = 0;
        o.track = 1 + static_cast<int>(k % 5);
        const char* mode = s_modeNames[(k / 5) % 3];
        SetMode(&o, mode);
        o.character = static_cast<int>((7 * k + k / 15) % CHAR_COUNT);
        o.seed = firstSeed + k;
        int input = static_cast<int>((k + k / 15) % 3);
        if (input == 2 && o.raceType == RACE_TIMEATTACK)
            input = 0;   // a time attack has someone at the controls
        o.autopilot = input == 0;
        o.seededInput = input == 1;
        const char* trackFile = s_trackBinPaths[o.track];
        if (!FileReadable(trackFile)) {
            fprintf(stderr, "kelvax-sim: track %d cannot be loaded: %s missing or unreadable\n", o.track, trackFile);
            return 1;
        }
        memcpy(g_saveBlock, startBlock, sizeof(startBlock));
        Srand(static_cast<unsigned>(o.seed));
        SetUpRace(o);
        AutopilotReset();
        RaceSetup();
        if (g_totalObjects <= 0) {
            fprintf(stderr, "kelvax-sim: track %d is broken: %s holds no objects\n", o.track, trackFile);
            return 1;
        }
        RaceStart();
        int recordOk = 1;
        long ticks = RunRaceTicks(o, limit, nullptr, &recordOk, 1);
        printf("soak %ld track %d mode %s character %d input %s seed %ld state %016llx ticks %ld finished %d rss %ld\n",
               k, o.track, mode, o.character, s_soakInputs[input], o.seed,
               static_cast<unsigned long long>(RaceStateHash()), ticks, QuickRaceFinishedRacers(), ResidentKB());
        fflush(stdout);
    }
    return 0;
}

// ---- Network races ----

long s_frameMs = 33;
unsigned s_frameTicks = 0;

// The race loop's clock, scaled so that its 33 ms frame cap lasts --frame-ms.
unsigned PacedClock() {
    if (s_frameMs <= 0)
        return s_frameTicks += 33;
    return static_cast<unsigned>(static_cast<uint64_t>(platform_get_time_ms()) * 33 / static_cast<uint64_t>(s_frameMs));
}

// The frame cap sleeps what is left of the frame in the clock's units; on the paced clock
// those last --frame-ms / 33 of a millisecond each.
void PacedSleep(int units) {
    if (s_frameMs <= 0 || units <= 0)
        return;
    platform_sleep_ms(static_cast<int>((static_cast<long>(units) * s_frameMs + 32) / 33));
}

// This machine's racer word in a network race, from the --input file or the autopilot.
uint16_t SimLocalWord(uint16_t) {
    if (s_autopilot)
        return AutopilotWord(&g_playerBase[g_localPlayerIndex & 3]);
    return InputFileWord(&s_input, s_tick++);
}

int RunNetworkRace(const SimOptions& o) {
    if (net_transport_init() != 0)
        return 1;
    g_netGamePort = o.port;
    if (o.faults) {
        unsigned seed = 0;
        NetFaultConfig f = {0, 0, 0, 0, 0};
        if (sscanf(o.faults, "%u,%d,%d,%d,%d", &seed, &f.dropPercent, &f.duplicatePercent, &f.delayMinMs,
                   &f.delayMaxMs) != 5 || f.dropPercent < 0 || f.dropPercent > 100 || f.duplicatePercent < 0 ||
            f.duplicatePercent > 100 || f.delayMinMs < 0 || f.delayMaxMs < f.delayMinMs || f.delayMaxMs > 10000) {
            fprintf(stderr, "kelvax-sim: --net-faults takes SEED,DROP,DUP,MINMS,MAXMS, not '%s'\n", o.faults);
            return 2;
        }
        f.seed = seed;
        net_set_fault_layer(&f);
    }
    g_raceFrameDraws = 0;
    s_frameMs = o.frameMs;
    g_frameClockNow = PacedClock;
    g_frameClockSleep = PacedSleep;
    s_autopilot = o.autopilot;
    if (o.inputPath || o.autopilot)
        g_netLocalWordHook = SimLocalWord;
    AutopilotReset();
    NetRaceOptions no;
    no.port = o.port;
    no.players = o.players;
    no.track = o.track;
    no.subMode = o.subMode;
    no.character = o.character >= 0 ? o.character : 0;
    no.timeoutMs = static_cast<unsigned>(o.timeoutSec * 1000);
    no.name = o.serve ? "host" : "player";
    char found[16];
    const char* hostAddr = o.hostAddr;
    if (o.discover) {
        if (!NetRaceDiscover(o.port, no.timeoutMs, found, sizeof(found))) {
            fprintf(stderr, "kelvax-sim: no network race was started\n");
            return 1;
        }
        hostAddr = found;
    }
    int started = o.serve ? NetRaceServe(&no) : NetRaceJoin(hostAddr, &no);
    if (!started) {
        fprintf(stderr, "kelvax-sim: no network race was started\n");
        return 1;
    }
    net_reset_stats();
    unsigned raceStart = platform_get_time_ms();
    int exitCode = NetRaceRun();
    unsigned raceMs = platform_get_time_ms() - raceStart;
    g_netLocalWordHook = nullptr;
    PrintLevel(g_trackId);
    int racers = g_numPlayers < 0 ? 0 : g_numPlayers > PLAYER_RACE_SLOTS ? PLAYER_RACE_SLOTS : g_numPlayers;
    int finished = 0;
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        const Player* p = &g_playerBase[i];
        if (i < racers)
            finished += p->lapsCompleted >= RACE_LAP_COUNT;
        printf("racer %d pos %d %d %d lap %d place %d grounded %d laps %d %d %d rings %d balloons %d\n", i, p->posX,
               p->posY, p->posZ, p->lapsCompleted, p->racePosition, p->groundedFlag != 0 ? 1 : 0,
               LapTimeValue(p->lap1Time), LapTimeValue(p->lap2Time), LapTimeValue(p->lap3Time), p->ringCount,
               p->collisionCount);
    }
    PrintBalloonSet();
    printf("state %016llx ticks %d finished %d\n", static_cast<unsigned long long>(RaceStateHash()), g_netFrameCounter,
           finished);
    int order[4];
    int n = NetRaceFinalOrder(order, 4);
    printf("final");
    for (int i = 0; i < n; i++)
        printf(" %d", order[i]);
    printf("\n");
    fflush(stdout);
    NetRaceClose();
    // Traffic as counted at the socket: payloads plus 28 bytes of IPv4 and UDP headers.
    NetTransportStats st;
    net_get_stats(&st);
    uint64_t snaps = 0, snapBytes = 0;
    NetSnapshotStats(&snaps, &snapBytes);
    timespec cpu;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    double secs = raceMs > 0 ? raceMs / 1000.0 : 1.0;
    fprintf(stderr,
            "kelvax-sim: net traffic in %u ms: sent %llu datagrams %.0f B/s, received %llu datagrams %.0f B/s "
            "(with 28 header bytes each); snapshots %llu, %.1f bytes each; receive thread cpu %.1f ms of %.1f ms\n",
            raceMs, static_cast<unsigned long long>(st.sentDatagrams), (st.sentBytes + 28.0 * st.sentDatagrams) / secs,
            static_cast<unsigned long long>(st.recvDatagrams), (st.recvBytes + 28.0 * st.recvDatagrams) / secs,
            static_cast<unsigned long long>(snaps), snaps ? static_cast<double>(snapBytes) / snaps : 0.0,
            NetRecvThreadCpuNs() / 1e6, cpu.tv_sec * 1000.0 + cpu.tv_nsec / 1e6);
    free(s_input.words);
    if (exitCode == RACE_EXIT_NETWORK_DROPPED) {
        fprintf(stderr, "kelvax-sim: the network race ended early: the other machines were lost\n");
        return 3;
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
    int network = o.serve || o.hostAddr || o.discover;
    if (!o.dataDir || (!o.track && !o.replayPath && !o.soak && !o.hostAddr && !o.discover)) {
        fprintf(stderr, "kelvax-sim: %s\n", !o.dataDir ? "no data directory given" : "no --track given");
        Usage(stderr);
        return 2;
    }
    const char* clash = nullptr;
    if (o.soak && (o.track || o.character >= 0 || o.inputPath || o.autopilot || o.seededInput || o.recordPath ||
                   o.replayPath || o.raceType != RACE_GP || o.subMode != SUBMODE_NORMAL || o.ticks >= 0 || o.loadOnly ||
                   o.pngPath))
        clash = "--soak picks the track, mode, character and input of each race itself; it takes only --seed and "
                "--max-ticks";
    else if (o.seededInput && o.seed < 0)
        clash = "--seeded-input makes racer 0's words from the --seed; give one";
    else if (o.seededInput && (o.inputPath || o.autopilot || o.replayPath))
        clash = "--seeded-input drives racer 0; it goes with no --input, --autopilot or --replay";
    else if (o.soak && network)
        clash = "--soak runs races in one process; it goes with no --serve or --host";
    else if (o.serve + (o.hostAddr != nullptr) + o.discover > 1)
        clash = "--serve hosts a race, --host and --discover join one; give one";
    else if (network && (o.replayPath || o.recordPath || o.pngPath || o.loadOnly || o.ticks >= 0 || o.raceType != RACE_GP))
        clash = "a network race goes with no --replay, --record, --png, --load-only, --ticks or a --mode other than "
                "balloon";
    else if ((o.hostAddr || o.discover) && (o.track || o.subMode != SUBMODE_NORMAL))
        clash = "the host chooses the track and the mode; --host and --discover go with no --track or --mode";
    else if (!network && (o.port != NET_DEFAULT_PORT || o.players != 2 || o.faults))
        clash = "--port, --players and --net-faults belong to --serve, --host or --discover";
    else if (o.replayPath &&
             (o.inputPath || o.autopilot || o.recordPath || o.raceType != RACE_GP || o.subMode != SUBMODE_NORMAL || o.track))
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
    // A balloon race ends on racer 0's fifth balloon: someone must be at its controls.
    if (!network && o.subMode == SUBMODE_BALLOON && !o.inputPath && !o.seededInput)
        o.autopilot = 1;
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
    if (o.soak)
        return RunSoak(o, limit);
    if (network)
        return RunNetworkRace(o);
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
    if (o.seed >= 0)
        Srand(static_cast<unsigned>(o.seed));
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
    int recordOk = 1;
    long ticks = RunRaceTicks(o, limit, record, &recordOk, 0);
    free(s_input.words);
    int finished = QuickRaceFinishedRacers();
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
    if (o.pngPath && o.cameraOffRoad)
        PlaceCamerasOffRoad(o.viewports);
    // The picture leaves a fade still running out by itself.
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
        printf(" rings %d balloons %d\n", p->ringCount, p->collisionCount);
    }
    PrintBalloonSet();
    printf("state %016llx ticks %ld", static_cast<unsigned long long>(RaceStateHash()), ticks);
    if (race)
        printf(" finished %d", finished);
    printf("\n");
    return status;
}
