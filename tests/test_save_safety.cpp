// The player's files survive whatever happens while they are written: a kill at any moment,
// a full disk, a data directory that cannot be written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "input/input.h"
#include "persist/save.h"
#include "test_support.h"

namespace {

// Two versions of every file the loop writes, each set into the globals before its write.
struct Version {
    int sfx, music, difficulty;
    int32_t blockFill;
    int32_t key0;
    std::vector<uint8_t> settings, slot, keys;
};

void Apply(const Version& v) {
    InitInputMappings();
    g_optSfxVolume = v.sfx;
    g_optMusicVolume = v.music;
    g_difficultyConfig = v.difficulty;
    InitDefaultTimeTables();
    g_saveBlock[0] = v.blockFill;
    g_saveBlock[SAVE_WORD_RACES_STARTED] = v.blockFill;
    g_saveBlock[SAVE_WORD_ROW_TIME(3, REC_BEST_LAP, 2)] = v.blockFill;
    g_keyMappingData[0] = v.key0;
}

Version MakeVersion(int sfx, int music, int difficulty, int32_t fill, int32_t key0) {
    Version v{sfx, music, difficulty, fill, key0, {}, {}, {}};
    Apply(v);
    v.settings.resize(SETTINGS_BYTES);
    EncodeGameSettings(v.settings.data());
    v.slot.resize(SAVE_BLOCK_BYTES);
    for (size_t i = 0; i < v.slot.size(); i++)
        v.slot[i] = static_cast<uint8_t>(static_cast<uint32_t>(g_saveBlock[i / 4]) >> (8 * (i % 4)));
    v.keys.resize(80);
    for (int i = 0; i < 20; i++)
        for (int k = 0; k < 4; k++)
            v.keys[4 * i + k] = static_cast<uint8_t>(static_cast<uint32_t>(g_keyMappingData[i]) >> (8 * k));
    return v;
}

int WriteAll(const Version& v) {
    Apply(v);
    return SaveGameSettings() & WriteSaveSlot(0, g_saveBlock) & SaveKeyMappings();
}

class SaveSafety : public testing::Test {
protected:
    void SetUp() override {
        g_screenWidth = 640;
        g_screenHeight = 480;
        g_raceSpeedMult = 30;
    }
    ScopedTempWorkDir work{"safety"};
    const std::string& dir = work.dir;
};

// "sh -c" with the data directory made read-only in a mount namespace of its own (as root),
// or by its permissions (as anyone else). Empty when neither can work here.
std::vector<std::string> ReadOnlyRun(const std::string& dataDir, const std::vector<std::string>& game) {
    std::vector<std::string> argv;
    if (geteuid() != 0) {
        if (chmod(dataDir.c_str(), 0555) != 0)
            return {};
        argv = {"/bin/sh", "-c", "exec \"$@\"", "sh"};
    } else {
        if (access("/usr/bin/unshare", X_OK) != 0)
            return {};
        argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                "mount --bind -o ro \"$0\" \"$0\" || exit 97; exec \"$@\"", dataDir};
    }
    argv.insert(argv.end(), game.begin(), game.end());
    return argv;
}

}  // namespace

// A child writes the settings file, a save slot and the key map in a loop, switching between
// two versions, and is killed at many different moments: every file on disk is always one
// of the two versions, whole.
TEST_F(SaveSafety, AKillAtAnyMomentLeavesTheOldOrTheNewFile) {
    const Version a = MakeVersion(1, 2, 0, 1111, 0x10);
    const Version b = MakeVersion(7, 6, 2, 2222, 0x20);
    ASSERT_EQ(WriteAll(a), 1);
    struct Seen {
        const char* path;
        const std::vector<uint8_t>* a;
        const std::vector<uint8_t>* b;
        int sawA, sawB;
    } files[] = {
        {"KELVAX.INF", &a.settings, &b.settings, 0, 0},
        {"SAVE/R01.SAV", &a.slot, &b.slot, 0, 0},
        {"KEYS.BIN", &a.keys, &b.keys, 0, 0},
    };
    for (Seen& f : files)
        ASSERT_EQ(ReadWholeFile(f.path), *f.a) << f.path;

    for (int round = 0; round < 60; round++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (unsigned n = 0;; n++)
                WriteAll(n % 2 ? a : b);
        }
        // Kill moments spread over the first writes and well into the loop (a crash-safe
        // write takes a few milliseconds, most of it waiting for the disk).
        usleep(static_cast<useconds_t>(200 + (round * 7919) % 120000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        for (Seen& f : files) {
            std::vector<uint8_t> now = ReadWholeFile(f.path);
            bool isA = now == *f.a, isB = now == *f.b;
            ASSERT_TRUE(isA || isB) << f.path << " torn after kill " << round << ": " << now.size() << " bytes";
            f.sawA += isA;
            f.sawB += isB;
        }
    }
    // The kills did land at different points of the loop.
    for (const Seen& f : files) {
        EXPECT_GT(f.sawA, 0) << f.path;
        EXPECT_GT(f.sawB, 0) << f.path;
    }
}

// A write that hits the file-size limit (as a full disk would fail it) is reported as a
// failure, and the old file stays.
TEST_F(SaveSafety, AFullDiskKeepsTheOldFilesAndReportsTheFailure) {
    const Version a = MakeVersion(1, 2, 0, 1111, 0x10);
    const Version b = MakeVersion(7, 6, 2, 2222, 0x20);
    ASSERT_EQ(WriteAll(a), 1);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {100, 100};
        setrlimit(RLIMIT_FSIZE, &lim);
        Apply(b);
        int bits = 0;
        bits |= SaveGameSettings() << 0;
        bits |= WriteSaveSlot(0, g_saveBlock) << 1;
        bits |= SaveKeyMappings() << 2;   // 80 bytes: within the limit
        bits |= SavePadTypesImpl() << 3;
        _exit(bits);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1 << 2);
    EXPECT_EQ(ReadWholeFile("KELVAX.INF"), a.settings);
    EXPECT_EQ(ReadWholeFile("SAVE/R01.SAV"), a.slot);
    EXPECT_EQ(ReadWholeFile("KEYS.BIN"), b.keys);
    EXPECT_FALSE(FileExists("JOYSTICK.INF"));
    EXPECT_FALSE(FileExists("KELVAX.INF.tmp"));
    EXPECT_FALSE(FileExists("SAVE/R01.SAV.tmp"));
}

// Every writer of the player's files answers 0 and keeps the old file when the write cannot
// even start (its temporary file's name taken by a directory).
TEST_F(SaveSafety, EveryWriterReportsAFailureAndKeepsTheOldFile) {
    const Version a = MakeVersion(1, 2, 0, 1111, 0x10);
    ASSERT_EQ(WriteAll(a), 1);
    ASSERT_EQ(SavePadTypesImpl(), 1);
    struct Writer {
        const char* path;
        int (*write)();
    } writers[] = {
        {"KELVAX.INF", [] { return SaveGameSettings(); }},
        {"SAVE/R01.SAV", [] { return WriteSaveSlot(0, g_saveBlock); }},
        {"KEYS.BIN", [] { return SaveKeyMappings(); }},
        {"JOYSTICK.INF", [] { return SavePadTypesImpl(); }},
    };
    Apply(MakeVersion(7, 6, 2, 2222, 0x20));
    for (const Writer& w : writers) {
        std::vector<uint8_t> old = ReadWholeFile(w.path);
        ASSERT_EQ(mkdir((std::string(w.path) + ".tmp").c_str(), 0755), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(w.write(), 0) << w.path;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("Could not save ") + w.path), std::string::npos) << err;
        EXPECT_EQ(ReadWholeFile(w.path), old) << w.path;
    }
}

// The game on a data directory it cannot write: it starts, races and ends normally, and says
// once that nothing can be saved.
TEST(SaveSafetyGame, AReadOnlyDataDirectoryStillPlaysAndSaysSoOnce) {
    std::string dir = MakeTempDir("readonly");
    std::string data = dir + "/data";
    ASSERT_EQ(RunProgram({"/bin/cp", "-r", GeneratedDataDir(), data}).status, 0);
    unlink((data + "/KELVAX.INF").c_str());
    std::vector<std::string> argv = ReadOnlyRun(data, {KELVAX_EXE, data, "--race", "1", "--max-ticks", "30"});
    if (argv.empty()) {
        RemoveTree(dir);
        GTEST_SKIP() << "no way to make a directory read-only here";
    }
    ProcResult r = RunProgram(argv, "", 120000);
    if (r.status == 97) {
        RemoveTree(dir);
        GTEST_SKIP() << "a read-only bind mount is not allowed here: " << r.err;
    }
    chmod(data.c_str(), 0755);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("state "), std::string::npos) << r.err;
    const std::string notice = "Settings and progress cannot be saved in this data directory";
    size_t first = r.err.find(notice);
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(notice, first + 1), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(data + "/KELVAX.INF"));
    RemoveTree(dir);
}

// Under a file-size limit the game is not killed by the signal that limit raises: its save
// at exit fails, is reported, and the old settings file stays.
TEST(SaveSafetyGame, AFileSizeLimitMakesTheSaveFailNotTheGame) {
    std::string dir = MakeTempDir("fsize");
    std::string data = dir + "/data";
    ASSERT_EQ(RunProgram({"/bin/cp", "-r", GeneratedDataDir(), data}).status, 0);
    std::vector<uint8_t> old(SETTINGS_BYTES);
    InitInputMappings();
    g_optMusicVolume = 3;
    EncodeGameSettings(old.data());
    ASSERT_TRUE(WriteWholeFile(data + "/KELVAX.INF", old.data(), old.size()));
    ProcResult r = RunProgram({"/bin/sh", "-c", "ulimit -f 0; exec \"$@\"", "sh", KELVAX_EXE, data, "--race", "1",
                               "--max-ticks", "30"},
                              "", 120000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Could not save KELVAX.INF"), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(data + "/KELVAX.INF"), old);
    RemoveTree(dir);
}
