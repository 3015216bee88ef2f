// Whole-file writes that leave the old file or the new one, never a torn one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "persist/atomic_file.h"
#include "test_support.h"

namespace {

// Fixture that gives each test its own fresh temporary directory, and removes it with everything
// under it afterwards, so the fixed file names used below never meet an earlier run's files.
struct AtomicFile : testing::Test {
    std::string dir;
    void SetUp() override { dir = MakeTempDir("atomic"); }
    void TearDown() override { RemoveTree(dir); }
};

TEST_F(AtomicFile, ReplacesTheFileAndLeavesNoTemporary) {
    std::string path = dir + "/KELVAX.INF";
    // WriteFileAtomic returns 1 on success and 0 on failure, as every check here compares it. The
    // second call over an existing file must replace its whole content.
    ASSERT_EQ(WriteFileAtomic(path.c_str(), "old", 3), 1);
    ASSERT_EQ(WriteFileAtomic(path.c_str(), "newer", 5), 1);
    bool ok = false;
    std::vector<uint8_t> got = ReadWholeFile(path, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::string(got.begin(), got.end()), "newer");
    // After a successful write, no sibling path + ".tmp" may remain; the failure case below blocks
    // that same name to make the write fail.
    EXPECT_FALSE(FileExists(path + ".tmp"));
    EXPECT_EQ(WriteFileAtomic(path.c_str(), nullptr, 0), 1);   // an empty file is a file
    EXPECT_TRUE(ReadWholeFile(path, &ok).empty());
    EXPECT_TRUE(ok);
}

TEST_F(AtomicFile, CreatesMissingDirectories) {
    // Three missing directory levels under dir: each one must be created before the file can be
    // placed.
    std::string path = dir + "/GHOST/REVERSE/CITY/OSKA.GHO";
    ASSERT_EQ(WriteFileAtomic(path.c_str(), "g", 1), 1);
    EXPECT_TRUE(FileExists(path));
    // From here on the current directory is dir, so the relative "./SAVE/R01.SAV" must resolve
    // against it and create SAVE there.
    ScopedChdir cd(dir);
    EXPECT_EQ(WriteFileAtomic("./SAVE/R01.SAV", "s", 1), 1);
    EXPECT_TRUE(FileExists(dir + "/SAVE/R01.SAV"));
}

TEST_F(AtomicFile, AFailedWriteKeepsTheOldFileAndSaysSo) {
    std::string path = dir + "/R01.SAV";
    ASSERT_EQ(WriteFileAtomic(path.c_str(), "old", 3), 1);
    // A directory in the way of the temporary file.
    ASSERT_EQ(WriteFileAtomic((path + ".tmp/x").c_str(), "x", 1), 1);
    // The failure message goes to stderr; capturing it lets the check require the full target path
    // in it.
    testing::internal::CaptureStderr();
    // A directory now sits where the temporary file would go, so the write must fail with 0 and
    // leave the old content "old" in place.
    EXPECT_EQ(WriteFileAtomic(path.c_str(), "new", 3), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Could not save " + path), std::string::npos) << err;
    bool ok = false;
    std::vector<uint8_t> got = ReadWholeFile(path, &ok);
    EXPECT_EQ(std::string(got.begin(), got.end()), "old");
    // A file where a directory should be.
    std::string blocked = dir + "/R01.SAV/inside";
    // R01.SAV is a regular file, so it cannot serve as a parent directory; the call must report
    // failure with 0.
    EXPECT_EQ(WriteFileAtomic(blocked.c_str(), "x", 1), 0);
}

TEST_F(AtomicFile, AFullDiskKeepsTheOldFile) {
    std::string path = dir + "/big.bin";
    std::vector<char> old(1000, 'o');
    ASSERT_EQ(WriteFileAtomic(path.c_str(), old.data(), old.size()), 1);
    // The size limit is applied only in a forked child, so the test process keeps writing
    // normally. The child reports through its exit status: 0 means WriteFileAtomic returned 0.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The file size limit stands in for a full disk: writes past it fail with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits of 4096 bytes: the 100000-byte write runs far past them, while the
        // parent's 1000-byte file was written before the fork.
        struct rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        std::vector<char> big(100000, 'n');
        // _exit leaves the child without running atexit handlers copied from the parent, so only
        // the exit status carries the result.
        _exit(WriteFileAtomic(path.c_str(), big.data(), big.size()) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // WIFEXITED is false if the child was killed by a signal; SIGXFSZ would do that by default,
    // which is why it is ignored above.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must be reported as failed";
    bool ok = false;
    std::vector<uint8_t> got = ReadWholeFile(path, &ok);
    // The failed write must leave the old 1000-byte file at its size and no temporary file behind.
    EXPECT_EQ(got.size(), old.size());
    EXPECT_FALSE(FileExists(path + ".tmp"));
}

}  // namespace
