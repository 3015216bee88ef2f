// The outer loop of screens and races: the attract cycle, the menus, the races and what
// follows them (podium, rival race, results, replays, unlocks, credits).
#include "shell/main_flow.h"
#include "shell/frontend_scene.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/game_loop.h"
#include "shell/ghost_flow.h"
#include "persist/ghost.h"
#include "shell/init.h"
#include "core/kelvax_globals.h"
#include "platform/platform.h"
#include "core/player_struct.h"
#include "input/input_words.h"
#include "shell/quick_race.h"
#include "race/race_records.h"
#include "race/race_timing.h"
#include "render/fade_overlay.h"
#include "sound/music_sdl.h"
#include "render/gl/r_gl_backend.h"
#include "core/util.h"
#include "persist/save.h"
#include "race/grand_prix.h"
#include "level/track_per_level.h"
#include "race/race.h"
#include "race/race_setup.h"
#include "race/race_update.h"
#include "render/camera.h"
#include "render/render_scene.h"
#include "render/render_track_d3d.h"
#include "render/view_matrix.h"
#include "shell/shutdown.h"
#include "shell/stage_probe.h"
#include "sound/replay_voice.h"
#include "sound/sound.h"
#include "ui/flow_screens.h"

// A quick race's input words: racer 0's words written to, or read from, a file of
// little-endian 16-bit words, one per tick.
static FILE* s_recordFile = nullptr;
// The words read from the input file; the buffer is freed and the pointer nulled on every way out
// of RunQuickRace, so the word hook is installed only while it holds a file.
static InputWordFile s_input;
// Ticks the input hook has seen: it picks racer 0's word from the file and is printed at the end,
// and during a replay it counts ticks only until the recording ends.
static long s_quickTicks = 0;

// At most an hour of race ticks is read.
#define QUICK_RACE_INPUT_CAP (30L * 60 * 60)

// Racer 0's word of this tick from the input file, in place of the keys.
static uint16_t QuickRaceFileWord(uint16_t) {
    // QuickRaceInput advances the counter after each tick, so tick N reads word N of the file,
    // starting at word 0.
    return InputFileWord(&s_input, s_quickTicks);
}

// Runs once per race tick with the tick's words: racer 0's word is appended low byte first (0x1234
// is written as 0x34 then 0x12), then the tick is counted.
static void QuickRaceInput(uint16_t* words) {
    if (s_recordFile) {
        unsigned char b[2] = {static_cast<unsigned char>(words[0] & 0xFF), static_cast<unsigned char>(words[0] >> 8)};
        fwrite(b, 1, 2, s_recordFile);
        // Kept on disk as it goes: a race cut short by closing the window still has its words.
        fflush(s_recordFile);
    }
    s_quickTicks++;
}

// The record is hashed byte by byte, so any padding inside Player counts too; with no racer table
// the hash is just the starting value.
uint64_t RaceStateHash() {
    uint64_t h = 0xcbf29ce484222325ull;
    if (!g_playerBase)
        return h;
    for (int r = 0; r < PLAYER_RACE_SLOTS; r++) {
        // The wrong-way indicator's fields are kept by the HUD as it draws, so a race drawn
        // every tick and one run headless differ there and nowhere else: they are left out.
        Player rec;
        // Works on a copy, so clearing the HUD fields never touches the live racer.
        memcpy(&rec, &g_playerBase[r], sizeof(rec));
        rec.progressHighWater = 0;
        rec.wrongWayTimer = 0;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&rec);
        for (size_t i = 0; i < sizeof(Player); i++) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

// After a quick time attack: a record becomes the new ghost, written at once.
static void QuickTimeAttackRecord() {
    // A result of 1 means the ghost file was written and 2 means it was not; any other result
    // prints nothing, though the path is built either way from racer 0's character.
    int stored = TimeAttackStoreRecord();
    char ghost[256];
    BuildGhostPath(ghost, sizeof(ghost), GHOST_BASE_DIR, g_playerBase[0].charId);
    if (stored == 1)
        fprintf(stderr, "New record: ghost saved to %s\n", ghost);
    else if (stored == 2)
        fprintf(stderr, "New record, but its ghost could not be saved to %s\n", ghost);
}

// A race on one track with racer 0 at the keyboard: a grand prix with the other four
// computer-driven, or a time attack against the ghost.
static int RunQuickRace(int track) {
    // Both files are opened before any race is assigned, so a bad path ends the run with status 1
    // before anything runs.
    if (CmdInputPath() && !LoadInputWordFile(CmdInputPath(), QUICK_RACE_INPUT_CAP, &s_input)) {
        fprintf(stderr, "Cannot read input words from %s\n", CmdInputPath());
        free(s_input.words);
        s_input.words = nullptr;
        return 1;
    }
    // Opened with "wb", so an existing file is overwritten from its start.
    if (CmdRecordPath()) {
        s_recordFile = fopen(CmdRecordPath(), "wb");
        if (!s_recordFile) {
            fprintf(stderr, "Cannot write input words to %s\n", CmdRecordPath());
            free(s_input.words);
            s_input.words = nullptr;
            return 1;
        }
    }
    // Only a time attack passes the sub-mode on; balloon and ordinary quick races pass 0 as their
    // last argument.
    if (CmdRaceType() == RACE_TIMEATTACK)
        TimeAttackAssign(track, CmdCharacter(), CmdSubMode());
    else if (CmdSubMode() == SUBMODE_BALLOON)
        BalloonRaceAssign(track, CmdCharacter(), 0);
    else
        QuickRaceAssign(track, CmdCharacter(), 0);
    // The command-line tick limit holds only for this race; it is set back to 0 once the race is
    // over.
    g_raceTickLimit = CmdMaxTicks();

    // The hooks are installed only around RunRace; without an input file, racer 0 reads the keys.
    g_raceInputHook = QuickRaceInput;
    g_racer0WordHook = s_input.words ? QuickRaceFileWord : nullptr;
    int exit = RunRace(RACE_ENTRY_SETUP);
    g_raceInputHook = nullptr;
    g_racer0WordHook = nullptr;
    CalculateChampionshipPoints();
    // A record is stored only when a time attack ends finished; a quit or a tick limit stores
    // nothing.
    if (g_raceType == RACE_TIMEATTACK && exit == RACE_EXIT_FINISHED)
        QuickTimeAttackRecord();

    g_raceTickLimit = 0;
    int finished = QuickRaceFinishedRacers();
    // One line of hash, ticks and finished racers: two runs of the same track from the same input
    // file can be compared by it.
    fprintf(stderr, "state %016llx ticks %ld finished %d\n", static_cast<unsigned long long>(RaceStateHash()),
            s_quickTicks, finished);
    int ok = 1;
    // The file's close is checked, so a failed final write makes the run's status 1.
    if (s_recordFile && fclose(s_recordFile) != 0) {
        fprintf(stderr, "Writing %s failed\n", CmdRecordPath());
        ok = 0;
    }
    s_recordFile = nullptr;
    free(s_input.words);
    s_input.words = nullptr;
    return ok ? 0 : 1;
}

// The state when a replay's recording has been played: the hook sees the state a tick ends
// in before the next tick starts.
static int s_replayOverBefore = 0;
// Set once, when the hook first sees the recording over; it stops the tick count and fixes the
// hash.
static int s_replayCaught = 0;
// The hash of the state the last recorded tick ended in.
static uint64_t s_replayHash = 0;

// The end flag is sampled at the end of this call and read at the start of the next, so the hash
// is taken from the state the last recorded tick left, before another tick changes it.
static void ReplayTick(uint16_t*) {
    if (s_replayOverBefore && !s_replayCaught) {
        s_replayCaught = 1;
        s_replayHash = RaceStateHash();
    }
    // Left as a title demo is left when its recording ends (once no other fade runs).
    if (s_replayCaught && g_raceResult != RACE_RESULT_ENDED && g_fadeState == FADE_NONE && !g_raceFinished) {
        g_raceResult = RACE_RESULT_ENDED;
        StartFadeOut(12);
    }
    // Counting stops at the catch, so the printed ticks are the ticks the recording covered.
    if (!s_replayCaught)
        s_quickTicks++;
    s_replayOverBefore = ReplayPlaybackOver();
}

// Plays a replay log or demo file in the window and leaves when it ends.
static int RunReplay(const char* path) {
    // The file's kind, title demo or log, is decided by IsTitleDemoFile and passed to the set-up.
    if (!ReplaySetup(path, IsTitleDemoFile(path))) {
        fprintf(stderr, "Cannot play %s\n", path);
        return 1;
    }
    g_raceInputHook = ReplayTick;
    RunRace(RACE_ENTRY_SETUP);
    g_raceInputHook = nullptr;
    // If the race loop ends before the end was caught (the window closed), the hash is taken from
    // the state it stopped in.
    if (!s_replayCaught)
        s_replayHash = RaceStateHash();
    ReplayFinish();
    fprintf(stderr, "state %016llx ticks %ld\n", static_cast<unsigned long long>(s_replayHash), s_quickTicks);
    return 0;
}

int g_savedDemoMode = 0;
int g_specialRacePlacement = 0;
// Set by PostRaceDispatch when the race was networked; a multiplayer rematch refusal then returns
// to the network screen instead of the mode menu.
int g_multiplayerWasActive = 0;
// The number of humans before the results screen, restored when a multiplayer rematch is chosen.
int g_savedNumHumans = 1;
// Racer 0's lap times, points, laps completed and place, saved when the grand-prix results ask for
// a replay.
int32_t g_replayPointsLaps[3];
int32_t g_replayPointsTotal = 0;
int g_replayLapCount = 0;
int g_replayPlacement = 0;
int (*g_flowScreenHook)(int screen, int arg) = nullptr;
void (*g_flowRaceHook)(int entry) = nullptr;

// Runs a screen, or asks the tester's hook for its answer first.
static int Screen(int id, int arg = 0) {
    // The race's records and unlocks are settled before its results are shown (a replay's
    // results show what the race itself earned).
    if (id == FLOW_SCREEN_RESULTS && g_demoMode == DEMO_NONE)
        CalculateChampionshipPoints();
    // The probe sees every screen, including those whose answer comes from the hook.
    StageProbeScreen(id);
    if (g_flowScreenHook) {
        int r = g_flowScreenHook(id, arg);
        // Any answer other than FLOW_RUN_SCREEN replaces the screen, which then never runs.
        if (r != FLOW_RUN_SCREEN)
            return r;
    }
    switch (id) {
    case FLOW_SCREEN_VAMO_LOGO: return VamoLogoScreen();
    case FLOW_SCREEN_QM_LOGO: return QuillmereLogoScreen();
    case FLOW_SCREEN_TITLE: return TitleScreen();
    case FLOW_SCREEN_MAIN_MENU: return MainMenuScreen();
    case FLOW_SCREEN_TIME_ATTACK_MODE: return TimeAttackModeSelect();
    case FLOW_SCREEN_MULTIPLAYER: return MultiPlayerScreen();
    case FLOW_SCREEN_MULTI_MODE: return MultiPlayerModeSelect();
    case FLOW_SCREEN_CHARACTER: return CharacterSelectScreen();
    case FLOW_SCREEN_COURSE: return CourseSelectScreen();
    case FLOW_SCREEN_NETWORK: return NetworkScreen();
    case FLOW_SCREEN_NETWORK_AGAIN: return NetworkScreenReentry();
    case FLOW_SCREEN_OPTIONS: return OptionsMenuScreen();
    case FLOW_SCREEN_LOAD_SAVE: return LoadSaveScreen();
    case FLOW_SCREEN_TIME_RANKING: return TimeRankingScreen();
    case FLOW_SCREEN_RESULTS: return ResultsScreen(arg);
    case FLOW_SCREEN_CREDITS: return CreditsScreen();
    // The emerald screen gives no answer of its own; 1 is returned for it.
    case FLOW_SCREEN_EMERALDS: ShowEmeraldUnlockScreen(); return 1;
    // An id with no screen answers as an exit, which ends the flow.
    default: return SCREEN_RESULT_EXIT;
    }
}

// The viewport geometry is applied again after the counts change, so the screen layout matches one
// view.
static void OneHumanOneView() {
    g_numHumans = 1;
    g_numViewports = 1;
    ApplyViewportGeometry();
}

// Applied each time the main menu is entered while the unlock switch is on.
static void ApplyUnlockAll() {
    g_saveBlock[5] = 1;
    for (int w = 6; w <= 15; w++)
        g_saveBlock[w] = 2;
    g_superPexoSeed = 40;
}

// The flow's states; a race and what follows it are steps of the same loop.
enum FlowState {
    ST_TITLE_SEQUENCE,
    ST_TITLE_SCREEN,
    ST_MAIN_MENU_INIT,
    ST_MAIN_MENU,
    ST_CHAR_SELECT,
    ST_TIME_ATTACK_SELECT,
    ST_TIME_ATTACK_DONE,
    ST_MULTI_MODE_SELECT,
    ST_NETWORK_SCREEN,
    ST_NETWORK_DISPATCH,
    ST_RACE_SETUP,
    ST_RACE_START,
    ST_POST_RACE_DISPATCH,
    ST_SPECIAL_UNLOCK,
    // The only state that runs Shutdown before RunMainFlow returns 0.
    ST_SHUTDOWN,
    // Leaves the loop through the default case: RunMainFlow returns 0 without Shutdown.
    ST_END
};

// The codes every screen shares; 1 when code was one of them (next state in *next).
static int CommonResult(int code, int* next) {
    switch (code) {
    case SCREEN_RESULT_EXIT: *next = ST_END; return 1;
    case SCREEN_RESULT_QUIT: *next = ST_SHUTDOWN; return 1;
    // An attract answer stops the CD music before the logos start again.
    case SCREEN_RESULT_ATTRACT: StopCD(); *next = ST_TITLE_SEQUENCE; return 1;
    default: return 0;
    }
}

static int s_multiCount = 0;      // humans chosen on the join screen
static int s_podiumShown = 0;     // the race loop last ran a podium scene
static int s_networkResult = 0;   // the lobby's answer, for the network dispatch

// A code the flow does not know leads back to the title.
static int UnknownResult(int code, const char* screen) {
    DebugLog("main flow: unknown result %d from %s; back to the title\n", code, screen);
    // Goes to the title screen, not the logos, so start-up is not run again.
    return ST_TITLE_SCREEN;
}

static int RunFlowRace(int entry) {
    // The hook is told the entry before the race starts; the race's exit code is returned
    // unchanged.
    if (g_flowRaceHook)
        g_flowRaceHook(entry);
    return RunRace(entry);
}

static int IsGhostRace() {
    // A ghost is raced only in a time attack with the ghost switched on and a sub-mode at or below
    // SUBMODE_REVERSE.
    return g_raceType == RACE_TIMEATTACK && g_ghostToggle == 1 && g_raceSubMode <= SUBMODE_REVERSE;
}

// After the course screen: the ghost of a time attack, then the race.
static void PrepareChosenRace() {
    if (IsGhostRace()) {
        // When ghost data loads, the race runs two racers, the second being the ghost; when none
        // loads, racer 0 runs alone.
        LoadGhostData();
        if (g_ghostDataExists)
            g_numPlayers = 2;
    } else {
        g_ghostDataExists = 0;
    }
    // Set for every chosen race, ghost or not, from racer 0's character.
    g_ghostCharId = g_playerBase[0].charId;
    g_netSessionActive = 0;
}

// What the race loop's exit leads to.
static int AfterRace(int exit) {
    switch (exit) {
    // A dropped network race goes back to the network screen without results.
    case RACE_EXIT_NETWORK_DROPPED:
        return ST_NETWORK_SCREEN;
    case RACE_EXIT_QUIT:
        // A quit during a network race goes to the main menu; a local multiplayer quit goes back
        // to the mode menu with one human and one view; a championship quit with a checkpoint off
        // the emerald track still gets its unlock screen.
        if (g_isNetworkGame || g_netSessionActive)
            return ST_MAIN_MENU_INIT;
        if (g_raceType == RACE_MULTIPLAYER) {
            OneHumanOneView();
            ResetInputState();
            InitOptionStuff();
            return ST_MULTI_MODE_SELECT;
        }
        if (g_raceType == RACE_CHAMPIONSHIP && g_raceCheckpoint && g_trackId != TRACK_GLIMAR_EMERALD)
            return ST_SPECIAL_UNLOCK;
        return ST_MAIN_MENU_INIT;
    // A title demo's end goes back to the logos after its replay is closed.
    case RACE_EXIT_TITLE_DEMO:
        ReplayFinish();
        OneHumanOneView();
        return ST_TITLE_SEQUENCE;
    // A replay's exit goes straight to the results.
    case RACE_EXIT_REPLAY:
        return ST_POST_RACE_DISPATCH;
    default:
        break;
    }
    // The race and its fade-out are over.
    if (g_demoMode == DEMO_TITLE) {
        ReplayFinish();
        OneHumanOneView();
        return ST_TITLE_SEQUENCE;
    }
    // A podium scene cut short (a tick limit) is over all the same: it never leads to another.
    int podiumOver = s_podiumShown;
    s_podiumShown = 0;
    // The first exit of a finished race that is not a demo leads to another race run (podium or
    // rival race); the exit after a podium has the flag set and falls through to the results.
    // Example: a grand prix race exits with the flag 0, the podium runs with the flag set, and its
    // exit goes on to the results.
    if (g_demoMode == DEMO_NONE && g_raceFinished <= RACE_FINISH_LIMIT && !podiumOver) {
        // Time attack and balloon multiplayer have no podium: they go to their results at once.
        if (g_raceType == RACE_TIMEATTACK || (g_raceType == RACE_MULTIPLAYER && g_raceSubMode == SUBMODE_BALLOON)) {
            WriteRecordingEndMark();
            return ST_POST_RACE_DISPATCH;
        }
        // Five collections and a place from 1 to 3 lead to the rival race, which starts at once
        // with two racers while racer 0's place is kept for the unlock.
        if (g_raceType == RACE_GP && g_p1CollectionCount == 5 && g_playerBase[0].racePosition >= 1 &&
            g_playerBase[0].racePosition <= 3) {
            CalculateChampionshipPoints();
            g_specialRacePlacement = g_playerBase[0].racePosition;
            SetupSpecialRace();
            memset(g_trackEventTimer, 0, sizeof(g_trackEventTimer));
            g_cdPlaybackState = 0;
            g_numPlayers = 2;
            return ST_RACE_START;
        }
        // Otherwise the podium scene runs as a race started at its start entry, with event timers
        // cleared first.
        AdvanceGrandPrixTrack();
        memset(g_trackEventTimer, 0, sizeof(g_trackEventTimer));
        s_podiumShown = 1;
        return ST_RACE_START;
    }
    // A race outside demos ends its recording here; after a demo, with music on, the saved
    // sound-effect volume is put back.
    if (g_demoMode == DEMO_NONE)
        WriteRecordingEndMark();
    else if (g_musicEnabled == 1)
        g_optSfxVolume = g_optSfxVolumeSave;
    return ST_POST_RACE_DISPATCH;
}

static void CopyLapsForResults() {
    // Humans are clamped to 0..4 and each gets three slots: with 2 humans, entries 0 to 5 are
    // filled.
    int humans = g_numHumans < 0 ? 0 : (g_numHumans > 4 ? 4 : g_numHumans);
    for (int i = 0; i < humans; i++) {
        const Player* p = &g_playerBase[i];
        // Only the low 24 bits of each lap time are copied.
        g_racePointsLaps[3 * i] = p->lap1Time & 0xFFFFFF;
        g_racePointsLaps[3 * i + 1] = p->lap2Time & 0xFFFFFF;
        g_racePointsLaps[3 * i + 2] = p->lap3Time & 0xFFFFFF;
    }
}

static int PostRaceDispatch() {
    // After a network race the single-player track is loaded again and the race is marked as
    // networked for the choice below.
    if (g_isNetworkGame || g_netSessionActive) {
        g_netSessionActive = 0;
        LoadTrackSinglePlayer();
        g_multiplayerWasActive = 1;
    } else {
        g_multiplayerWasActive = 0;
    }
    if (g_raceType == RACE_MULTIPLAYER) {
        CopyLapsForResults();
        g_savedNumHumans = g_numHumans;
        // The results screen is given 2 for balloon races and 1 otherwise; answer 1 is a rematch
        // with the same humans, answer 2 or attract leaves multiplayer, anything else goes to the
        // main menu.
        int r = Screen(FLOW_SCREEN_RESULTS, g_raceSubMode == SUBMODE_BALLOON ? 2 : 1);
        if (r == 1) {
            g_numHumans = g_savedNumHumans;
            ApplyViewportGeometry();
            return ST_RACE_SETUP;
        }
        if (r == 2 || r == SCREEN_RESULT_ATTRACT) {
            OneHumanOneView();
            InitOptionStuff();
            if (g_multiplayerWasActive) {
                g_isNetworkGame = 0;
                // The re-entry network screen's answer is kept for the network dispatch state to
                // act on.
                s_networkResult = Screen(FLOW_SCREEN_NETWORK_AGAIN);
                return ST_NETWORK_DISPATCH;
            }
            return ST_MULTI_MODE_SELECT;
        }
        return ST_MAIN_MENU_INIT;
    }
    if (g_raceType == RACE_TIMEATTACK) {
        // Only sub-modes at or below SUBMODE_REVERSE store a record; the others clear the result.
        if (g_raceSubMode <= SUBMODE_REVERSE)
            TimeAttackStoreRecord();
        else
            g_timeAttackResult = 0;
        static const int kType[4] = {3, 4, 6, 5};
        // The sub-mode picks the results type, and out-of-range sub-modes use entry 0: sub-mode 2
        // gives type 6.
        int sub = g_raceSubMode >= 0 && g_raceSubMode <= 3 ? g_raceSubMode : 0;
        int r = Screen(FLOW_SCREEN_RESULTS, kType[sub]);
        // A retry resets the ghost's read and write positions and adds the ghost racer back when
        // ghost data exists and the switch is on.
        if (r == 1) {
            if (g_raceSubMode <= SUBMODE_REVERSE)
                g_replayCharIds[1] = g_ghostCharId;
            g_ghostWriteIndex = 0;
            g_ghostReadIndex = 0;
            if (g_numPlayers == 1 && g_raceSubMode <= SUBMODE_REVERSE && g_ghostDataExists && g_ghostToggle == 1)
                g_numPlayers = 2;
            return ST_RACE_SETUP;
        }
        return ST_MAIN_MENU_INIT;
    }
    if (g_raceType == RACE_GP) {
        // Emeralds are shown before the results, outside demos only; the flag defers their commit
        // until the results are left without a replay.
        if (g_demoMode == DEMO_NONE && g_raceCheckpoint && g_trackId != TRACK_GLIMAR_EMERALD) {
            Screen(FLOW_SCREEN_EMERALDS);
            g_savedDemoMode = 1;
        }
        int r = Screen(FLOW_SCREEN_RESULTS, 0);
        g_demoMode = DEMO_NONE;
        // Answer 0 starts a replay of this race; the replay's own exit comes back here with the
        // demo mode set, skipping the emerald screen, and the later answer commits the emeralds.
        if (r == 0) {
            const Player* p = &g_playerBase[0];
            g_replayPointsLaps[0] = p->lap1Time;
            g_replayPointsLaps[1] = p->lap2Time;
            g_replayPointsLaps[2] = p->lap3Time;
            g_replayPointsTotal = g_racePointsTotal[0];
            g_replayLapCount = p->lapsCompleted;
            g_replayPlacement = p->racePosition;
            g_demoMode = DEMO_REPLAY;
            SetupReplayData();
            return ST_RACE_SETUP;
        }
        if (g_savedDemoMode)
            CommitEmeralds();
        if (r == 1)
            return ST_RACE_SETUP;
        // Answer 2 after first place on the emerald track runs the credits and then the logos.
        if (r == 2 && g_trackId == TRACK_GLIMAR_EMERALD && g_playerBase[0].racePosition == 1) {
            ResetInputState();
            Screen(FLOW_SCREEN_CREDITS);
            return ST_TITLE_SEQUENCE;
        }
        if (r != 2)
            DebugLog("main flow: results answered %d; back to the menu\n", r);
        return ST_MAIN_MENU_INIT;
    }
    if (g_raceType == RACE_SPECIAL) {
        // A rival race that ran to its final camera becomes a championship race started at once;
        // any other end goes to the main menu.
        if (g_raceFinished == RACE_FINISH_CAMERA_DONE) {
            g_raceType = RACE_CHAMPIONSHIP;
            InitRaceStart();
            return ST_RACE_START;
        }
        return ST_MAIN_MENU_INIT;
    }
    if (g_raceType == RACE_CHAMPIONSHIP) {
        // A championship with a checkpoint off the emerald track goes to the unlock; otherwise
        // points are settled and the race type goes back to grand prix.
        if (g_raceCheckpoint && g_trackId != TRACK_GLIMAR_EMERALD)
            return ST_SPECIAL_UNLOCK;
        CalculateChampionshipPoints();
        g_raceType = RACE_GP;
    }
    return ST_MAIN_MENU_INIT;
}

static int SpecialRaceUnlock() {
    // The rival race changed racer 0's place; the grand-prix place kept before it is restored
    // first, so emeralds are counted from it.
    g_playerBase[0].racePosition = static_cast<int16_t>(g_specialRacePlacement);
    CollectRaceEmeralds();
    Screen(FLOW_SCREEN_EMERALDS);
    CommitEmeralds();
    if (g_raceType == RACE_CHAMPIONSHIP) {
        CalculateChampionshipPoints();
        g_raceType = RACE_GP;
    }
    return ST_MAIN_MENU_INIT;
}

static int TitleSequence() {
    // Exit or quit on either logo ends the flow without Shutdown.
    InitCD();
    ResetInputState();
    int r = Screen(FLOW_SCREEN_VAMO_LOGO);
    // The screen is black between the two logos: the rest of start-up goes here.
    FinishStartUp();
    if (r == SCREEN_RESULT_EXIT || r == SCREEN_RESULT_QUIT)
        return ST_END;
    r = Screen(FLOW_SCREEN_QM_LOGO);
    if (r == SCREEN_RESULT_EXIT || r == SCREEN_RESULT_QUIT)
        return ST_END;
    return ST_TITLE_SCREEN;
}

static int TitleScreenEntry() {
    ResetInputState();
    InitTitleScreen();
    DebugLog("RenderMode=RENDER_SOFT\n");
    DebugLog("SWIDTH=%i SHEIGHT=%i SBPP=%i TW=%i\n", 640, 480, 16, 640);
    int r = Screen(FLOW_SCREEN_TITLE);
    if (r == SCREEN_RESULT_EXIT)
        return ST_END;
    if (r == SCREEN_RESULT_QUIT)
        return ST_SHUTDOWN;
    // Answer 2 starts a title demo as a computer-driven, local race; when no demo can be chosen
    // the demo mode is cleared and the main menu follows.
    if (r == 2) {
        g_demoMode = DEMO_TITLE;
        if (AutoSelectDemo()) {
            g_computerDrivesRacer0 = 0;
            g_isNetworkGame = 0;
            g_netSessionActive = 0;
            return ST_RACE_SETUP;
        }
        g_demoMode = DEMO_NONE;
    }
    return ST_MAIN_MENU_INIT;
}

static int MainMenu() {
    if (CmdUnlock())
        ApplyUnlockAll();
    // Each entry to the menu clears the track, the network flags and the view count, with five
    // racers by default.
    g_trackId = 0;
    g_isNetworkGame = 0;
    g_netSessionActive = 0;
    OneHumanOneView();
    g_numPlayers = 5;
    int next = ST_END;
    int r = Screen(FLOW_SCREEN_MAIN_MENU);
    switch (r) {
    case 0: StopCD(); return ST_TITLE_SCREEN;
    case 1:
        g_numPlayers = 5;
        g_raceSubMode = SUBMODE_NORMAL;
        g_raceType = RACE_GP;
        return ST_CHAR_SELECT;
    case 2: return ST_TIME_ATTACK_SELECT;
    case 3: {
        g_raceType = RACE_MULTIPLAYER;
        int n = Screen(FLOW_SCREEN_MULTIPLAYER);
        // An attract answer from the join screen is not sent to the logos; it is checked as a
        // player count like any other answer.
        if (CommonResult(n, &next) && n != SCREEN_RESULT_ATTRACT)
            return next;
        // Only 2 to 4 joined humans go on to the mode menu; other counts return to the main menu.
        if (n <= 1 || n > 4) {
            if (n > 4)
                DebugLog("main flow: %d players joined; back to the menu\n", n);
            return ST_MAIN_MENU;
        }
        s_multiCount = n;
        return ST_MULTI_MODE_SELECT;
    }
    case 4: return ST_NETWORK_SCREEN;
    case 5:
        // The load/save and ranking screens return to the options screen, and an exit from them
        // ends the flow; any other options answer leaves the loop.
        for (;;) {
            int o = Screen(FLOW_SCREEN_OPTIONS);
            if (o == SCREEN_RESULT_LOAD_SAVE || o == SCREEN_RESULT_TIME_RANKING) {
                int sub = Screen(o == SCREEN_RESULT_LOAD_SAVE ? FLOW_SCREEN_LOAD_SAVE : FLOW_SCREEN_TIME_RANKING);
                if (sub == SCREEN_RESULT_EXIT)
                    return ST_END;
                continue;
            }
            if (CommonResult(o, &next))
                return next;
            return ST_MAIN_MENU;
        }
    default:
        if (CommonResult(r, &next))
            return next;
        return UnknownResult(r, "the main menu");
    }
}

static int TimeAttackSelect() {
    g_raceType = RACE_TIMEATTACK;
    int next = ST_END;
    int r = Screen(FLOW_SCREEN_TIME_ATTACK_MODE);
    if (r == 0)
        return ST_MAIN_MENU;
    if (CommonResult(r, &next))
        return next;
    static const int kSub[5] = {0, SUBMODE_NORMAL, SUBMODE_REVERSE, SUBMODE_BALLOON, SUBMODE_TAG};
    // Answers 1 to 4 index the sub-mode table: 3 gives SUBMODE_BALLOON with one racer, and 4 (tag)
    // runs five racers.
    if (r < 1 || r > 4)
        return UnknownResult(r, "the time-attack menu");
    OneHumanOneView();
    g_numPlayers = 1;
    g_raceSubMode = kSub[r];
    if (r == 4)
        g_numPlayers = 5;
    return ST_TIME_ATTACK_DONE;
}

static int MultiModeSelect() {
    int next = ST_END;
    int r = Screen(FLOW_SCREEN_MULTI_MODE);
    if (r == 0)
        return ST_MAIN_MENU;
    if (CommonResult(r, &next))
        return next;
    if (r == 1)
        g_raceSubMode = SUBMODE_NORMAL;
    else if (r == 2)
        g_raceSubMode = SUBMODE_BALLOON;
    else
        return UnknownResult(r, "the multiplayer mode menu");
    g_raceType = RACE_MULTIPLAYER;
    // The join count is clamped to 2..4: a count of 0 gives two humans, each with a view.
    int n = s_multiCount < 2 ? 2 : (s_multiCount > 4 ? 4 : s_multiCount);
    g_numHumans = g_numPlayers = g_numViewports = n;
    ApplyViewportGeometry();
    return ST_CHAR_SELECT;
}

static int CharSelect() {
    int next = ST_END;
    int r = Screen(FLOW_SCREEN_CHARACTER);
    // Going back returns to the menu that led here, chosen by the screen id 6 or 7, and to the
    // main menu otherwise.
    if (r == 0) {
        if (g_nextScreenId == 6)
            return ST_TIME_ATTACK_SELECT;
        if (g_nextScreenId == 7)
            return ST_MULTI_MODE_SELECT;
        return ST_MAIN_MENU;
    }
    if (CommonResult(r, &next))
        return next;
    if (r != 1)
        return UnknownResult(r, "character selection");
    for (;;) {
        // The course answer is the track id itself, checked against the first and last tracks; the
        // loop returns on its first pass.
        int c = Screen(FLOW_SCREEN_COURSE);
        if (c == 0)
            return ST_CHAR_SELECT;
        if (CommonResult(c, &next))
            return next;
        if (c < TRACK_BALMIR_ISLAND || c > TRACK_GLIMAR_EMERALD)
            return UnknownResult(c, "course selection");
        g_trackId = c;
        PrepareChosenRace();
        return ST_RACE_SETUP;
    }
}

static int NetworkDispatch(int r) {
    if (r == SCREEN_RESULT_ATTRACT) {
        StopCD();
        return ST_TITLE_SEQUENCE;
    }
    if (r == SCREEN_RESULT_EXIT)
        return ST_END;
    if (r == 0)
        return ST_MAIN_MENU;
    if (r == SCREEN_RESULT_QUIT)
        return ST_SHUTDOWN;
    // Any other answer is a started session: one local human, with racers and views clamped from
    // the network player count to 1..4.
    g_isNetworkGame = 1;
    g_netSessionActive = 1;
    g_raceType = RACE_MULTIPLAYER;
    g_numHumans = 1;
    int n = g_netPlayerCount < 1 ? 1 : (g_netPlayerCount > 4 ? 4 : g_netPlayerCount);
    g_numViewports = g_numPlayers = n;
    return ST_RACE_SETUP;
}

int RunMainFlow() {
    // A replay path is used before a race track; both skip the logos, so start-up is finished here
    // first.
    if (CmdReplayPath() || CmdRaceTrack() > 0)
        FinishStartUp();
    if (CmdReplayPath())
        return RunReplay(CmdReplayPath());
    if (CmdRaceTrack() > 0) {
        InitCD();
        return RunQuickRace(CmdRaceTrack());
    }
    int state = ST_TITLE_SEQUENCE;
    for (;;) {
        // Every state but the logos runs after FinishStartUp; the logos call it themselves,
        // between the two logos.
        if (state != ST_TITLE_SEQUENCE)
            FinishStartUp();
        switch (state) {
        case ST_TITLE_SEQUENCE: state = TitleSequence(); break;
        case ST_TITLE_SCREEN: state = TitleScreenEntry(); break;
        case ST_MAIN_MENU_INIT:
            g_netSessionActive = 0;
            ResetInputState();
            InitOptionStuff();
            state = ST_MAIN_MENU;
            break;
        case ST_MAIN_MENU: state = MainMenu(); break;
        case ST_TIME_ATTACK_SELECT: state = TimeAttackSelect(); break;
        case ST_TIME_ATTACK_DONE: state = g_nextScreenId == 7 ? ST_MULTI_MODE_SELECT : ST_CHAR_SELECT; break;
        case ST_MULTI_MODE_SELECT: state = MultiModeSelect(); break;
        case ST_CHAR_SELECT: state = CharSelect(); break;
        case ST_NETWORK_SCREEN:
            g_isNetworkGame = 0;
            state = NetworkDispatch(Screen(FLOW_SCREEN_NETWORK));
            break;
        case ST_NETWORK_DISPATCH: state = NetworkDispatch(s_networkResult); break;
        case ST_RACE_SETUP:
            // A new race set-up is never taken for a podium, so the flag is cleared before it
            // runs.
            s_podiumShown = 0;
            state = AfterRace(RunFlowRace(RACE_ENTRY_SETUP));
            break;
        case ST_RACE_START: state = AfterRace(RunFlowRace(RACE_ENTRY_START)); break;
        case ST_POST_RACE_DISPATCH: state = PostRaceDispatch(); break;
        case ST_SPECIAL_UNLOCK: state = SpecialRaceUnlock(); break;
        case ST_SHUTDOWN:
            Shutdown();
            return 0;
        default:
            return 0;
        }
    }
}
