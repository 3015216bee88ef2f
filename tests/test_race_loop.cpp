// The race frame loop: frame cap, order of a tick's steps, the ways out of a race, and the
// time of day and weather of a local race.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "render/fade_overlay.h"
#include "shell/game_loop.h"
#include "input/input.h"
#include "input/input_words.h"
#include "core/kelvax_globals.h"
#include "net/network.h"
#include "platform/platform.h"
#include "core/player_struct.h"
#include "race/race.h"
#include "race/race_timing.h"
#include "render/camera.h"
#include "shell/init.h"
#include "shell/quick_race.h"
#include "persist/save.h"
#include "core/util.h"
#include "render/render_scene.h"
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "sound/sound.h"
#include "render/sky_render.h"
#include "race_world.h"
#include "test_support.h"

namespace {

// Fake millisecond clock that WaitForFrameCap reads through g_frameClockNow; it is unsigned so the
// wrap-round case can start just below the top of the range and roll past zero.
unsigned s_fakeNow = 0;
// Milliseconds slept since the last reset; the frame-cap cases compare it with the wait they
// expect.
int s_sleptMs = 0;

unsigned FakeNow() {
    return s_fakeNow;
}

// Moves the fake clock forward by the same amount it records, so a wait that reads the clock again
// after sleeping sees its time pass.
void FakeSleep(int ms) {
    s_sleptMs += ms;
    s_fakeNow += static_cast<unsigned>(ms);
}

// Ordered (step, racer) pairs written by RecordStep or ObserveStep; tests clear it before the tick
// they examine, so At and Count see only that tick.
std::vector<std::pair<int, int>> s_trace;

void RecordStep(int step, int racer) {
    s_trace.emplace_back(step, racer);
}

// Position of the first (step, racer) in the trace, or -1.
int At(int step, int racer = -1) {
    // A linear scan returns the earliest match, so comparing two At results compares first
    // occurrences; a step that never ran gives -1, which is below every real position.
    for (size_t i = 0; i < s_trace.size(); i++)
        if (s_trace[i].first == step && (racer == -1 || s_trace[i].second == racer))
            return static_cast<int>(i);
    return -1;
}

// Counts every entry of the step whatever its racer, so a per-racer step run for three racers
// counts 3.
int Count(int step) {
    return static_cast<int>(std::count_if(s_trace.begin(), s_trace.end(),
                                          [step](const std::pair<int, int>& e) { return e.first == step; }));
}

// Sends the frame clock to the fake functions and clears the trace hook before FreshRaceWorld
// rebuilds the race globals, then sets the globals the tests below start from.
void ResetRaceWorld() {
    g_frameClockNow = FakeNow;
    g_frameClockSleep = FakeSleep;
    g_raceTickTrace = nullptr;
    s_fakeNow = 100000;
    s_sleptMs = 0;
    s_trace.clear();
    FreshRaceWorld();
    g_diDeviceReady = 1;
    g_raceOrder[0] = 2;
    g_musicEnabled = 1;
    // The title demo test expects 2 while the demo plays and 4 once it ends, so this is the level
    // it checks is halved and restored.
    g_optSfxVolume = 4;
    g_titleLogoAngle = 2048;
}

// Every test starts from a fresh world on the fake clock; TearDown puts the platform clock back
// and lets go of the keys the scripts press, so nothing carries into the next test.
class RaceLoop : public testing::Test {
protected:
    void SetUp() override { ResetRaceWorld(); }
    void TearDown() override {
        g_frameClockNow = platform_get_time_ms;
        g_frameClockSleep = platform_sleep_ms;
        g_raceTickTrace = nullptr;
        ReleaseKeys();
    }
    // Builds a zeroed SDL event with only the type and scancode filled in and passes it to the
    // same handler real events reach.
    static void Key(SDL_Scancode sc, bool down) {
        SDL_Event ev;
        memset(&ev, 0, sizeof(ev));
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.scancode = sc;
        HandleSDLEvent(&ev);
    }
    static void ReleaseKeys() {
        for (SDL_Scancode sc : {SDL_SCANCODE_RETURN, SDL_SCANCODE_DOWN, SDL_SCANCODE_UP})
            Key(sc, false);
    }
};

}  // namespace

// Each case opens a frame at the current fake time, spends work ms in it and expects a sleep of 33
// minus work when that is positive, else none: 10 gives 23, 32 gives 1, and 33, 50 and 5000 give
// 0.
TEST_F(RaceLoop, FrameCapWaitsOutTheRestOf33Ms) {
    struct { unsigned work; int slept; } cases[] = {
        {10, 23}, {0, 33}, {32, 1}, {33, 0}, {50, 0}, {5000, 0}};
    for (const auto& c : cases) {
        // g_currentTime is the frame start that the cap measures the elapsed time from.
        g_currentTime = static_cast<int>(s_fakeNow);
        s_fakeNow += c.work;
        s_sleptMs = 0;
        // Cleared before each call, so the 30 checked afterwards must have been written by
        // WaitForFrameCap.
        g_currentFPS = 0;
        WaitForFrameCap();
        EXPECT_EQ(s_sleptMs, c.slept) << "frame of " << c.work << " ms";
        EXPECT_EQ(g_currentFPS, 30);
    }
}

TEST_F(RaceLoop, FrameCapSleepsOnceToTheFrameEnd) {
    std::vector<int> slices;
    // The sleep hook must be a plain function pointer, so the lambda cannot capture; a static
    // pointer gives it the local vector.
    static std::vector<int>* s_slices;
    s_slices = &slices;
    g_frameClockSleep = [](int ms) {
        s_slices->push_back(ms);
        s_fakeNow += static_cast<unsigned>(ms);
    };
    g_currentTime = static_cast<int>(s_fakeNow);
    s_fakeNow += 10;
    WaitForFrameCap();
    EXPECT_EQ(slices, (std::vector<int>{23}));
    // A clock that wrapped round still measures the frame correctly.
    slices.clear();
    // The frame starts at 0xFFFFFFF0 and the clock moves 30 ms to 0x0000000E; unsigned subtraction
    // still yields 30, so 3 ms remain and one sleep of 3 is expected.
    s_fakeNow = 0xFFFFFFF0u;
    g_currentTime = static_cast<int>(s_fakeNow);
    s_fakeNow += 30;
    WaitForFrameCap();
    EXPECT_EQ(slices, (std::vector<int>{3}));
}

// A grand prix on a generated track, traced over many ticks. Between one step's trace and
// the next the hook reads what the race looks like, so every change is put down to the
// step that made it: a step that is skipped, or whose work runs under another step's
// trace, leaves its effect missing or in the wrong place.
namespace {

// One observed value: read(i) fetches it, and step and racer name the only trace interval in which
// it may change.
struct Watch {
    std::string what;
    int step, racer;   // the only step (and racer, -1 for race-wide steps) that may change it
    // A plain function pointer, so every reader below is a captureless lambda and gets its racer
    // index through i instead.
    int64_t (*read)(int i);
    int i;
};

// s_seen holds each watch's last value at the same index; s_lastStep and s_lastRacer name the
// interval currently open, where step 0 means outside any traced step.
std::vector<Watch> s_watches;
std::vector<int64_t> s_seen;
int s_lastStep = 0, s_lastRacer = -1;
// (watch, step, racer) of every change, once each.
std::set<std::tuple<size_t, int, int>> s_changes;

// Folds every byte of the block into one 64-bit value by xor and multiply, so a change anywhere in
// the view matrix is seen as a change of a single watched number.
int64_t BytesHash(const void* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t k = 0; k < n; k++)
        h = (h ^ static_cast<const uint8_t*>(p)[k]) * 1099511628211ull;
    return static_cast<int64_t>(h);
}

// Puts every change since the last call down to the step traced last, then starts the
// interval of (step, racer).
void ObserveStep(int step, int racer) {
    // A change found here happened after the previous trace call, so it is filed under that
    // previous step, not the one now starting.
    for (size_t k = 0; k < s_watches.size(); k++) {
        int64_t v = s_watches[k].read(s_watches[k].i);
        if (v != s_seen[k])
            s_changes.insert(std::make_tuple(k, s_lastStep, s_lastRacer));
        s_seen[k] = v;
    }
    s_lastStep = step;
    s_lastRacer = racer;
    // Step 0 only closes the open interval; it is never put in the trace, so the trace holds real
    // steps alone.
    if (step)
        s_trace.emplace_back(step, racer);
}

// Used only in failure messages; 0 and any step missing from the map print as between ticks.
const char* StepName(int step) {
    static const std::map<int, const char*> names = {
#define STEP_NAME(s) {RACE_STEP_##s, #s}
        STEP_NAME(COMPLETION), STEP_NAME(WEATHER), STEP_NAME(WATER_STATE), STEP_NAME(LAP_SECTOR),
        STEP_NAME(ITEM_RESPONSE), STEP_NAME(POSITIONS), STEP_NAME(HUMAN_PHYSICS),
        STEP_NAME(FIVE_RACERS), STEP_NAME(MOVEMENT), STEP_NAME(CAMERA_CONFIG), STEP_NAME(ANIMATION),
        STEP_NAME(NET_INTERP), STEP_NAME(PARTICLES), STEP_NAME(FOOT_SHADOWS),
        STEP_NAME(TRACK_OBJECTS), STEP_NAME(TRACK_WORLD), STEP_NAME(RACE_OBJECTS), STEP_NAME(CAMERAS),
        STEP_NAME(WEATHER_COUNTERS), STEP_NAME(FRAME_TIMERS), STEP_NAME(LAP_COUNTER),
#undef STEP_NAME
    };
    auto it = names.find(step);
    return it == names.end() ? "between ticks" : it->second;
}

}  // namespace

TEST_F(RaceLoop, TickOrderOfAGrandPrix) {
    {
        // The scope ends before the ticks run, so only setup happens in the generated data
        // directory.
        ScopedChdir data(GeneratedDataDir());
        StartUpWithoutWindow();
        QuickRaceAssign(TRACK_BALMIR_ISLAND, 0, 0);
        g_weatherType = WEATHER_CLEAR;
        g_timeOfDay = TOD_DAY;
        RaceSetup();
        RaceStart();
    }
    g_introCountdown = 1;   // the countdown ends in the first tick

    s_watches.clear();
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        std::string r = " of racer " + std::to_string(i);
        // Set to a stale value before each tick; the water state step clears it.
        s_watches.push_back({"collision result" + r, RACE_STEP_WATER_STATE, i,
                             [](int k) -> int64_t { return g_playerBase[k].collisionResult; }, i});
        s_watches.push_back({"lap sector" + r, RACE_STEP_LAP_SECTOR, i,
                             [](int k) -> int64_t { return g_playerBase[k].lapSector; }, i});
        s_watches.push_back({"track progress" + r, RACE_STEP_POSITIONS, -1,
                             [](int k) -> int64_t { return g_playerBase[k].trackProgress; }, i});
        s_watches.push_back({"animation frame" + r, RACE_STEP_ANIMATION, i,
                             [](int k) -> int64_t { return g_playerBase[k].animFrameIdx; }, i});
        // Racer 0 gets no position watch; for racers 1 and up, x and z are combined so a move
        // along either axis usually changes the value, and it must happen in the race-wide
        // five-racer step.
        if (i > 0)
            s_watches.push_back({"position" + r, RACE_STEP_FIVE_RACERS, -1,
                                 [](int k) -> int64_t {
                                     return g_playerBase[k].posX * INT64_C(1000003) + g_playerBase[k].posZ;
                                 }, i});
    }
    s_watches.push_back({"speed of racer 0", RACE_STEP_HUMAN_PHYSICS, 0,
                         [](int) -> int64_t { return g_playerBase[0].forwardSpeed; }, 0});
    s_watches.push_back({"ground height under racer 0", RACE_STEP_MOVEMENT, 0,
                         [](int) -> int64_t { return g_playerBase[0].groundHeight; }, 0});
    s_watches.push_back({"view chosen for camera 0", RACE_STEP_CAMERA_CONFIG, 0,
                         [](int) -> int64_t { return g_camStateTable[0].stateCounter; }, 0});
    s_watches.push_back({"view matrix", RACE_STEP_CAMERAS, -1,
                         [](int) -> int64_t { return BytesHash(g_viewMtx, sizeof g_viewMtx); }, 0});
    s_watches.push_back({"lap clock of racer 0", RACE_STEP_LAP_COUNTER, -1,
                         [](int) -> int64_t { return g_playerBase[0].lap1Time; }, 0});
    s_watches.push_back({"frame count", RACE_STEP_LAP_COUNTER, -1,
                         [](int) -> int64_t { return g_totalFrames; }, 0});
    s_watches.push_back({"race finished", RACE_STEP_COMPLETION, -1,
                         [](int) -> int64_t { return g_raceFinished; }, 0});
    // Starting from zeros and observing once under step 0 files every initial value as a step-0
    // change, which the check below skips.
    s_seen.assign(s_watches.size(), 0);
    s_changes.clear();
    ObserveStep(0, -1);

    // Installed after the baseline, so from here every trace call RunRaceTick makes goes through
    // ObserveStep.
    g_raceTickTrace = ObserveStep;
    const int ticks = 120;
    for (int t = 0; t < ticks; t++) {
        // Written between ticks, after the closing ObserveStep(0), so the write itself is filed
        // under step 0 and skipped; only the tick's clearing of it counts.
        for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
            g_playerBase[i].collisionResult = 77;
        if (t == ticks - 1)
            g_playerBase[0].lapsCompleted = RACE_LAP_COUNT;   // the last tick finishes the race
        // Accelerate, with the camera button pressed every fourth tick.
        const uint16_t words[4] = {static_cast<uint16_t>(0x1000 | (t % 4 == 0 ? 0x40 : 0)), 0x4000, 0, 0};
        // Cleared every tick, so after the loop the trace holds only the last tick, which the
        // exact list below compares.
        s_trace.clear();
        RunRaceTick(words, 0);
        // Closes the interval of the tick's last step, so changes made by the lap counter are
        // filed under it before the next tick starts.
        ObserveStep(0, -1);
        EXPECT_EQ(g_perPlayerInput[0], words[0]);
        EXPECT_EQ(g_perPlayerInput[1], 0x4000);
    }
    g_raceTickTrace = nullptr;

    // Each watch must have changed at least once outside step 0, and every such change must fall
    // in its own step and racer; a change elsewhere means work ran under another step's trace.
    for (size_t k = 0; k < s_watches.size(); k++) {
        const Watch& w = s_watches[k];
        bool changed = false;
        for (const auto& c : s_changes) {
            if (std::get<0>(c) != k || std::get<1>(c) == 0)
                continue;
            changed = true;
            EXPECT_TRUE(std::get<1>(c) == w.step && std::get<2>(c) == w.racer)
                << w.what << " changed in " << StepName(std::get<1>(c)) << " " << std::get<2>(c)
                << ", not in " << StepName(w.step) << " " << w.racer;
        }
        EXPECT_TRUE(changed) << w.what << " never changed: " << StepName(w.step) << " did not run";
    }
    EXPECT_EQ(g_raceFinished, RACE_FINISH_HUMAN);

    // The last tick, step by step (a headless tick draws nothing).
    std::vector<std::pair<int, int>> want = {{RACE_STEP_COMPLETION, -1}, {RACE_STEP_WEATHER, -1}};
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        want.emplace_back(RACE_STEP_WATER_STATE, i);
        want.emplace_back(RACE_STEP_LAP_SECTOR, i);
        want.emplace_back(RACE_STEP_ITEM_RESPONSE, i);
    }
    want.insert(want.end(), {{RACE_STEP_POSITIONS, -1}, {RACE_STEP_HUMAN_PHYSICS, 0},
                             {RACE_STEP_FIVE_RACERS, -1}, {RACE_STEP_MOVEMENT, 0},
                             {RACE_STEP_CAMERA_CONFIG, 0}});
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        want.emplace_back(RACE_STEP_ANIMATION, i);
    for (int s : {RACE_STEP_NET_INTERP, RACE_STEP_PARTICLES, RACE_STEP_FOOT_SHADOWS,
                  RACE_STEP_TRACK_OBJECTS, RACE_STEP_TRACK_WORLD, RACE_STEP_RACE_OBJECTS,
                  RACE_STEP_CAMERAS, RACE_STEP_WEATHER_COUNTERS, RACE_STEP_FRAME_TIMERS,
                  RACE_STEP_LAP_COUNTER})
        want.emplace_back(s, -1);
    // Exact equality, so a step that is missing, extra, repeated or out of order fails.
    EXPECT_EQ(s_trace, want);
}

// The first tick stores input words; the second passes NULL and draws once, and the draw must fall
// after the frame timers and before the lap counter.
TEST_F(RaceLoop, DrawnTickDrawsBetweenTheFrameTimersAndTheLapCounter) {
    g_raceTickTrace = RecordStep;
    const uint16_t words[4] = {0x1000, 0, 0, 0};
    RunRaceTick(words, 1);
    s_trace.clear();
    RunRaceTick(nullptr, 1);
    EXPECT_EQ(Count(RACE_STEP_DRAW), 1);
    EXPECT_LT(At(RACE_STEP_FRAME_TIMERS), At(RACE_STEP_DRAW));
    EXPECT_LT(At(RACE_STEP_DRAW), At(RACE_STEP_LAP_COUNTER));
    EXPECT_EQ(g_perPlayerInput[0], 0x1000);   // NULL keeps the words
}

TEST_F(RaceLoop, TickOrderOfOtherRaceKinds) {
    g_raceTickTrace = RecordStep;

    // Split screen, three humans: each racer's physics, then its collision sweeps.
    g_raceType = RACE_MULTIPLAYER;
    // Three humans, each with a viewport, so three movement and three camera-config steps are
    // expected.
    g_numPlayers = g_numViewports = g_numHumans = 3;
    g_raceOrder[0] = 3;
    RunRaceTick(nullptr, 0);
    std::vector<std::pair<int, int>> pairs;
    for (const auto& e : s_trace)
        if (e.first == RACE_STEP_HUMAN_PHYSICS || e.first == RACE_STEP_COLLISION_SWEEP)
            pairs.push_back(e);
    // Racer 0's physics has no sweep after it; racers 1 and 2 are each followed by their sweep,
    // and one more sweep closes the list.
    std::vector<std::pair<int, int>> want = {
        {RACE_STEP_HUMAN_PHYSICS, 0}, {RACE_STEP_HUMAN_PHYSICS, 1}, {RACE_STEP_COLLISION_SWEEP, 1},
        {RACE_STEP_HUMAN_PHYSICS, 2}, {RACE_STEP_COLLISION_SWEEP, 2}, {RACE_STEP_COLLISION_SWEEP, 12}};
    EXPECT_EQ(pairs, want);
    EXPECT_EQ(Count(RACE_STEP_MOVEMENT), 3);
    EXPECT_EQ(Count(RACE_STEP_CAMERA_CONFIG), 3);
    // No five-racer step runs in this split-screen race.
    EXPECT_EQ(At(RACE_STEP_FIVE_RACERS), -1);

    // Time attack against a ghost: the ghost runs on recorded input, no positions.
    s_trace.clear();
    // Two racers, one human, ghost data present: positions, item responses and race objects are
    // skipped, racer 0 runs before racer 1, and the time-attack particle step runs.
    g_raceType = RACE_TIMEATTACK;
    g_numPlayers = 2;
    g_numViewports = g_numHumans = 1;
    g_ghostDataExists = 1;
    g_raceOrder[0] = 4;
    RunRaceTick(nullptr, 0);
    EXPECT_EQ(At(RACE_STEP_POSITIONS), -1);
    EXPECT_EQ(At(RACE_STEP_ITEM_RESPONSE), -1);
    EXPECT_EQ(At(RACE_STEP_RACE_OBJECTS), -1);
    EXPECT_LT(At(RACE_STEP_HUMAN_PHYSICS, 0), At(RACE_STEP_HUMAN_PHYSICS, 1));
    EXPECT_LT(At(RACE_STEP_MOVEMENT, 0), At(RACE_STEP_MOVEMENT, 1));
    EXPECT_GE(At(RACE_STEP_TA_PARTICLES), 0);

    // The rival race runs the rival's step; the post-race camera freezes the physics.
    s_trace.clear();
    g_raceType = RACE_CHAMPIONSHIP;
    g_raceOrder[0] = 1;
    g_ghostDataExists = 0;
    g_postRaceCameraMode = 0;
    RunRaceTick(nullptr, 0);
    EXPECT_GE(At(RACE_STEP_RIVAL), 0);
    s_trace.clear();
    // With a post-race camera mode set, water state, human physics and foot shadows are skipped
    // while the completion check and cameras still run.
    g_postRaceCameraMode = 5;
    RunRaceTick(nullptr, 0);
    EXPECT_EQ(At(RACE_STEP_WATER_STATE), -1);
    EXPECT_EQ(At(RACE_STEP_HUMAN_PHYSICS), -1);
    EXPECT_EQ(At(RACE_STEP_FOOT_SHADOWS), -1);
    EXPECT_GE(At(RACE_STEP_COMPLETION), 0);
    EXPECT_GE(At(RACE_STEP_CAMERAS), 0);

    // A racer count from a hostile demo file stays inside the five race records.
    s_trace.clear();
    g_postRaceCameraMode = 0;
    g_raceType = RACE_MULTIPLAYER;
    // Counts far outside the five records: the tick still animates exactly five racers, moves
    // four, and the ring count of 5000 is cut to 999.
    g_numPlayers = 300;
    g_numViewports = 77;
    g_numHumans = -3;
    g_playerBase[0].ringCount = 5000;
    RunRaceTick(nullptr, 0);
    EXPECT_EQ(Count(RACE_STEP_ANIMATION), 5);
    EXPECT_EQ(Count(RACE_STEP_MOVEMENT), 4);
    EXPECT_EQ(g_playerBase[0].ringCount, 999);
}

TEST_F(RaceLoop, RaceEndsAfterItsFadeOut) {
    static int s_frames;
    s_frames = 0;
    // The hook runs at each frame-cap step, so s_frames counts frames; at 300 it finishes the race
    // and starts a fade-out of speed 16.
    g_raceTickTrace = [](int step, int) {
        if (step != RACE_STEP_FRAME_CAP)
            return;
        if (++s_frames == 300) {
            g_raceFinished = 1;
            StartFadeOut(16);
        }
    };
    int before = g_saveBlock[SAVE_WORD_RACES_STARTED];
    EXPECT_EQ(RunRace(RACE_ENTRY_SETUP), RACE_EXIT_FINISHED);
    EXPECT_EQ(g_fadeLevel, FADE_LEVEL_BLACK);
    // The race must end within 20 frames of the fade starting, counted once in races started, with
    // mirror off and the ghost frame limit at 32768.
    EXPECT_GT(s_frames, 300);
    EXPECT_LT(s_frames, 320);
    EXPECT_EQ(g_saveBlock[SAVE_WORD_RACES_STARTED], before + 1);
    EXPECT_EQ(g_mirrorMode, 0);
    EXPECT_EQ(g_ghostMaxFrames, 32768);
}

TEST_F(RaceLoop, PauseRestartRunsTheSetUpAgainAndQuitLeaves) {
    // Each race counts one more race started; the script restarts the first race from the
    // pause menu and quits the second.
    static int s_base, s_race, s_frame;
    s_base = g_saveBlock[SAVE_WORD_RACES_STARTED];
    s_race = 0;
    s_frame = 0;
    g_raceTickTrace = [](int step, int) {
        if (step != RACE_STEP_FRAME_CAP)
            return;
        // The races-started counter grows each time setup runs, so a restart shows as a new race
        // and the frame count starts again at 0.
        int race = g_saveBlock[SAVE_WORD_RACES_STARTED] - s_base;
        if (race != s_race) {
            s_race = race;
            s_frame = 0;
        }
        s_frame++;
        struct Step { int frame; SDL_Scancode key; bool down; };
        // Each key is pressed for two frames and the next comes two frames later: Return, one
        // Down, Return for the first race; the quit script presses Down twice before its Return.
        static const Step restart[] = {
            {300, SDL_SCANCODE_RETURN, true}, {302, SDL_SCANCODE_RETURN, false},
            {304, SDL_SCANCODE_DOWN, true}, {306, SDL_SCANCODE_DOWN, false},
            {308, SDL_SCANCODE_RETURN, true}, {310, SDL_SCANCODE_RETURN, false}};
        static const Step quit[] = {
            {300, SDL_SCANCODE_RETURN, true}, {302, SDL_SCANCODE_RETURN, false},
            {304, SDL_SCANCODE_DOWN, true}, {306, SDL_SCANCODE_DOWN, false},
            {308, SDL_SCANCODE_DOWN, true}, {310, SDL_SCANCODE_DOWN, false},
            {312, SDL_SCANCODE_RETURN, true}, {314, SDL_SCANCODE_RETURN, false}};
        if (s_race == 1) {
            for (const Step& st : restart)
                if (st.frame == s_frame)
                    Key(st.key, st.down);
        } else {
            for (const Step& st : quit)
                if (st.frame == s_frame)
                    Key(st.key, st.down);
        }
        ASSERT_LT(s_frame, 2000) << "the race was not left";
    };
    EXPECT_EQ(RunRace(RACE_ENTRY_SETUP), RACE_EXIT_QUIT);
    EXPECT_EQ(s_race, 2);
    EXPECT_EQ(g_raceResult, RACE_RESULT_QUIT);
    EXPECT_EQ(g_fadeLevel, FADE_LEVEL_BLACK);
    // The race is left within 20 frames of the quit script's last key release.
    EXPECT_GT(s_frame, 314);
    EXPECT_LT(s_frame, 314 + 20);
}

TEST_F(RaceLoop, TitleDemoEndsWhenItsRecordingRunsOut) {
    g_demoMode = DEMO_TITLE;
    g_titleLogoAngle = 0;   // mirror on the title screen, but never in a title demo
    g_ghostMaxFrames = 50;  // as the demo file's header set it
    // Fifty recorded words, matching the frame limit the demo header sets, so the demo runs out
    // after them.
    for (int i = 0; i < 50; i++)
        g_taGhostSource[i] = 0x1000;
    int tod = g_timeOfDay;
    int before = g_saveBlock[SAVE_WORD_RACES_STARTED];
    static int s_frames;
    s_frames = 0;
    // Checked once, at the first frame: effects play at half volume and mirroring is off while the
    // demo runs.
    g_raceTickTrace = [](int step, int) {
        if (step == RACE_STEP_FRAME_CAP)
            s_frames++;
        if (step == RACE_STEP_FRAME_CAP && s_frames == 1) {
            EXPECT_EQ(g_optSfxVolume, 2);   // effects at half volume while the demo plays
            EXPECT_EQ(g_mirrorMode, 0);
        }
    };
    EXPECT_EQ(RunRace(RACE_ENTRY_SETUP), RACE_EXIT_TITLE_DEMO);
    EXPECT_EQ(g_optSfxVolume, 4);
    EXPECT_EQ(g_raceResult, RACE_RESULT_ENDED);
    EXPECT_EQ(g_timeOfDay, tod);   // the demo's own conditions stand
    EXPECT_EQ(g_saveBlock[SAVE_WORD_RACES_STARTED], before);
    // After the demo the volume is back at 4, the result is ended, time of day is untouched and no
    // race was counted.
    EXPECT_GT(s_frames, 64);   // the fade-in from black (speed 4 from the race start) finishes first
}

TEST_F(RaceLoop, StartLeavesAReplay) {
    g_demoMode = DEMO_REPLAY;
    g_ghostMaxFrames = 32768;
    static int s_frames;
    s_frames = 0;
    g_raceTickTrace = [](int step, int) {
        // At frame 400 player 2's start key is pressed; the replay must end within 30 frames with
        // a fade speed of 12.
        if (step == RACE_STEP_FRAME_CAP && ++s_frames == 400)
            Key(SDL_SCANCODE_P, true);   // player 2's start key also counts
    };
    EXPECT_EQ(RunRace(RACE_ENTRY_SETUP), RACE_EXIT_REPLAY);
    Key(SDL_SCANCODE_P, false);
    EXPECT_EQ(g_fadeSpeed, 12);
    EXPECT_LT(s_frames, 400 + 30);
}

TEST_F(RaceLoop, DroppedNetworkRaceLeavesForTheNetworkScreen) {
    g_netSessionActive = 1;
    g_isNetworkGame = 1;
    g_netGameStarted = 1;
    g_netPlayerCount = 2;
    g_numPlayers = g_numViewports = 2;
    memset(g_netGameInfoDest, 0, sizeof(g_netGameInfoDest));
    g_netGameInfoDest[4] = 2;   // track index 2: the Ruin
    g_netGameInfoDest[6] = 1;   // balloon race
    g_netGameInfoDest[8] = 2;   // snow
    g_netGameInfoDest[10] = 3;  // night
    static int s_frames, s_trackRaced;
    s_frames = 0;
    s_trackRaced = 0;
    g_raceTickTrace = [](int step, int) {
        // Taken at the first hook call, before leaving the race loads the menu scene and resets
        // the track.
        if (s_frames == 0)
            s_trackRaced = g_trackId;   // leaving for the menus loads the menu scene (track 0)
        // At frame 20 the link is marked dropped and a fade-out starts; the loop must leave within
        // 30 frames.
        if (step == RACE_STEP_FRAME_CAP && ++s_frames == 20) {
            g_netDisconnectFlag = 1;
            StartFadeOut(12);
        }
    };
    EXPECT_EQ(RunRace(RACE_ENTRY_SETUP), RACE_EXIT_NETWORK_DROPPED);
    EXPECT_EQ(s_trackRaced, TRACK_VESPIN_RUIN);
    EXPECT_EQ(g_trackId, 0);   // the menu scene is set up again, which clears the track
    EXPECT_EQ(g_raceSubMode, SUBMODE_BALLOON);
    EXPECT_EQ(g_weatherType, WEATHER_SNOW);
    EXPECT_EQ(g_timeOfDay, TOD_NIGHT);
    // The race settings came from the game-info bytes above, and leaving clears the session and
    // network-game flags and sets the start state to 1.
    EXPECT_EQ(g_netGameStartState, 1);
    EXPECT_EQ(g_netSessionActive, 0);
    EXPECT_EQ(g_isNetworkGame, 0);
    EXPECT_LT(s_frames, 20 + 30);
}

TEST(RaceSettings, LobbyValuesOutOfRangeKeepTheCurrentSettings) {
    g_netGameStarted = 0;   // a client takes the host's record first
    // Every lobby byte is 0xFF, out of range for each setting, so track, sub mode, weather and
    // time of day keep their values while the start state becomes 3 and the game info still gets a
    // byte-for-byte copy of the lobby record.
    memset(g_netLobbyConfigBuf, 0xFF, sizeof(g_netLobbyConfigBuf));
    g_trackId = TRACK_TORVEN_CITY;
    g_raceSubMode = SUBMODE_NORMAL;
    g_weatherType = WEATHER_RAIN;
    g_timeOfDay = TOD_DAY;
    NetApplyRaceSettings();
    EXPECT_EQ(g_trackId, TRACK_TORVEN_CITY);
    EXPECT_EQ(g_raceSubMode, SUBMODE_NORMAL);
    EXPECT_EQ(g_weatherType, WEATHER_RAIN);
    EXPECT_EQ(g_timeOfDay, TOD_DAY);
    EXPECT_EQ(g_netGameStartState, 3);
    EXPECT_EQ(memcmp(g_netGameInfoDest, g_netLobbyConfigBuf, NET_GAME_INFO_BYTES), 0);
}

TEST(RaceSettings, TimeOfDayAndWeatherOfALocalRace) {
    struct Case {
        int track, type, sub, option, demo;
        int weather;     // expected, or -1: drawn from Random
        bool draws;      // Random() is drawn
    } cases[] = {
        {TRACK_GLIMAR_EMERALD, RACE_GP, SUBMODE_NORMAL, WC_RAIN, DEMO_NONE, WEATHER_CLEAR, false},
        {TRACK_BALMIR_ISLAND, RACE_TIMEATTACK, SUBMODE_NORMAL, WC_RANDOM, DEMO_NONE, WEATHER_CLEAR, false},
        {TRACK_BALMIR_ISLAND, RACE_TIMEATTACK, SUBMODE_REVERSE, WC_SNOW, DEMO_NONE, WEATHER_CLEAR, false},
        {TRACK_BALMIR_ISLAND, RACE_TIMEATTACK, SUBMODE_BALLOON, WC_SNOW, DEMO_NONE, WEATHER_SNOW, false},
        {TRACK_TORVEN_CITY, RACE_GP, SUBMODE_NORMAL, WC_CLEAR, DEMO_NONE, WEATHER_CLEAR, false},
        {TRACK_TORVEN_CITY, RACE_GP, SUBMODE_NORMAL, WC_RAIN, DEMO_NONE, WEATHER_RAIN, false},
        {TRACK_KORBEL_FACTORY, RACE_MULTIPLAYER, SUBMODE_BALLOON, WC_SNOW, DEMO_NONE, WEATHER_SNOW, false},
        {TRACK_VESPIN_RUIN, RACE_GP, SUBMODE_NORMAL, WC_RANDOM, DEMO_NONE, -1, true},
    };
    // Each case starts at night with a weather value that no expected value depends on, loads the
    // track and checks the weather, the step from night to sunrise and one more race started.
    for (const Case& c : cases) {
        g_trackId = c.track;
        g_raceType = c.type;
        g_raceSubMode = c.sub;
        g_weatherConfig = c.option;
        g_demoMode = c.demo;
        g_timeOfDay = TOD_NIGHT;
        g_weatherType = 7;
        int before = g_saveBlock[SAVE_WORD_RACES_STARTED];
        Srand(1234);
        LoadTrackSinglePlayer();
        // After loading, the next draw is compared with the first draw from the same seed: they
        // differ exactly when the load consumed a random number.
        int next = Random();
        Srand(1234);
        int untouched = Random();
        EXPECT_EQ(next != untouched, c.draws) << "track " << c.track << " option " << c.option;
        if (c.weather >= 0) {
            EXPECT_EQ(g_weatherType, c.weather) << "track " << c.track << " option " << c.option;
        }
        EXPECT_EQ(g_timeOfDay, TOD_SUNRISE);   // night wraps round to sunrise
        EXPECT_EQ(g_saveBlock[SAVE_WORD_RACES_STARTED], before + 1);
    }

    // The random option: clear above 10922, else a second draw picks rain or snow.
    g_trackId = TRACK_VESPIN_RUIN;
    g_raceType = RACE_GP;
    g_raceSubMode = SUBMODE_NORMAL;
    g_weatherConfig = WC_RANDOM;
    // For seeds 1 to 199 the expected weather repeats the draws: a first value above 10922 gives
    // clear, otherwise a second value above 10922 gives rain and any other gives snow.
    for (unsigned seed = 1; seed < 200; seed++) {
        Srand(seed);
        int a = Random();
        int b = Random();
        int want = a > 10922 ? WEATHER_CLEAR : (b > 10922 ? WEATHER_RAIN : WEATHER_SNOW);
        Srand(seed);
        EXPECT_EQ(ChooseRaceWeather(), want) << "seed " << seed;
    }

    // Demos and replays keep their own conditions and count no race.
    for (int demo : {DEMO_TITLE, DEMO_REPLAY}) {
        g_demoMode = demo;
        g_timeOfDay = TOD_DAY;
        g_weatherType = WEATHER_RAIN;
        int before = g_saveBlock[SAVE_WORD_RACES_STARTED];
        LoadTrackSinglePlayer();
        EXPECT_EQ(g_timeOfDay, TOD_DAY);
        EXPECT_EQ(g_weatherType, WEATHER_RAIN);
        EXPECT_EQ(g_saveBlock[SAVE_WORD_RACES_STARTED], before);
    }
    // Left at none so later tests do not run in demo mode.
    g_demoMode = DEMO_NONE;
}
