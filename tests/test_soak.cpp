// Races back to back in one process (kelvax-sim --soak) end as the same races run one per
// process: nothing of a race carries over into the next one.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// One parsed `soak` line. Any key missing from the line keeps its default here, so a missing state
// or ticks value shows up as a mismatch in the comparison below.
struct SoakRace {
    long k = -1, seed = 0, ticks = 0, rss = 0;
    int track = 0, character = 0;
    std::string mode, input, state;
};

// Only lines whose first word is `soak` and whose second word reads as a number become races. The
// rest of each line is read as key and value pairs in any order. For example, `soak 3 track 2 mode
// time-attack` gives k 3, track 2 and mode time-attack.
std::vector<SoakRace> ParseSoak(const std::string& out) {
    std::vector<SoakRace> races;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string word;
        SoakRace r;
        // Lines like `soak done` fail the number read and are skipped, the same as any other
        // output line.
        if (!(w >> word) || word != "soak" || !(w >> r.k))
            continue;
        // An unknown key is passed over, and the word after it is then read as if it were a key.
        while (w >> word) {
            if (word == "track") w >> r.track;
            else if (word == "mode") w >> r.mode;
            else if (word == "character") w >> r.character;
            else if (word == "input") w >> r.input;
            else if (word == "seed") w >> r.seed;
            else if (word == "state") w >> r.state;
            else if (word == "ticks") w >> r.ticks;
            else if (word == "rss") w >> r.rss;
        }
        races.push_back(r);
    }
    return races;
}

// Rebuilds the command line of one soak race as a single run with the same tick limit. Any input
// other than autopilot or seeded adds no input option.
std::vector<std::string> SingleRunArgs(const std::string& data, const SoakRace& r, const char* maxTicks) {
    std::vector<std::string> args = {KELVAX_SIM_EXE, data,          "--track", std::to_string(r.track),
                                     "--mode",       r.mode,        "--character", std::to_string(r.character),
                                     "--seed",       std::to_string(r.seed), "--max-ticks", maxTicks};
    if (r.input == "autopilot")
        args.push_back("--autopilot");
    else if (r.input == "seeded")
        args.push_back("--seeded-input");
    return args;
}

// "<hash> <ticks>" of a run's state line.
std::string StateOf(const std::string& out) {
    size_t at = out.find("\nstate ");
    if (at == std::string::npos)
        return "";
    // Adding 7 skips the length of `\nstate `, so the stream starts at the hash.
    std::istringstream w(out.substr(at + 7));
    std::string hash;
    long ticks = 0;
    std::string skip;
    // The word between the hash and the tick count is read into `skip` and dropped. For example,
    // `state H w 420` gives `H 420`.
    w >> hash >> skip >> ticks;
    return hash + " " + std::to_string(ticks);
}

TEST(Soak, RacesBackToBackEndAsSingleRuns) {
    std::string data = MakeWritableDataDir("soak");
    const char* kMaxTicks = "6000";
    // Records of two of the time attacks below, so that their ghosts race too.
    for (const char* mode : {"time-attack", "reverse-time-attack"}) {
        // Time-attack runs as character 5 and reverse-time-attack as character 0, the first letter
        // telling the two modes apart.
        ProcResult p = RunProgram({KELVAX_SIM_EXE, data, "--track", "1", "--mode", mode, "--character",
                                   mode[0] == 't' ? "5" : "0", "--autopilot"});
        ASSERT_EQ(p.status, 0) << p.err;
        ASSERT_NE(p.out.find("ghost saved"), std::string::npos) << p.out;
    }
    const int kRaces = 16;
    ProcResult p = RunProgram({KELVAX_SIM_EXE, data, "--soak", std::to_string(kRaces), "--seed", "3", "--max-ticks",
                               kMaxTicks});
    ASSERT_EQ(p.status, 0) << p.err;
    std::vector<SoakRace> races = ParseSoak(p.out);
    // Exactly one parsed line per race is required, so a race missing its line, or an extra one,
    // fails here.
    ASSERT_EQ(races.size(), static_cast<size_t>(kRaces)) << p.out;
    // Every track and mode, each kind of input; each race as a fresh process runs it.
    bool inputs[3] = {false, false, false};
    bool modes[3] = {false, false, false};
    for (const SoakRace& r : races) {
        // Slot 2 counts any input that is neither autopilot nor seeded. Likewise, slot 2 in
        // `modes` counts any mode other than grand-prix and time-attack.
        inputs[r.input == "autopilot" ? 0 : r.input == "seeded" ? 1 : 2] = true;
        modes[r.mode == "grand-prix" ? 0 : r.mode == "time-attack" ? 1 : 2] = true;
        EXPECT_GT(r.rss, 0) << "race " << r.k;
        ProcResult single = RunProgram(SingleRunArgs(data, r, kMaxTicks));
        EXPECT_EQ(single.status, 0) << single.err;
        // Races 5 and 10 are expected to be the time attacks whose ghosts were saved above.
        if (r.k == 5 || r.k == 10) {
            EXPECT_NE(single.out.find("ghost loaded"), std::string::npos) << "race " << r.k << " races no ghost";
        }
        // The soak's state and ticks for this race must equal those of the same race run in a
        // fresh process.
        EXPECT_EQ(r.state + " " + std::to_string(r.ticks), StateOf(single.out))
            << "race " << r.k << " on track " << r.track << ", " << r.mode << ", character " << r.character
            << ", input " << r.input << ", seed " << r.seed;
    }
    EXPECT_TRUE(inputs[0] && inputs[1] && inputs[2]);
    EXPECT_TRUE(modes[0] && modes[1] && modes[2]);
    // Reached only if no ASSERT above failed, so a failing run leaves its data directory behind.
    RemoveTree(data);
}

// The soak picks each race itself; options that would pick one are refused.
TEST(Soak, RefusesOptionsThatPickARace) {
    const std::string& data = GeneratedDataDir();
    const std::vector<std::vector<std::string>> cases = {
        {"--soak", "2", "--track", "1"},    {"--soak", "2", "--mode", "time-attack"},
        {"--soak", "2", "--autopilot"},     {"--soak", "0"},
        {"--soak", "2", "--character", "3"}, {"--track", "1", "--seeded-input"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {KELVAX_SIM_EXE, data};
        args.insert(args.end(), c.begin(), c.end());
        ProcResult p = RunProgram(args);
        // Each case, including the last one that has no `--soak`, must be refused with status 2
        // before any race runs.
        EXPECT_EQ(p.status, 2) << c[0] << " " << c[1] << " " << c.back();
        EXPECT_EQ(p.out.find("soak "), std::string::npos);
    }
}

}  // namespace
