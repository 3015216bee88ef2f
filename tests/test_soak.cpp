// Races back to back in one process end as the same races run one per process, and the
// process does not grow: nothing of a race leaks into the next one, in state or in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "core/player_struct.h"
#include "level/track_init.h"
#include "race_world.h"
#include "track/track_load.h"
#include "test_support.h"

namespace {

struct SoakRace {
    int k, track, character;
    std::string mode, state;
    long seed, rss;
};

std::vector<SoakRace> ParseSoak(const std::string& out) {
    std::vector<SoakRace> races;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string word, skip;
        SoakRace r;
        if (!(w >> word) || word != "soak")
            continue;
        w >> r.k >> skip >> r.track >> skip >> r.mode >> skip >> r.character >> skip >> r.seed >> skip >> r.state;
        while (w >> word)
            if (word == "rss")
                w >> r.rss;
        races.push_back(r);
    }
    return races;
}

std::string SingleRunState(const SoakRace& r) {
    ProcResult p = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", std::to_string(r.track), "--mode", r.mode,
                               "--character", std::to_string(r.character), "--seed", std::to_string(r.seed)});
    EXPECT_EQ(p.status, 0) << p.err;
    size_t at = p.out.find("state ");
    return at == std::string::npos ? "" : p.out.substr(at + 6, 16);
}

TEST(Soak, RacesBackToBackEndAsSingleRunsAndMemoryStaysFlat) {
    // Under AddressSanitizer freed memory waits in a quarantine before it is reused; a small
    // one lets the resident size show what the races keep.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=4").c_str(), 1);
    const int kRaces = 18;
    ProcResult p = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--soak", std::to_string(kRaces), "--seed", "7"});
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    ASSERT_EQ(p.status, 0) << p.err;
    std::vector<SoakRace> races = ParseSoak(p.out);
    ASSERT_EQ(races.size(), static_cast<size_t>(kRaces)) << p.out;
    // Every track, and from race 10 on the two-racer time attacks that leave records 2-4 idle.
    for (const SoakRace& r : races)
        EXPECT_EQ(r.state, SingleRunState(r)) << "race " << r.k << " on track " << r.track << ", " << r.mode
                                              << ", character " << r.character << ", seed " << r.seed;
    long base = races[9].rss, most = 0;
    for (int k = 9; k < kRaces; k++)
        most = std::max(most, races[k].rss);
    EXPECT_LE(most - base, 4096) << "resident memory grew from " << base << " KB after race 9 to " << most << " KB";
}

// The slot set-up of a race clears what the record's last race left in its lap sector and
// animation phase, also for a record that sits the race out.
TEST(Soak, SlotSetUpStartsLapSectorAndAnimationPhaseAfresh) {
    Player p;
    ResetPlayerRecord(&p);
    p.lapSector = 2;
    p.walkCycleAccum = 300;
    p.animFrameIdx = 41;
    p.animAdvanced = 1;
    InitPlayerSlot(&p, 3);
    EXPECT_EQ(p.lapSector, 0);
    EXPECT_EQ(p.walkCycleAccum, 0);
    EXPECT_EQ(p.animFrameIdx, 0);
    EXPECT_EQ(p.animAdvanced, 0);
}

// A record that sits a race out (records 2-4 in a time attack) is set up the same whatever
// the race before left in it: here a racer still in the air, mid-jump, against a wall.
TEST(Soak, RecordsThatSitARaceOutHoldNothingOfTheRaceBefore) {
    Player after[2];
    for (int dirty = 0; dirty < 2; dirty++) {
        FreshRaceWorld();
        InitTrackStorage();
        g_raceType = RACE_TIMEATTACK;
        g_numPlayers = 2;
        for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
            g_playerBase[i].charId = g_playerBase[i].displayCharId = static_cast<int16_t>(i);
        Player* idle = &g_playerBase[3];
        if (dirty) {
            idle->airTimer = 1;
            idle->jumpCounter = 4;
            idle->wallContact = 1;
            idle->posY = -5000;
            idle->lapsCompleted = 3;
        }
        InitLevelAfterFiles();
        after[dirty] = *idle;
    }
    EXPECT_EQ(memcmp(&after[0], &after[1], sizeof(Player)), 0);
    EXPECT_EQ(after[1].charId, 3);
    FreshRaceWorld();
}

}  // namespace
