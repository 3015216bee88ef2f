// Every data file that is missing, short, oversized or refused gets one log line naming the
// file and what was wrong, once per load; the loaders still do what they did (skip, keep).
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "anim/animation.h"
#include "anim/model_load.h"
#include "core/kelvax_globals.h"
#include "input/input.h"
#include "render/gl/texture.h"
#include "sound/music_rwops.h"
#include "test_support.h"
#include "track/track_load.h"

namespace {

// Lines of the log that name a bad data file.
std::vector<std::string> BadFileLines(const std::string& log) {
    // Collects each run of text that begins with "data file " and goes up to the next newline,
    // wherever it starts on its line. For example, "warn: data file A: missing\n" yields "data
    // file A: missing". When no newline follows, find gives npos and substr takes the rest of the
    // log.
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = log.find("data file ", at)) != std::string::npos) {
        size_t end = log.find('\n', at);
        lines.push_back(log.substr(at, end - at));
        // The search resumes at the newline that ended the line just taken. If that was npos, the
        // next find from npos also returns npos and the loop ends.
        at = end;
    }
    return lines;
}

// Gives n copies of v. For most cases only the length matters; the key cases pass 0 or 0xFF
// because those byte values matter to them.
std::vector<uint8_t> Bytes(size_t n, uint8_t v = 7) {
    return std::vector<uint8_t>(n, v);
}

// Reads a file of the generated data set by its path relative to that set. A failed read is
// recorded as a non-fatal failure naming the file, and whatever ReadWholeFile returned is passed
// on.
std::vector<uint8_t> DataFile(const char* rel) {
    bool ok = false;
    std::vector<uint8_t> b = ReadWholeFile(GeneratedDataDir() + "/" + rel, &ok);
    EXPECT_TRUE(ok) << rel;
    return b;
}

// One bad-file scenario. When missing is true nothing is written and bytes is ignored. The file
// name is bare because Run works inside the test's own directory.
struct Case {
    const char* what;
    const char* file;                // written (or left missing) in a fresh directory
    std::vector<uint8_t> bytes;
    bool missing;
    std::function<void()> load;      // the loader, run in that directory
    const char* says;                // what the line must say
};

class BadFiles : public testing::Test {
protected:
    // Each test starts from emptied track storage and zeroed model counters. It also gets a fresh
    // directory, which Run changes into for every case.
    void SetUp() override {
        InitTrackStorage();
        g_modelVertexCount = g_modelPolygonCount = 0;
        dir_ = MakeTempDir("badfiles");
    }
    // Clears globals that the track cases touch, g_nextLoadFilename being set directly by the
    // geometry lambda, so later tests do not inherit them.
    void TearDown() override {
        RemoveTree(dir_);
        g_nextLoadFilename = nullptr;
        g_terrainImageLen = 0;
    }
    // Unlinks first so a "missing" case really finds no file, even one left by an earlier case of
    // the same name. Stderr is captured around the loader only. It must hold exactly one bad-file
    // line starting "data file ", containing the file name followed by ": " and the expected
    // phrase. For example, "terrain missing" needs a line holding "ISLAND.TER: " and "missing".
    void Run(const Case& c) {
        ScopedChdir cd(dir_);
        unlink(c.file);
        if (!c.missing) {
            ASSERT_TRUE(WriteWholeFile(c.file, c.bytes.data(), c.bytes.size())) << c.what;
        }
        testing::internal::CaptureStderr();
        c.load();
        std::string log = testing::internal::GetCapturedStderr();
        std::vector<std::string> lines = BadFileLines(log);
        // Zero lines or two lines both stop the case here: the rule is one line per load, and
        // lines[0] is read below.
        ASSERT_EQ(lines.size(), 1u) << c.what << ":\n" << log;
        EXPECT_EQ(lines[0].find("data file "), 0u) << c.what << ": " << lines[0];
        // The loaders are given "./NAME", so a line naming "./ISLAND.TER: " still contains
        // "ISLAND.TER: ".
        EXPECT_NE(lines[0].find(std::string(c.file) + ": "), std::string::npos) << c.what << ": " << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << c.what << ": " << lines[0];
        unlink(c.file);
    }
    std::string dir_;
};

TEST_F(BadFiles, TrackFilesMissingShortOversizedOrRefused) {
    std::vector<uint8_t> geometry = DataFile("ISLAND/ISLAND_E.BIN");
    // The cut geometry is the first third of the real file. resize adds 100 zero bytes to the long
    // one, which is the count the "100 bytes after" case expects to be reported.
    std::vector<uint8_t> cutGeometry(geometry.begin(), geometry.begin() + geometry.size() / 3);
    std::vector<uint8_t> longGeometry = geometry;
    longGeometry.resize(geometry.size() + 100);
    std::vector<uint8_t> terrain = DataFile("BIN/EXTRAS/ISLAND.TER");
    std::vector<uint8_t> route = DataFile("AI/AISTUFFI.BIN");
    // A copy of the real route with one byte changed, so only the segment check can object to it.
    std::vector<uint8_t> badSegment = route;
    badSegment[AI_OFS_SEGMENTS + 4] = 0x7F;   // segment 0 starts far outside the waypoints
    // LoadTrack3 takes its file from g_nextLoadFilename, not from an argument, so the name is set
    // before every call.
    auto geometryLoad = [] {
        g_nextLoadFilename = "./ISLAND_E.BIN";
        LoadTrack3();
    };
    // The header is parsed only when the file was accepted, so a refused terrain file logs its one
    // line and goes no further.
    auto terrainLoad = [] {
        if (LoadTerrainFile("./ISLAND.TER"))
            ParseTerrainHeader();
    };
    auto routeLoad = [] { LoadAIFile("./AISTUFFI.BIN", TRACK_BALMIR_ISLAND); };
    auto mapLoad = [] { LoadResource64K("./ISLAND.MAP"); };
    // The map cases sit one byte either side of 65536, and both must report that size. The
    // oversized terrain case is one byte past TER_IMAGE_BYTES.
    const Case cases[] = {
        {"geometry missing", "ISLAND_E.BIN", {}, true, geometryLoad, "missing"},
        {"geometry cut", "ISLAND_E.BIN", cutGeometry, false, geometryLoad, "cut short"},
        {"geometry with bytes after it", "ISLAND_E.BIN", longGeometry, false, geometryLoad, "100 bytes after"},
        {"terrain missing", "ISLAND.TER", {}, true, terrainLoad, "missing"},
        {"terrain shorter than its header", "ISLAND.TER", Bytes(50), false, terrainLoad, "shorter than"},
        {"terrain oversized", "ISLAND.TER", Bytes(TER_IMAGE_BYTES + 1), false, terrainLoad, "longer than"},
        {"route missing", "AISTUFFI.BIN", {}, true, routeLoad, "missing"},
        {"route short", "AISTUFFI.BIN", Bytes(1000), false, routeLoad, "short of"},
        {"route oversized", "AISTUFFI.BIN", Bytes(30000), false, routeLoad, "longer than"},
        {"route segment outside", "AISTUFFI.BIN", badSegment, false, routeLoad, "segment 0"},
        {"map missing", "ISLAND.MAP", {}, true, mapLoad, "missing"},
        {"map short", "ISLAND.MAP", Bytes(65535), false, mapLoad, "65536"},
        {"map oversized", "ISLAND.MAP", Bytes(65537), false, mapLoad, "65536"},
    };
    for (const Case& c : cases)
        Run(c);
    // A good file says nothing.
    ScopedChdir cd(dir_);
    // The real terrain and route files, under the names the lambdas load, must produce no bad-file
    // line at all.
    ASSERT_TRUE(WriteWholeFile("ISLAND.TER", terrain.data(), terrain.size()));
    ASSERT_TRUE(WriteWholeFile("AISTUFFI.BIN", route.data(), route.size()));
    testing::internal::CaptureStderr();
    terrainLoad();
    routeLoad();
    EXPECT_TRUE(BadFileLines(testing::internal::GetCapturedStderr()).empty());
}

TEST_F(BadFiles, PicturesCharactersKeysAndMusic) {
    std::vector<uint8_t> model = DataFile("BIN/OBJECTS/PEXO/PEXO_H.BIN");
    // Half of a real model file, so the data starts correctly but stops partway.
    std::vector<uint8_t> cutModel(model.begin(), model.begin() + model.size() / 2);
    std::vector<uint8_t> adx = DataFile("MUSIC/track2.adx");
    // The first 4096 bytes of a real ADX track. Its header is kept whole but the data is not, so
    // the case expects "claims".
    std::vector<uint8_t> cutAdx(adx.begin(), adx.begin() + 4096);
    // The page sizes match 196608 = 256 × 256 × 3, and the piece size matches 23040 = 96 × 80 × 3.
    // The animation file is 33 bytes, written as 4 + 24 + 5, so it ends partway into what the
    // loader must call record 1. Eighty 0xFF key bytes are the right length but must be reported
    // as outside the table.
    const Case cases[] = {
        {"page short", "P.RAW", Bytes(1000), false, [] { LoadTPageRGB(3, "./P.RAW"); }, "short of 196608"},
        {"page oversized", "P.RAW", Bytes(196609), false, [] { LoadTPageRGB(3, "./P.RAW"); }, "longer than"},
        {"piece short", "M.RAW", Bytes(100), false, [] { LoadTextureSubRect("./M.RAW", 3, 96, 80, 0, 0); },
         "short of 23040"},
        {"tile sheet short", "T.PLY", Bytes(100), false, [] { D3D_LoadPlayfieldTilesRGB("./T.PLY"); }, "short of"},
        {"model missing", "M.BIN", {}, true, [] { LoadModelData("./M.BIN", 0); }, "missing"},
        {"model cut", "M.BIN", cutModel, false, [] { LoadModelData("./M.BIN", 0); }, "cut short"},
        {"animation inside a record", "A.BIN", Bytes(4 + 24 + 5), false,
         [] { LoadAnimationData("./A.BIN", 0); }, "inside record 1"},
        {"keys short", "KEYS.BIN", Bytes(10, 0), false, [] { LoadKeyMappings(); }, "short of 80"},
        {"keys oversized", "KEYS.BIN", Bytes(81, 0), false, [] { LoadKeyMappings(); }, "longer than 80"},
        {"keys outside the table", "KEYS.BIN", Bytes(80, 0xFF), false, [] { LoadKeyMappings(); }, "outside"},
        {"controllers short", "JOYSTICK.INF", Bytes(300, 0), false, [] { LoadJoystickConfig(); }, "short of"},
        {"music claims more than it holds", "T.ADX", cutAdx, false,
         [] {
             if (SDL_RWops* rw = MusicRW_OpenAdx("./T.ADX"))
                 SDL_RWclose(rw);
         },
         "claims"},
    };
    // State is reinitialised before each case so one case's partial load does not feed the next.
    for (const Case& c : cases) {
        InitKelvax_A();
        InitJoystickConfig();
        ResetModelCounters();
        g_animFrameTotal = 0;
        Run(c);
    }
}

// A whole level load names each bad file once and nothing else; a data set as generated
// names none.
TEST(BadFilesInALevel, EachBadFileOnceAndNoneForAGoodDataSet) {
    // Tracks 1 to 5, loaded from the unmodified generated data with --load-only, must exit 0 and
    // name no bad file.
    for (int t = 1; t <= 5; t++) {
        ProcResult r = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", std::to_string(t), "--load-only"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(BadFileLines(r.err).empty()) << "track " << t << ":\n" << r.err;
    }
    std::string dir = MakeTempDir("badlevel");
    // cp -rs builds a tree of symbolic links. Unlinking a path in dir therefore removes only the
    // link, never the generated file itself.
    ProcResult cp = RunProgram({"/bin/cp", "-rs", GeneratedDataDir() + "/.", dir});
    ASSERT_EQ(cp.status, 0) << cp.err;
    unlink((dir + "/BIN/EXTRAS/ISLAND.TER").c_str());
    // The RAW link is removed before writing, so WriteWholeFile creates a new file instead of
    // writing through the link into the generated data.
    unlink((dir + "/ISLAND/ISLAND00.RAW").c_str());
    std::vector<uint8_t> cut(1000, 9);
    ASSERT_TRUE(WriteWholeFile(dir + "/ISLAND/ISLAND00.RAW", cut.data(), cut.size()));
    ProcResult r = RunProgram({KELVAX_SIM_EXE, dir, "--track", "1", "--load-only"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = BadFileLines(r.err);
    // Exactly two lines, with the texture page reported before the terrain. Each line also says
    // what the load did instead: it filled the page, or it ran with no terrain.
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], "data file ./ISLAND/ISLAND00.RAW: 1000 bytes, short of 196608; its last colour fills the page");
    EXPECT_EQ(lines[1], "data file ./BIN/EXTRAS/ISLAND.TER: missing or unreadable; no terrain");

    // Without the geometry of the track the runner refuses the track and says which file.
    unlink((dir + "/ISLAND/ISLAND_E.BIN").c_str());
    // Without --load-only, the missing geometry makes the runner exit 1. Its message names the
    // path in a form other than a "data file" line.
    r = RunProgram({KELVAX_SIM_EXE, dir, "--track", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ISLAND/ISLAND_E.BIN missing"), std::string::npos) << r.err;
    RemoveTree(dir);
}

}  // namespace
