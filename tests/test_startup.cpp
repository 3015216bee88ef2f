// Start-up: the command line, the data directory and the two start-up failures.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "net/net_transport.h"
#include "shell/init.h"
#include "shell/stage_probe.h"
#include "core/kelvax_globals.h"
#include "test_support.h"

namespace {

// Runs the parser on a command line given as strings.
int Parse(std::vector<std::string> args, int* hv = nullptr) {
    // The vector is static so the strings that argv points into outlive the call. Each call
    // replaces the previous ones.
    static std::vector<std::string> keep;
    keep = std::move(args);
    // The parser sees a real-looking argv, with the program name at index 0.
    keep.insert(keep.begin(), "kelvax");
    std::vector<char*> argv;
    for (std::string& a : keep)
        argv.push_back(&a[0]);
    // argv ends with a null pointer, as one from the system does.
    argv.push_back(nullptr);
    int dummy;
    // Callers that don't check the help/version result get a local to write into.
    return ParseCommandLine(static_cast<int>(keep.size()), argv.data(), hv ? hv : &dummy);
}

}  // namespace

// A 100-character host is cut to 63 characters and a 50-character username to 32.
TEST(CommandLine, LongValuesAreCutToTheirFields) {
    std::string host(100, 'h');
    std::string user(50, 'u');
    Parse({"--host", host, "--username", user});
    ASSERT_NE(g_cmdHostIP, nullptr);
    EXPECT_EQ(std::string(g_cmdHostIP), std::string(63, 'h'));
    EXPECT_EQ(std::string(CmdUsername()), std::string(32, 'u'));
}

// A port of -1 means the case doesn't check the port. The parser returns the index of the first
// free argument, or argc when there is none.
TEST(CommandLine, OptionsConsumeTheirValuesAndTheFirstFreeArgumentIsTheDirectory) {
    struct Case {
        std::vector<std::string> args;
        const char* dir;   // nullptr: no data directory
        int port;
    } cases[] = {
        {{"--port", "1234", "/data/dir"}, "/data/dir", 1234},
        {{"--port=4321", "somewhere"}, "somewhere", 4321},
        {{"--host=10.0.0.7", "--fullscreen"}, nullptr, -1},
        {{"mydir", "--unlock"}, "mydir", -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "kelvax");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        int hv = 0;
        // Options with a value, whether given as a separate word or after `=`, must not be taken
        // for the directory.
        int idx = ParseCommandLine(static_cast<int>(args.size()), argv.data(), &hv);
        if (c.dir) {
            ASSERT_LT(idx, static_cast<int>(args.size()));
            EXPECT_STREQ(argv[idx], c.dir);
        } else {
            EXPECT_EQ(idx, static_cast<int>(args.size()));
        }
        if (c.port >= 0) {
            EXPECT_EQ(CmdPort(), c.port);
        }
        EXPECT_EQ(hv, 0);
    }
    // These checks run after the loop: host, fullscreen and unlock set by earlier cases are still
    // set after later parses.
    EXPECT_EQ(std::string(g_cmdHostIP), "10.0.0.7");
    EXPECT_EQ(CmdFullscreen(), 1);
    EXPECT_EQ(CmdUnlock(), 1);
}

// An unknown option is named on stderr, and parsing goes on, so the port and the directory after
// it are still taken.
TEST(CommandLine, UnknownOptionIsReportedAndIgnored) {
    testing::internal::CaptureStderr();
    int hv = 0;
    std::vector<std::string> args = {"kelvax", "--bogus", "--port", "77", "dir"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int idx = ParseCommandLine(static_cast<int>(args.size()), argv.data(), &hv);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("bogus"), std::string::npos);
    EXPECT_EQ(CmdPort(), 77);
    ASSERT_LT(idx, static_cast<int>(args.size()));
    EXPECT_STREQ(argv[idx], "dir");
}

// The second line tells a new player where the game looked and how to make a data set.
static std::string DataSetHint(const std::string& where) {
    // Builds the exact second line of a start-up failure; `where` is the path the game reports it
    // looked in.
    return "Looked for GENERAL/KELVAX.BIT in: " + where +
           "\nMake a data set with \"kelvax-datagen DIR\" and start \"kelvax DIR\", or run "
           "./play.sh from the source tree, which does both.\n";
}

// Each test gets its own temporary directory, removed afterwards.
class StartupFailure : public testing::Test {
protected:
    void SetUp() override { dir = MakeTempDir("startup"); }
    void TearDown() override { RemoveTree(dir); }
    std::string dir;
};

TEST_F(StartupFailure, MissingDirectoryGivesChdirMessageAndWritesNothing) {
    std::string missing = dir + "/no-such-dir";
    // The game runs in `dir` itself, so `ListFiles` below shows whether it wrote anything there.
    ProcResult r = RunProgram({KELVAX_EXE, missing}, dir);
    EXPECT_EQ(r.status, 1);
    // The message names the path exactly as it was given, not a resolved form.
    EXPECT_EQ(r.err, "Cannot chdir to data directory: " + missing + "\n" + DataSetHint(missing));
    EXPECT_TRUE(ListFiles(dir).empty());
}

TEST_F(StartupFailure, AFileInsteadOfADirectoryIsRefused) {
    std::string file = dir + "/plain-file";
    ASSERT_TRUE(WriteWholeFile(file, "x", 1));
    ProcResult r = RunProgram({KELVAX_EXE, file}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot chdir to data directory: " + file + "\n" + DataSetHint(file));
}

// With an existing directory but no probe file, the hint names the resolved path, so the
// expectation resolves `dir` the same way.
TEST_F(StartupFailure, MissingProbeGivesDataNotFoundAndNoSettingsFile) {
    ProcResult r = RunProgram({KELVAX_EXE, dir});
    EXPECT_EQ(r.status, 1);
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.c_str(), real), nullptr);
    EXPECT_EQ(r.err,
              "Game data not found here. Place the binary in the data folder, or pass the data "
              "path as an argument, and try again.\n" +
                  DataSetHint(real));
    EXPECT_FALSE(FileExists(dir + "/KELVAX.INF"));
    EXPECT_TRUE(ListFiles(dir).empty());
}

// Starting without an argument, the game looks beside its executable rather than in the working
// directory, so a probe file in `dir` doesn't help it.
TEST_F(StartupFailure, NoArgumentUsesTheExecutablesDirectoryNotTheShells) {
    // The test programs sit beside the game, in a directory with no data: the probe fails there
    // even though the shell's directory holds the probe file.
    ASSERT_EQ(mkdir((dir + "/GENERAL").c_str(), 0755), 0);
    ASSERT_TRUE(WriteWholeFile(dir + "/GENERAL/KELVAX.BIT", "", 0));
    ProcResult r = RunProgram({KELVAX_EXE}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Game data not found here."), std::string::npos);
    EXPECT_FALSE(FileExists(dir + "/KELVAX.INF"));
}

TEST(StartupInfo, HelpAndVersionExitZero) {
    ProcResult help = RunProgram({KELVAX_EXE, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--fullscreen"), std::string::npos);
    EXPECT_NE(help.out.find("DATA_DIR"), std::string::npos);
    ProcResult ver = RunProgram({KELVAX_EXE, "--version"});
    EXPECT_EQ(ver.status, 0);
    // `rfind` with position 0 only matches at the start, so this checks that the version line
    // begins with `kelvax `.
    EXPECT_EQ(ver.out.rfind("kelvax ", 0), 0u);
}

TEST(StartupRun, TheGameStartsOnGeneratedDataAndKeepsRunning) {
    // The game writes into its data directory, so it runs on a copy of the shared data set.
    std::string dir = MakeTempDir("run");
    // The shared data set is copied with `cp -r` and the game runs on the copy.
    ASSERT_EQ(RunProgram({"/bin/cp", "-r", GeneratedDataDir(), dir + "/data"}).status, 0);
    ProcResult r = RunProgram({KELVAX_EXE, dir + "/data"}, "", 60000, "InitPadTypes: ");
    // A status of 128 + 15 means the game was ended by signal 15 rather than exiting by itself.
    EXPECT_EQ(r.status, 128 + 15) << r.err;   // still running when stopped
    EXPECT_NE(r.err.find("InitKelvax_A\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("InitPadTypes: "), std::string::npos) << r.err;
    RemoveTree(dir);
}

// A value is accepted when it is first-frame, title, menu or race, optionally followed by `+N`
// with N from 0 to 600. An accepted value gives help/version result 0, an active probe and no
// stderr output. A rejected one gives 3 and a message; for example `menu+601`, `title+`,
// `title+5s` and `+5` are rejected.
TEST(CommandLine, QuitAtTakesAStageAndAnOptionalStay) {
    struct {
        const char* value;
        int accepted;
    } cases[] = {
        {"first-frame", 1}, {"title", 1},  {"menu+10", 1},  {"title+0", 1},   {"menu+600", 1},
        {"menu+601", 0},    {"title+", 0}, {"title+-1", 0}, {"title+5s", 0},  {"titles", 0},
        {"race", 1},        {"race+20", 1}, {"races", 0},   {"", 0},          {"+5", 0},
        {"first-frame+1", 1},
    };
    for (const auto& c : cases) {
        // Starting at -1 makes a parser that never writes the result fail both expectations.
        int hv = -1;
        testing::internal::CaptureStderr();
        Parse({"--quit-at", c.value, "dir"}, &hv);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(hv, c.accepted ? 0 : 3) << c.value;
        EXPECT_EQ(StageProbeActive(), c.accepted) << c.value;
        EXPECT_EQ(err.empty(), c.accepted == 1) << c.value << ": " << err;
    }
    // Parsing without `--quit-at` turns the probe off again, so a previous parse leaves no probe
    // active.
    Parse({"dir"});
    EXPECT_FALSE(StageProbeActive());
}

// The measurement's walk: the logos, the title, Start, the main menu's first frame, then out.
TEST(StartupRun, QuitAtMenuWalksToTheMainMenuAndLeaves) {
    std::string dir = MakeWritableDataDir("quitat");
    ProcResult r = RunProgram({KELVAX_EXE, "--quit-at", "menu", dir}, "", 120000);
    EXPECT_EQ(r.status, 0) << r.err;
    size_t title = r.err.find("TitleScreen\n");
    size_t menu = r.err.find("quit-at menu: shown at monotonic ");
    EXPECT_NE(title, std::string::npos) << r.err;
    ASSERT_NE(menu, std::string::npos) << r.err;
    // The title screen must be logged before the quit-at menu line.
    EXPECT_LT(title, menu);
    // The peak memory line must come after the menu line.
    EXPECT_NE(r.err.find("peak rss ", menu), std::string::npos) << r.err;
    RemoveTree(dir);
}

// The race measurement: a race started from the command line, its first frame, a second's stay.
TEST(StartupRun, QuitAtRaceMeasuresARaceStartedFromTheCommandLine) {
    std::string dir = MakeWritableDataDir("quitatrace");
    ProcResult r = RunProgram({KELVAX_EXE, "--quit-at", "race+1", "--race", "2", dir}, "", 120000);
    EXPECT_EQ(r.status, 0) << r.err;
    size_t shown = r.err.find("quit-at race: shown at monotonic ");
    ASSERT_NE(shown, std::string::npos) << r.err;
    // The one-second stay from `race+1` is reported after the race is shown.
    size_t stayed = r.err.find("quit-at race: stayed ", shown);
    ASSERT_NE(stayed, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("peak rss ", stayed), std::string::npos) << r.err;
    // It quits in the race: the race's own end line never comes.
    EXPECT_EQ(r.err.find("\nstate "), std::string::npos) << r.err;
    RemoveTree(dir);
}

// 7900 is taken. 0 and 70000 leave the port at its default and print a message.
TEST(CommandLine, PortSetsTheGamePortWhenItIsOne) {
    struct { const char* value; int port; } cases[] = {{"7900", 7900}, {"0", NET_DEFAULT_PORT}, {"70000", NET_DEFAULT_PORT}};
    for (const auto& c : cases) {
        // The port is a global that keeps its value between parses, so each case starts from the
        // default.
        g_netGamePort = NET_DEFAULT_PORT;
        testing::internal::CaptureStderr();
        int hv = 0;
        std::vector<std::string> args = {"kelvax", "--port", c.value, "dir"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ParseCommandLine(static_cast<int>(args.size()), argv.data(), &hv);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_netGamePort, c.port) << c.value;
        EXPECT_EQ(err.empty(), c.port != NET_DEFAULT_PORT) << c.value;
    }
    // The default is restored so later tests don't see a port set here.
    g_netGamePort = NET_DEFAULT_PORT;
}
