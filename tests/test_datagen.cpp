// The data set generator: layout, refusal to overwrite foreign directories, determinism.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

// Each test gets its own fresh temporary directory, and TearDown removes it so that no run sees
// files left by another.
class Datagen : public testing::Test {
protected:
    void SetUp() override { dir = MakeTempDir("datagen"); }
    void TearDown() override { RemoveTree(dir); }
    std::string dir;
};

TEST_F(Datagen, WritesTheProbeAndTheDirectoriesTheGameWritesInto) {
    // The test only reads the tree that GeneratedDataDir returns, so it never runs the generator
    // into dir.
    const std::string& out = GeneratedDataDir();
    EXPECT_TRUE(FileExists(out + "/GENERAL/KELVAX.BIT"));
    for (const char* d : {"SAVE", "DEMOS", "GHOST/NORMAL/ISLAND", "GHOST/REVERSE/EMERALD",
                          "ISLAND/PARALLAX", "EMERALD/SNOW", "BIN/EXTRAS", "AI", "MUSIC",
                          "SOUND/SFX", "BIN/OBJECTS", "BIN/DEMOS"})
        EXPECT_TRUE(FileExists(out + "/" + d)) << d;
}

TEST_F(Datagen, RefusesAForeignNonEmptyDirectoryUnlessForced) {
    ASSERT_TRUE(WriteWholeFile(dir + "/precious.txt", "keep", 4));
    // Because precious.txt was written first, dir is a non-empty directory the generator did not
    // write; the run must exit with 1, name --force in its message, and write nothing.
    ProcResult r = RunProgram({KELVAX_DATAGEN_EXE, dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--force"), std::string::npos);
    EXPECT_FALSE(FileExists(dir + "/GENERAL/KELVAX.BIT"));

    r = RunProgram({KELVAX_DATAGEN_EXE, "--force", dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(dir + "/GENERAL/KELVAX.BIT"));
    // Forcing adds the generator's files but leaves the foreign file and its four bytes in place.
    EXPECT_EQ(ReadWholeFile(dir + "/precious.txt").size(), 4u);

    // A directory it wrote itself may be written again without --force.
    r = RunProgram({KELVAX_DATAGEN_EXE, dir});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Datagen, RefusesAPlainFile) {
    ASSERT_TRUE(WriteWholeFile(dir + "/file", "x", 1));
    // The target is a regular file, not a directory; any non-zero status passes.
    ProcResult r = RunProgram({KELVAX_DATAGEN_EXE, dir + "/file"});
    EXPECT_NE(r.status, 0);
}

TEST_F(Datagen, TwoRunsWriteTheSameBytes) {
    const std::string& a = GeneratedDataDir();
    ASSERT_EQ(RunProgram({KELVAX_DATAGEN_EXE, dir + "/b"}).status, 0);
    std::vector<std::string> fa = ListFiles(a), fb = ListFiles(dir + "/b");
    // The ASSERT stops here if the file lists differ, so the byte comparison below only runs over
    // matching names.
    ASSERT_EQ(fa, fb);
    for (const std::string& f : fa)
        EXPECT_EQ(ReadWholeFile(a + "/" + f), ReadWholeFile(dir + "/b/" + f)) << f;
}
