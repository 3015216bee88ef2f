// Time-attack ghost files: paths, the writer and the reader, damaged files, the record times
// they give, and writes that survive being killed at any moment.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "persist/atomic_file.h"
#include "persist/ghost.h"
#include "persist/save.h"
#include "test_support.h"

namespace {

// Record row words of character c: category k, track t.
int RowWord(int c, int k, int t) {
    // Save words start at 143, with 41 per character, 5 per category and the track counted from 1:
    // character 0, category 2, track 1 give word 153.
    return 143 + 41 * c + 5 * k + t - 1;
}

// Header of total, best and count as little-endian 32-bit words, then 16-bit little-endian words
// with a patterned low byte. Count and words are given separately, so a header can disagree with
// the data length.
std::vector<uint8_t> GhostImage(int32_t total, int32_t best, int32_t count, size_t words) {
    std::vector<uint8_t> b;
    for (int32_t v : {total, best, count})
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    for (size_t i = 0; i < words; i++) {
        b.push_back(static_cast<uint8_t>(i * 7));
        b.push_back(static_cast<uint8_t>(0x10 | (i & 3)));
    }
    return b;
}

// Each test runs inside its own temporary directory, so ghost paths under ./GHOST land there. The
// race is set to normal time attack on Balmir Island with Pexo, no ghost loaded, and default rows.
struct GhostFiles : testing::Test {
    std::string dir;
    std::unique_ptr<ScopedChdir> cd;
    void SetUp() override {
        dir = MakeTempDir("ghost");
        // The ScopedChdir is kept in a unique_ptr so TearDown can leave the directory before
        // removing it.
        cd.reset(new ScopedChdir(dir));
        g_raceType = RACE_TIMEATTACK;
        g_raceSubMode = SUBMODE_NORMAL;
        g_trackId = TRACK_BALMIR_ISLAND;
        g_playerBase[0].charId = CHAR_PEXO;
        g_ghostDataExists = 0;
        g_ghostTotalFrames = 0;
        DefaultRows();
    }
    // The time-attack rows at their defaults: 3:00.00 a race, 1:00.00 a lap.
    static void DefaultRows() {
        for (int c = 0; c < CHAR_COUNT; c++)
            for (int t = 1; t <= 5; t++)
                for (int k = 2; k <= 5; k++)
                    g_saveBlock[RowWord(c, k, t)] = (k & 1) ? 3600 : 10800;
    }
    void TearDown() override {
        cd.reset();
        RemoveTree(dir);
    }
    // Gives the path for an explicit sub-mode, track and character, without touching the race
    // globals.
    std::string Path(int subMode, int track, int c) {
        char buf[256];
        GhostPathFor(buf, sizeof(buf), GHOST_BASE_DIR, subMode, track, c);
        return buf;
    }
    void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
        // Ghost files sit under sub-mode and track directories, so the parents are made before the
        // write.
        ASSERT_TRUE(MakeParentDirs(path.c_str()));
        ASSERT_TRUE(WriteWholeFile(path, bytes.data(), bytes.size()));
    }
};

TEST_F(GhostFiles, OnePathPerSubModeTrackAndCharacter) {
    struct Case { int subMode, track, c; const char* path; } cases[] = {
        {SUBMODE_REVERSE, TRACK_TORVEN_CITY, CHAR_OSKA, "./GHOST/REVERSE/CITY/OSKA.GHO"},
        {SUBMODE_NORMAL, TRACK_BALMIR_ISLAND, CHAR_PEXO, "./GHOST/NORMAL/ISLAND/PEXO.GHO"},
        {SUBMODE_NORMAL, TRACK_GLIMAR_EMERALD, CHAR_SUPER_PEXO, "./GHOST/NORMAL/EMERALD/SUPER.GHO"},
        {SUBMODE_REVERSE, TRACK_KORBEL_FACTORY, CHAR_DORVO_ROBO, "./GHOST/REVERSE/FACTORY/DVROBO.GHO"},
        {SUBMODE_TAG, TRACK_BALMIR_ISLAND, CHAR_PEXO, ""},   // ghosts exist only for normal and reverse
        {SUBMODE_NORMAL, TRACK_NONE, CHAR_PEXO, ""},
        {SUBMODE_NORMAL, 6, CHAR_PEXO, ""},
        {SUBMODE_NORMAL, TRACK_BALMIR_ISLAND, CHAR_COUNT, ""},
    };
    for (const Case& c : cases) {
        g_raceSubMode = c.subMode;
        g_trackId = c.track;
        char buf[64];
        // BuildGhostPath takes the sub-mode and track from the globals set just above.
        int n = BuildGhostPath(buf, sizeof(buf), GHOST_BASE_DIR, c.c);
        EXPECT_STREQ(buf, c.path);
        // The return value is the length of the file name alone: "OSKA.GHO" gives 8, and an empty
        // path gives 0.
        EXPECT_EQ(n, *c.path ? static_cast<int>(strlen(strrchr(c.path, '/') + 1)) : 0) << c.path;
    }
    char tiny[12];
    // A 12-byte buffer is too short for any path; the result is 0 and an empty string, not a
    // cut-off path.
    EXPECT_EQ(GhostPathFor(tiny, sizeof(tiny), GHOST_BASE_DIR, 0, 1, 0), 0);
    EXPECT_STREQ(tiny, "");
}

TEST_F(GhostFiles, ASavedGhostLoadsBackWordForWord) {
    Player* p = &g_playerBase[0];
    p->lap1Time = 0x01000000 | 3000;   // the flag byte of a best lap is not part of the time
    p->lap2Time = 2900;
    p->lap3Time = 3100;
    for (int i = 0; i < GHOST_MAX_WORDS; i++)
        g_taGhostBuffer[i] = static_cast<uint16_t>(i * 31 + 7);
    std::vector<uint16_t> want(g_taGhostBuffer, g_taGhostBuffer + GHOST_MAX_WORDS);
    g_ghostTotalFrames = 5000;
    ASSERT_EQ(SaveGhostData(), 1);
    std::string path = Path(SUBMODE_NORMAL, TRACK_BALMIR_ISLAND, CHAR_PEXO);
    bool ok = false;
    std::vector<uint8_t> bytes = ReadWholeFile(path, &ok);
    ASSERT_TRUE(ok);
    // A 12-byte header, then 2 bytes per frame: 5000 frames make 10012 bytes.
    ASSERT_EQ(bytes.size(), 12u + 2 * 5000);
    int32_t total = 0, best = 0;
    int count = 0;
    ASSERT_EQ(DecodeGhostFile(bytes.data(), bytes.size(), &total, &best, &count, nullptr, nullptr, 0), 1);
    // The total is the sum of the laps with the flag byte dropped, 3000 + 2900 + 3100 = 9000; the
    // best is the smallest, 2900.
    EXPECT_EQ(total, 9000);
    EXPECT_EQ(best, 2900);
    EXPECT_EQ(count, 5000);

    // Clears the buffer and the count so the load has to refill both.
    memset(g_taGhostBuffer, 0, sizeof(g_taGhostBuffer));
    g_ghostTotalFrames = 0;
    ASSERT_EQ(LoadGhostData(), 1);
    EXPECT_EQ(g_ghostDataExists, 1);
    EXPECT_EQ(g_ghostTotalFrames, 5000);
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + 5000, g_taGhostBuffer));

    // A recording longer than a ghost holds keeps its first GHOST_MAX_WORDS words.
    g_ghostTotalFrames = GHOST_MAX_WORDS + 100;
    ASSERT_EQ(SaveGhostData(), 1);
    // Only GHOST_MAX_WORDS words are written: 12 + 2 x GHOST_MAX_WORDS bytes.
    EXPECT_EQ(ReadWholeFile(path).size(), 12u + 2 * GHOST_MAX_WORDS);
    ASSERT_EQ(LoadGhostData(), 1);
    EXPECT_EQ(g_ghostTotalFrames, GHOST_MAX_WORDS);

    // The other sub-mode and another character have files of their own.
    g_raceSubMode = SUBMODE_REVERSE;
    EXPECT_EQ(LoadGhostData(), 0);
    g_raceSubMode = SUBMODE_NORMAL;
    p->charId = CHAR_WENDO;
    EXPECT_EQ(LoadGhostData(), 0);
}

TEST_F(GhostFiles, AMissingGhostLeavesTheBufferAsItWas) {
    g_ghostDataExists = 1;
    g_ghostTotalFrames = 77;
    g_taGhostBuffer[0] = 0xABCD;
    // A missing file gives 0 and clears the exists flag, but keeps the old frame count and buffer.
    EXPECT_EQ(LoadGhostData(), 0);
    EXPECT_EQ(g_ghostDataExists, 0);
    EXPECT_EQ(g_ghostTotalFrames, 77);
    EXPECT_EQ(g_taGhostBuffer[0], 0xABCD);
}

// Each damaged file is refused with a message and left as it is; the ghost of the race is none,
// and the record arrays do not count it.
TEST_F(GhostFiles, DamagedGhostsAreRefusedAndLeftAsTheyAre) {
    // The good image has 100 words to match its count of 100; each case breaks one check. Three
    // best laps of 3001 make 9003, which is more than the 9000 race.
    std::vector<uint8_t> good = GhostImage(9000, 2900, 100, 100);
    std::vector<uint8_t> shortByOne(good.begin(), good.end() - 1);
    std::vector<uint8_t> longByOne = good;
    longByOne.push_back(0);
    struct Case { const char* what; std::vector<uint8_t> bytes; } cases[] = {
        {"empty", {}},
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"short by one byte", shortByOne},
        {"long by one byte", longByOne},
        {"count one above the buffer", GhostImage(9000, 2900, GHOST_MAX_WORDS + 1, GHOST_MAX_WORDS + 1)},
        {"count -1", GhostImage(9000, 2900, -1, 0)},
        {"count far too large", GhostImage(9000, 2900, 0x40000000, 10)},
        {"best lap 0", GhostImage(9000, 0, 100, 100)},
        {"best lap negative", GhostImage(9000, -5, 100, 100)},
        {"three best laps longer than the race", GhostImage(9000, 3001, 100, 100)},
        {"race time beyond three lap clocks", GhostImage(0x7FFFFFFF, 3000, 100, 100)},
    };
    std::string path = Path(SUBMODE_NORMAL, TRACK_BALMIR_ISLAND, CHAR_PEXO);
    for (const Case& c : cases) {
        Put(path, c.bytes);
        g_ghostDataExists = 1;
        g_ghostTotalFrames = 77;
        g_taGhostBuffer[0] = 0xABCD;
        testing::internal::CaptureStderr();
        // A damaged file gives -1, where a missing one gives 0.
        EXPECT_EQ(LoadGhostData(), -1) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Ghost " + path + " refused"), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(g_ghostDataExists, 0) << c.what;
        // Unlike a missing file, a refused one also zeroes the frame count.
        EXPECT_EQ(g_ghostTotalFrames, 0) << c.what;
        EXPECT_EQ(g_taGhostBuffer[0], 0xABCD) << c.what;
        // The damaged file stays on disk byte for byte.
        EXPECT_EQ(ReadWholeFile(path), c.bytes) << c.what;
        testing::internal::CaptureStderr();
        LoadAllGhostTimes();
        testing::internal::GetCapturedStderr();
        // Record slot 0 belongs to normal, Balmir Island and Pexo; it stays unset, and row word
        // 153 keeps 10800.
        EXPECT_EQ(g_taRecordFlags[0], 0) << c.what;
        EXPECT_EQ(g_saveBlock[RowWord(0, 2, 1)], 10800) << c.what;
    }
    // The smallest and the largest good files.
    for (int n : {0, GHOST_MAX_WORDS}) {
        Put(path, GhostImage(9000, 2900, n, static_cast<size_t>(n)));
        EXPECT_EQ(LoadGhostData(), 1) << n;
        EXPECT_EQ(g_ghostTotalFrames, n);
    }
}

TEST_F(GhostFiles, SavingOverADamagedGhostKeepsItAside) {
    std::string path = Path(SUBMODE_NORMAL, TRACK_BALMIR_ISLAND, CHAR_PEXO);
    // The header says 100 words but only 99 follow, so the length check refuses it.
    std::vector<uint8_t> damaged = GhostImage(9000, 2900, 100, 99);
    Put(path, damaged);
    g_playerBase[0].lap1Time = g_playerBase[0].lap2Time = g_playerBase[0].lap3Time = 3000;
    g_ghostTotalFrames = 10;
    testing::internal::CaptureStderr();
    ASSERT_EQ(SaveGhostData(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    // Saving moves the damaged file to the path plus ".bad" and names it on stderr; the new ghost
    // then loads.
    EXPECT_NE(err.find(path + ".bad"), std::string::npos) << err;
    EXPECT_EQ(ReadWholeFile(path + ".bad"), damaged);
    EXPECT_EQ(LoadGhostData(), 1);
    // A good ghost is simply replaced.
    ASSERT_EQ(SaveGhostData(), 1);
    // A second save over a good ghost leaves the .bad copy untouched.
    EXPECT_EQ(ReadWholeFile(path + ".bad"), damaged);
}

TEST_F(GhostFiles, GhostTimesCanOnlyLowerTheCharacterRows) {
    // A fresh start: no ghost, no record, the rows as they were.
    g_taBestLapTime[0] = 1234;
    LoadAllGhostTimes();
    for (int i = 0; i < GHOST_RECORD_SLOTS; i++)
        EXPECT_EQ(g_taRecordFlags[i], 0) << i;
    EXPECT_EQ(g_taBestTotalTime[0], 0);
    EXPECT_EQ(g_taBestLapTime[0], 1234);   // a missing file leaves the lap entry alone
    EXPECT_EQ(g_saveBlock[153], 10800);

    // Rows are only lowered: a total of 12000 over the 10800 row keeps 10800, and a best of 3700
    // over 3600 keeps 3600, while the record arrays still take the file's values.
    struct Case { int subMode, track, c; int32_t total, best; int32_t rowTime, rowLap; } cases[] = {
        {SUBMODE_NORMAL, TRACK_BALMIR_ISLAND, CHAR_PEXO, 9000, 2900, 9000, 2900},
        {SUBMODE_NORMAL, TRACK_BALMIR_ISLAND, CHAR_PEXO, 12000, 2900, 10800, 2900},
        {SUBMODE_NORMAL, TRACK_BALMIR_ISLAND, CHAR_PEXO, 12000, 3700, 10800, 3600},
        {SUBMODE_REVERSE, TRACK_KORBEL_FACTORY, CHAR_METAL_BRAKKA, 9600, 3100, 9600, 3100},
    };
    for (const Case& c : cases) {
        // Each case starts with no ghosts and default rows, so exactly one file exists.
        RemoveTree(dir + "/GHOST");
        DefaultRows();
        Put(Path(c.subMode, c.track, c.c), GhostImage(c.total, c.best, 10, 10));
        LoadAllGhostTimes();
        int idx = TimeAttackRecordIndex(c.subMode, c.track, c.c);
        EXPECT_EQ(g_taRecordFlags[idx], 1);
        EXPECT_EQ(g_taBestTotalTime[idx], c.total);
        EXPECT_EQ(g_taBestLapTime[idx], c.best);
        int s = c.subMode;
        // The row category follows the sub-mode: 2 + 2s for the race time and 3 + 2s for the lap.
        EXPECT_EQ(g_saveBlock[RowWord(c.c, 2 + 2 * s, c.track)], c.rowTime) << c.total;
        EXPECT_EQ(g_saveBlock[RowWord(c.c, 3 + 2 * s, c.track)], c.rowLap) << c.best;
        int flags = 0;
        for (int i = 0; i < GHOST_RECORD_SLOTS; i++)
            flags += g_taRecordFlags[i];
        // The single file sets exactly one record flag.
        EXPECT_EQ(flags, 1);
    }
    EXPECT_EQ(TimeAttackRecordIndex(SUBMODE_NORMAL, TRACK_BALMIR_ISLAND, CHAR_PEXO), 0);
    EXPECT_EQ(TimeAttackRecordIndex(SUBMODE_REVERSE, TRACK_GLIMAR_EMERALD, CHAR_SUPER_PEXO), 99);
}

// A child writes two versions of two ghost files in turn, as fast as it can, and is killed at
// many moments: every file on disk is always one whole version.
TEST_F(GhostFiles, AKilledWriterLeavesTheOldOrTheNewGhost) {
    // The two versions differ in length, so a torn file also shows up as a wrong size.
    const int kA = 64, kB = GHOST_MAX_WORDS;
    std::vector<std::vector<uint8_t>> versions;
    for (int v = 0; v < 2; v++) {
        uint8_t image[GHOST_HEADER_BYTES + 2 * GHOST_MAX_WORDS];
        std::vector<uint16_t> words(GHOST_MAX_WORDS, static_cast<uint16_t>(v ? 0xB00B : 0xA11A));
        // Version 0 holds 64 words with total 9000; version 1 holds GHOST_MAX_WORDS words with
        // total 9001. The total is the three laps' sum, so lap 1 is 3000 + v.
        size_t len = EncodeGhostFile(image, 9000 + v, 2900, words.data(), v ? kB : kA);
        versions.emplace_back(image, image + len);
    }
    const char* names[2] = {"PEXO.GHO", "WENDO.GHO"};
    // Both files start as whole first versions, so every kill meets an old file to keep.
    for (int c = 0; c < 2; c++) {
        // charId 0 and 1 write PEXO.GHO and WENDO.GHO, which the read-back of names[c] confirms.
        g_playerBase[0].charId = static_cast<int16_t>(c);
        std::vector<uint16_t> words(GHOST_MAX_WORDS, 0xA11A);
        memcpy(g_taGhostBuffer, words.data(), sizeof(g_taGhostBuffer));
        g_ghostTotalFrames = kA;
        g_playerBase[0].lap1Time = 3000;
        g_playerBase[0].lap2Time = 2900;
        g_playerBase[0].lap3Time = 3100;
        ASSERT_EQ(SaveGhostData(), 1);
        ASSERT_EQ(ReadWholeFile(dir + "/GHOST/NORMAL/ISLAND/" + names[c]), versions[0]);
    }
    int kills = 0, midWrite = 0;
    for (int round = 0; round < 40; round++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child never stops on its own: bit 0 of i picks the character and bit 1 the
            // version, so each file alternates versions on every other write.
            for (unsigned i = 0;; i++) {
                g_playerBase[0].charId = static_cast<int16_t>(i & 1);
                int v = (i >> 1) & 1;
                std::vector<uint16_t> words(GHOST_MAX_WORDS, static_cast<uint16_t>(v ? 0xB00B : 0xA11A));
                memcpy(g_taGhostBuffer, words.data(), sizeof(g_taGhostBuffer));
                g_ghostTotalFrames = v ? kB : kA;
                g_playerBase[0].lap1Time = 3000 + v;
                g_playerBase[0].lap2Time = 2900;
                g_playerBase[0].lap3Time = 3100;
                SaveGhostData();
            }
        }
        // Kill points spread over the first 25 ms of writing, at sub-millisecond steps.
        struct timespec ts = {0, static_cast<long>((round * 617) % 25000) * 1000};
        nanosleep(&ts, nullptr);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Counts the children ended by a signal; all 40 must be.
        kills += WIFSIGNALED(status);
        for (const char* name : names) {
            std::string path = dir + "/GHOST/NORMAL/ISLAND/" + name;
            // A leftover .tmp file means the kill landed mid-write; the count is only printed.
            midWrite += FileExists(path + ".tmp");
            if (!FileExists(path))
                continue;
            std::vector<uint8_t> got = ReadWholeFile(path);
            // Whatever the moment of the kill, the file must equal one whole version.
            EXPECT_TRUE(got == versions[0] || got == versions[1])
                << "round " << round << ": " << name << " is torn (" << got.size() << " bytes)";
        }
    }
    EXPECT_EQ(kills, 40);
    printf("%d of 40 kills landed while a ghost was being written\n", midWrite);
    for (const char* name : names)
        EXPECT_TRUE(FileExists(dir + "/GHOST/NORMAL/ISLAND/" + name)) << name;
}

// A full disk (a file size limit stands in for it): the record's ghost is not written, the
// failure is reported, and the old ghost stays whole.
TEST_F(GhostFiles, AFullDiskKeepsTheOldGhost) {
    std::string path = Path(SUBMODE_NORMAL, TRACK_BALMIR_ISLAND, CHAR_PEXO);
    std::vector<uint8_t> old = GhostImage(9000, 2900, 100, 100);
    Put(path, old);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        g_playerBase[0].lap1Time = g_playerBase[0].lap2Time = g_playerBase[0].lap3Time = 2000;
        g_ghostTotalFrames = GHOST_MAX_WORDS;
        // The child exits 0 only when SaveGhostData reports failure with 0.
        _exit(SaveGhostData() == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write must not be reported as done";
    EXPECT_EQ(ReadWholeFile(path), old);
    // The failed write leaves no .tmp file behind.
    EXPECT_FALSE(FileExists(path + ".tmp"));
}

}  // namespace
