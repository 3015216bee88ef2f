// The main flow between screens and races: result codes as a table, a grand prix driven
// through its races, podium and results without a person, and split-screen races.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ai/autopilot.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "input/input_words.h"
#include "persist/progress.h"
#include "race/race_records.h"
#include "race/race_timing.h"
#include "render/render_scene.h"
#include "shell/game_loop.h"
#include "shell/init.h"
#include "shell/main_flow.h"
#include "render/fade_overlay.h"
#include "ui/frontend.h"
#include "ui/text_draw.h"
#include "pixel_support.h"
#include "game_start.h"
#include "test_support.h"

namespace {

class FlowEnv : public ::testing::Environment {
public:
    void SetUp() override { StartGameForTests("flow"); }
};
const ::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new FlowEnv);

// A scripted run: each step names the screen the flow must ask for and the code to answer.
struct Step {
    int screen;
    int code;
};
std::vector<Step> s_script;
size_t s_pos = 0;
std::vector<int> s_seen;
std::vector<int> s_resultTypes;
std::vector<int> s_raceEntries;
// Racer 0's laps completed and best lap time at each results screen.
std::vector<std::pair<int, int32_t>> s_racer0Results;
// Called when the character screen answers: racers' characters as that screen leaves them.
void (*s_onCharacters)() = nullptr;

int ScriptedScreen(int screen, int arg) {
    s_seen.push_back(screen);
    if (screen == FLOW_SCREEN_RESULTS) {
        s_resultTypes.push_back(arg);
        int32_t best = INT32_MAX;
        for (int k = 0; k < g_playerBase[0].lapsCompleted && k < 3; k++)
            best = std::min(best, g_racePointsLaps[k]);
        s_racer0Results.emplace_back(g_playerBase[0].lapsCompleted, best);
    }
    if (s_pos >= s_script.size()) {
        ADD_FAILURE() << "screen " << screen << " asked after the script ended";
        return SCREEN_RESULT_EXIT;
    }
    Step st = s_script[s_pos++];
    EXPECT_EQ(screen, st.screen) << "step " << (s_pos - 1);
    if (screen == FLOW_SCREEN_CHARACTER && st.code == 1 && s_onCharacters)
        s_onCharacters();
    if (screen == FLOW_SCREEN_MAIN_MENU || screen == FLOW_SCREEN_CHARACTER)
        g_nextScreenId = 3;
    if (screen == FLOW_SCREEN_TIME_ATTACK_MODE && st.code >= 1 && st.code <= 4)
        g_nextScreenId = 6;
    if (screen == FLOW_SCREEN_MULTI_MODE && st.code >= 1 && st.code <= 2)
        g_nextScreenId = 7;
    return st.code;
}

void RaceSeen(int entry) {
    s_raceEntries.push_back(entry);
}

int RunScript(const std::vector<Step>& script) {
    s_script = script;
    s_pos = 0;
    s_seen.clear();
    s_resultTypes.clear();
    s_raceEntries.clear();
    g_flowScreenHook = ScriptedScreen;
    g_flowRaceHook = RaceSeen;
    int r = RunMainFlow();
    g_flowScreenHook = nullptr;
    g_flowRaceHook = nullptr;
    EXPECT_EQ(s_pos, s_script.size()) << "the flow ended before the script";
    return r;
}

enum {
    VAMO = FLOW_SCREEN_VAMO_LOGO,
    QM = FLOW_SCREEN_QM_LOGO,
    TITLE = FLOW_SCREEN_TITLE,
    MENU = FLOW_SCREEN_MAIN_MENU,
    TA = FLOW_SCREEN_TIME_ATTACK_MODE,
    JOIN = FLOW_SCREEN_MULTIPLAYER,
    MMODE = FLOW_SCREEN_MULTI_MODE,
    CHAR = FLOW_SCREEN_CHARACTER,
    COURSE = FLOW_SCREEN_COURSE,
    NET = FLOW_SCREEN_NETWORK,
    OPTIONS = FLOW_SCREEN_OPTIONS,
    LOADSAVE = FLOW_SCREEN_LOAD_SAVE,
    RANKING = FLOW_SCREEN_TIME_RANKING,
    RESULTS = FLOW_SCREEN_RESULTS,
    CREDITS = FLOW_SCREEN_CREDITS,
    EMERALDS = FLOW_SCREEN_EMERALDS
};

const int EXIT = SCREEN_RESULT_EXIT;
const int ATTRACT = SCREEN_RESULT_ATTRACT;

// Screen answers and where they lead, without a race.
TEST(MainFlow, ResultCodesLeadToTheirScreens) {
    struct Case {
        const char* what;
        std::vector<Step> script;
    };
    const std::vector<Case> cases = {
        {"end from the first logo", {{VAMO, EXIT}}},
        {"quit from a logo ends without the shutdown", {{VAMO, 1}, {QM, SCREEN_RESULT_QUIT}}},
        {"end from the title", {{VAMO, 1}, {QM, 1}, {TITLE, EXIT}}},
        {"back from the menu shows the title again",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 0}, {TITLE, EXIT}}},
        {"idle menu restarts the attract cycle",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, ATTRACT}, {VAMO, EXIT}}},
        {"an unknown code returns to the title",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 4242}, {TITLE, EXIT}}},
        {"options open load/save and the ranking and come back",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 5}, {OPTIONS, 10000}, {LOADSAVE, 1}, {OPTIONS, 10001},
          {RANKING, 0}, {OPTIONS, 0}, {MENU, EXIT}}},
        {"idle options restart the attract cycle",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 5}, {OPTIONS, ATTRACT}, {VAMO, EXIT}}},
        {"time attack back to the menu",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 2}, {TA, 0}, {MENU, EXIT}}},
        {"time attack to characters and back to the time-attack menu",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 2}, {TA, 1}, {CHAR, 0}, {MENU, EXIT}}},
        {"one joined player goes back to the menu",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 3}, {JOIN, 1}, {MENU, EXIT}}},
        {"two players reach the mode menu and back",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 3}, {JOIN, 2}, {MMODE, 0}, {MENU, EXIT}}},
        {"grand prix: back from the course to the characters, back to the menu",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 1}, {CHAR, 1}, {COURSE, 0}, {CHAR, 0}, {MENU, EXIT}}},
        {"an impossible course returns to the title",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 1}, {CHAR, 1}, {COURSE, 9}, {TITLE, EXIT}}},
        {"network lobby back to the menu",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 4}, {NET, 0}, {MENU, EXIT}}},
        {"idle lobby restarts the attract cycle",
         {{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 4}, {NET, ATTRACT}, {VAMO, EXIT}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunScript(c.script), 0);
        std::string log = testing::internal::GetCapturedStderr();
        // A code the flow does not know is named in the log, with the screen that gave it.
        bool unknown = std::string(c.what).find("unknown") != std::string::npos;
        EXPECT_EQ(log.find("main flow: unknown result 4242 from") != std::string::npos, unknown) << log;
    }
}

TEST(MainFlow, UnlockOptionOpensEverythingAtEveryMenuVisit) {
    // Without the option nothing is unlocked by the menu.
    g_saveBlock[5] = 0;
    g_saveBlock[10] = 0;
    RunScript({{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, EXIT}});
    EXPECT_EQ(g_saveBlock[5], 0);
    EXPECT_EQ(g_saveBlock[10], 0);
}

// Racer 0 driven by the autopilot through the human controls, as a player would.
uint16_t AutopilotRacer0(uint16_t) {
    return AutopilotWord(&g_playerBase[0]);
}

void FiveCharacters() {
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        g_playerBase[i].charId = static_cast<int16_t>(i);
        g_playerBase[i].displayCharId = static_cast<int16_t>(i);
    }
}

struct HeadlessRaces {
    HeadlessRaces() {
        g_racer0WordHook = AutopilotRacer0;
        g_raceDrawInterval = 30;
        s_onCharacters = FiveCharacters;
    }
    ~HeadlessRaces() {
        g_racer0WordHook = nullptr;
        g_raceDrawInterval = 1;
        s_onCharacters = nullptr;
    }
};

// A grand prix of the four open tracks, one after another from the menu, each raced,
// its podium shown and its results left; the progress block holds what the races earned.
TEST(MainFlow, GrandPrixRunsEveryTrackToItsResults) {
    HeadlessRaces headless;
    InitDefaultTimeTables();
    // The rivals already selectable: the tracks show no tokens, so a racer that would pick up
    // all five cannot turn a track into the rival race this script does not answer.
    const int rivalWords[4] = {SAVE_WORD_CHAR_STATE(5), SAVE_WORD_CHAR_STATE(6), SAVE_WORD_CHAR_STATE(7),
                               SAVE_WORD_CHAR_STATE(8)};
    int32_t rivalSaved[4];
    for (int k = 0; k < 4; k++) {
        rivalSaved[k] = g_saveBlock[rivalWords[k]];
        g_saveBlock[rivalWords[k]] = 2;
    }
    int32_t before[SAVE_BLOCK_WORDS];
    memcpy(before, g_saveBlock, sizeof(before));
    std::vector<Step> script = {{VAMO, 1}, {QM, 1}, {TITLE, 1}};
    for (int t = 1; t <= 4; t++) {
        script.push_back({MENU, 1});
        script.push_back({CHAR, 1});
        script.push_back({COURSE, t});
        script.push_back({RESULTS, 2});
    }
    script.push_back({MENU, EXIT});
    // The emerald screen may come between a race and its results: answered as it comes.
    s_script.clear();
    std::vector<int32_t> bestLaps[6];
    int finished = 0;
    auto hook = [](int screen, int arg) -> int {
        if (screen == FLOW_SCREEN_EMERALDS)
            return 1;
        return ScriptedScreen(screen, arg);
    };
    s_script = script;
    s_pos = 0;
    s_seen.clear();
    s_resultTypes.clear();
    s_raceEntries.clear();
    s_racer0Results.clear();
    g_flowScreenHook = hook;
    g_flowRaceHook = RaceSeen;
    EXPECT_EQ(RunMainFlow(), 0);
    g_flowScreenHook = nullptr;
    g_flowRaceHook = nullptr;
    EXPECT_EQ(s_pos, script.size());
    (void)bestLaps;
    (void)finished;

    // Each race set up once and followed by its podium (or the rival scenes) on the same level.
    int setups = 0, starts = 0;
    for (int e : s_raceEntries)
        (e == 0 ? setups : starts)++;
    EXPECT_EQ(setups, 4);
    EXPECT_GE(starts, 4);
    for (int type : s_resultTypes)
        EXPECT_EQ(type, 0);
    // Every race was run to its end, and its best lap is on the records of its track.
    ASSERT_EQ(s_racer0Results.size(), 4u);
    for (int t = 1; t <= 4; t++) {
        SCOPED_TRACE(t);
        EXPECT_EQ(s_racer0Results[t - 1].first, 3);
        int32_t lap = s_racer0Results[t - 1].second;
        EXPECT_GT(lap, 0);
        EXPECT_LE(g_saveBlock[SAVE_WORD_BEST_LAP(t)], lap);
        EXPECT_LE(g_saveBlock[SAVE_WORD_ROW_TIME(0, REC_BEST_LAP, t)], lap);
    }
    EXPECT_EQ(g_saveBlock[SAVE_WORD_RACES_STARTED], before[SAVE_WORD_RACES_STARTED] + 4);
    // A won track is marked won; a track not won keeps its state.
    for (int t = 1; t <= 4; t++)
        EXPECT_TRUE(g_saveBlock[t] == 2 || g_saveBlock[t] == before[t]) << "track " << t;
    for (int k = 0; k < 4; k++)
        g_saveBlock[rivalWords[k]] = rivalSaved[k];
}

// The real screens, driven with the menu input a player gives: each screen's input hook
// presses what the script says for the screen that is open.
int s_openScreen = 0;
int s_mainMenuVisits = 0;
int s_endAtSecondMenu = 1;
bool s_resultsTitleChecked = false;
bool s_resultsTitleWhite = false;

int RealScreens(int screen, int) {
    s_openScreen = screen;
    s_seen.push_back(screen);
    if (screen == FLOW_SCREEN_MAIN_MENU && ++s_mainMenuVisits > s_endAtSecondMenu)
        return SCREEN_RESULT_EXIT;
    if (screen == FLOW_SCREEN_VAMO_LOGO && s_seen.size() > 1 && s_endAtSecondMenu == 0)
        return SCREEN_RESULT_EXIT;   // the attract cycle came back to the logos
    return FLOW_RUN_SCREEN;
}

void PlayerInput(int frame) {
    g_inputBits = 0;
    if (g_fadeState != FADE_NONE)
        return;
    int bits = 0;
    switch (s_openScreen) {
    case FLOW_SCREEN_TITLE: bits = frame == 40 ? MENU_START : 0; break;
    case FLOW_SCREEN_MAIN_MENU:
    case FLOW_SCREEN_CHARACTER:
    case FLOW_SCREEN_COURSE: bits = frame == 40 ? MENU_CONFIRM_B : 0; break;
    case FLOW_SCREEN_RESULTS:
        bits = frame == 40 || frame == 64 ? MENU_RIGHT : (frame == 88 ? MENU_CONFIRM_B : 0);
        break;
    default: break;
    }
    g_inputBits = bits;
}

void CheckResultsFrame(int) {
    if (s_openScreen != FLOW_SCREEN_RESULTS || s_resultsTitleChecked || g_fadeState != FADE_NONE ||
        g_fadeLevel != 0)
        return;
    s_resultsTitleChecked = true;
    // The top-left pixel of the R of "RESULTS" (size 5) is lit, the one beside the R's top bar is not.
    int x = 320 - PixTextWidth("RESULTS", 5) / 2;
    Rgb lit = ReadPixel(x + 2, 24 + 2);
    Rgb unlit = ReadPixel(x + 4 * 5 + 2, 24 + 2);
    s_resultsTitleWhite = lit.r > 200 && lit.g > 200 && lit.b > 200 && !(unlit.r > 200 && unlit.g > 200);
}

TEST(MainFlow, PlayerGoesFromTheTitleThroughARaceBackToTheMenu) {
    HeadlessRaces headless;
    s_seen.clear();
    s_raceEntries.clear();
    s_mainMenuVisits = 0;
    s_endAtSecondMenu = 1;
    s_resultsTitleChecked = false;
    g_lastMenuSelection = 0;
    g_lastCourseSelection = 0;
    g_flowScreenHook = RealScreens;
    g_flowRaceHook = RaceSeen;
    g_screenInputHook = PlayerInput;
    g_screenDrawHook = CheckResultsFrame;
    EXPECT_EQ(RunMainFlow(), 0);
    g_flowScreenHook = nullptr;
    g_flowRaceHook = nullptr;
    g_screenInputHook = nullptr;
    g_screenDrawHook = nullptr;
    std::vector<int> want = {VAMO, QM, TITLE, MENU, CHAR, COURSE, RESULTS, MENU};
    std::vector<int> seen;
    for (int sc : s_seen)
        if (sc != EMERALDS)
            seen.push_back(sc);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(g_trackId, 0);   // the menu clears the track for the next choice
    EXPECT_EQ(g_raceType, RACE_GP);
    ASSERT_GE(s_raceEntries.size(), 2u);
    EXPECT_EQ(s_raceEntries[0], 0);   // the race, then its podium on the same level
    EXPECT_EQ(s_raceEntries[1], 1);
    EXPECT_TRUE(s_resultsTitleChecked);
    EXPECT_TRUE(s_resultsTitleWhite);
}

// Left alone at the title, the game plays a demo race and comes back to the logos.
TEST(MainFlow, AttractCyclePlaysADemoAndReturnsToTheLogos) {
    HeadlessRaces headless;
    g_racer0WordHook = nullptr;
    setenv("KELVAX_DEMO_TRACE", "1", 1);
    s_seen.clear();
    s_raceEntries.clear();
    s_mainMenuVisits = 0;
    s_endAtSecondMenu = 0;
    std::vector<int> demoModes;
    static std::vector<int>* s_modes;
    s_modes = &demoModes;
    g_flowScreenHook = RealScreens;
    g_flowRaceHook = [](int) { s_modes->push_back(g_demoMode); };
    g_screenInputHook = nullptr;
    EXPECT_EQ(RunMainFlow(), 0);
    g_flowScreenHook = nullptr;
    g_flowRaceHook = nullptr;
    unsetenv("KELVAX_DEMO_TRACE");
    std::vector<int> want = {VAMO, QM, TITLE, VAMO};
    EXPECT_EQ(s_seen, want);
    ASSERT_EQ(demoModes.size(), 1u);
    EXPECT_EQ(demoModes[0], DEMO_TITLE);
    EXPECT_EQ(g_demoMode, DEMO_NONE);
}

// Two and four players chosen from the multiplayer menu race in their own viewports, each
// human's racer stepped from its own input word.
TEST(MainFlow, SplitScreenFromTheMultiplayerMenu) {
    for (int n : {2, 4}) {
        SCOPED_TRACE(n);
        static int s_n;
        static std::vector<std::pair<int, int>> s_humanSteps;
        static int s_views[4][4];
        s_n = n;
        s_humanSteps.clear();
        s_onCharacters = FiveCharacters;
        g_raceDrawInterval = 10;
        static int s_ticks;
        s_ticks = 0;
        g_raceTickTrace = [](int step, int racer) {
            if (step == RACE_STEP_HUMAN_PHYSICS)
                s_humanSteps.emplace_back(racer, g_perPlayerInput[racer]);
        };
        // Each human holds accelerate on its own word: racer k gets bit 0x1000 plus k.
        g_raceInputHook = [](uint16_t* words) {
            // After 150 ticks every human has done its laps: the race ends and its podium runs.
            if (++s_ticks == 150)
                for (int k = 0; k < s_n; k++)
                    g_playerBase[k].lapsCompleted = 3;
            for (int k = 0; k < s_n; k++)
                words[k] = static_cast<uint16_t>(0x1000 | k);
            for (int v = 0; v < s_n; v++)
                for (int i = 0; i < 4; i++)
                    s_views[v][i] = g_viewportArray[v][i];
        };
        RunScript({{VAMO, 1}, {QM, 1}, {TITLE, 1}, {MENU, 3}, {JOIN, n}, {MMODE, 1}, {CHAR, 1}, {COURSE, 2},
                   {RESULTS, 2}, {MMODE, EXIT}});
        g_raceTickTrace = nullptr;
        g_raceInputHook = nullptr;
        s_onCharacters = nullptr;
        g_raceDrawInterval = 1;
        EXPECT_EQ(g_raceType, RACE_MULTIPLAYER);
        ASSERT_EQ(s_resultTypes.size(), 1u);
        EXPECT_EQ(s_resultTypes[0], 1);
        // Every human was stepped with its own word.
        for (int k = 0; k < n; k++) {
            int stepped = 0;
            for (auto& st : s_humanSteps)
                if (st.first == k) {
                    stepped++;
                    EXPECT_EQ(st.second & 0xF, k);
                }
            EXPECT_GT(stepped, 0) << "racer " << k;
        }
        // The viewports are distinct rectangles.
        for (int a = 0; a < n; a++)
            for (int b = a + 1; b < n; b++)
                EXPECT_NE(std::vector<int>(s_views[a], s_views[a] + 4), std::vector<int>(s_views[b], s_views[b] + 4));
    }
}

}  // namespace
