// The settings file: its layout and defaults, the corrections and the refusal of damaged
// files on reading, and the volumes it holds reaching the mixer after the next start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "persist/save.h"
#include "shell/init.h"
#include "sound/music_sdl.h"
#include "test_support.h"

namespace {

const int32_t kDefaultWords[24] = {
    1, 1, 0, 1, 1, 1, 1, 0x014000F0, 0x028001E0, 0, 16, 1, 1, 0, 0, 2, 4, 1, 2, 0, 1, 1, 4, 8,
};
const uint8_t kDefaultBlock[32] = {
    0x08, 0x49, 0xAE, 0x08, 0x41, 0xAE, 0x28, 0x28, 0x96, 0xF7, 0xFF, 0xF7, 0x8E, 0xFF, 0xF7, 0x71,
    0xFF, 0xF7, 0x59, 0xFF, 0xF7, 0x49, 0xFF, 0xF7, 0xF7, 0xF7, 0xF7, 0x39, 0xFF, 0xFF, 0xFF, 0xFF,
};

void SetWord(std::vector<uint8_t>& b, int w, int32_t v) {
    for (int k = 0; k < 4; k++)
        b[4 * w + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

// A settings file from its first 24 words and the 32-byte block.
std::vector<uint8_t> File(const int32_t* words, const uint8_t* block) {
    std::vector<uint8_t> b(160, 0);
    for (int i = 0; i < 24; i++)
        SetWord(b, i, words[i]);
    memcpy(b.data() + 96, block, 32);
    return b;
}

std::vector<uint8_t> Current() {
    std::vector<uint8_t> b(SETTINGS_BYTES);
    EncodeGameSettings(b.data());
    return b;
}

// A player's own choices: every word away from its default.
std::vector<uint8_t> PlayerFile() {
    const int32_t words[24] = {
        2, 0, 3, 0, 0, 0, 0, 0x01000080, 0x03200258, 5, 17, 6, 2, 1, 9, 3, 1, 0, 7, 0, 0, 0, 2, 5,
    };
    uint8_t block[32];
    for (int i = 0; i < 32; i++)
        block[i] = static_cast<uint8_t>(i * 7 + 1);
    return File(words, block);
}

class Settings : public testing::Test {
protected:
    ScopedTempWorkDir work{"settings"};
    const std::string& dir = work.dir;
};

}  // namespace

TEST_F(Settings, DefaultsAreTheTableAndTheFirstExitWritesThem) {
    InitInputMappings();
    EXPECT_EQ(Current(), File(kDefaultWords, kDefaultBlock));
    EXPECT_EQ(g_musicEnabled, 1);
    // No file: the defaults stay; the save writes them with the screen size in word 8.
    EXPECT_EQ(LoadGameSettings(), 0);
    g_screenWidth = 800;
    g_screenHeight = 600;
    ASSERT_EQ(SaveGameSettings(), 1);
    int32_t words[24];
    memcpy(words, kDefaultWords, sizeof(words));
    words[8] = 800 * 65536 + 600;
    EXPECT_EQ(ReadWholeFile("KELVAX.INF"), File(words, kDefaultBlock));
    EXPECT_EQ(ListFiles(dir), std::vector<std::string>{"KELVAX.INF"});
    g_screenWidth = 640;
    g_screenHeight = 480;
}

TEST_F(Settings, RoundTripThroughTheWriterAndTheReader) {
    std::vector<uint8_t> file = PlayerFile();
    ASSERT_TRUE(WriteWholeFile("KELVAX.INF", file.data(), file.size()));
    InitInputMappings();
    ASSERT_EQ(LoadGameSettings(), 1);
    EXPECT_EQ(g_difficultyConfig, 2);
    EXPECT_EQ(g_weatherConfig, 3);
    EXPECT_EQ(g_qualityLevel, 3);
    EXPECT_EQ(g_resolutionLevel, 1);
    EXPECT_EQ(g_optSfxVolume, 2);
    EXPECT_EQ(g_optMusicVolume, 5);
    EXPECT_EQ(g_musicEnabled, 1);
    EXPECT_EQ(g_vocalsEnabled, 0);
    EXPECT_EQ(Current(), file);

    // Written back unchanged but for the screen size, then read again.
    g_screenWidth = 640;
    g_screenHeight = 480;
    ASSERT_EQ(SaveGameSettings(), 1);
    SetWord(file, 8, 640 * 65536 + 480);
    EXPECT_EQ(ReadWholeFile("KELVAX.INF"), file);
    InitInputMappings();
    ASSERT_EQ(LoadGameSettings(), 1);
    EXPECT_EQ(Current(), file);
}

// What start-up makes of each file: the options it takes, or the defaults for a damaged file,
// which stays as it is until the next save rewrites it.
TEST_F(Settings, DamagedFilesGiveTheDefaultsAndTheCorrectionsApply) {
    const std::vector<uint8_t> good = PlayerFile();
    const std::vector<uint8_t> defaults = File(kDefaultWords, kDefaultBlock);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;   // "missing": no file
        bool taken;
        int word;          // corrected word (-1 none) and the value start-up leaves in it
        int32_t value;
        int musicVolume;
    };
    auto with = [&](int w, int32_t v) {
        std::vector<uint8_t> b = good;
        SetWord(b, w, v);
        return b;
    };
    std::vector<Case> cases = {
        {"missing", {}, false, -1, 0, 8},
        {"empty", {}, false, -1, 0, 8},
        {"short by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1), false, -1, 0, 8},
        {"long by one byte", good, false, -1, 0, 8},
        {"96 bytes, the first 24 words only", std::vector<uint8_t>(good.begin(), good.begin() + 96), false, -1, 0, 8},
        {"difficulty 3", with(0, 3), false, -1, 0, 8},
        {"weather -1", with(2, -1), false, -1, 0, 8},
        {"split layout 2", with(6, 2), false, -1, 0, 8},
        {"detail level 5", with(15, 5), false, -1, 0, 8},
        {"display size 5", with(16, 5), false, -1, 0, 8},
        {"vocals 2", with(21, 2), false, -1, 0, 8},
        {"effects volume 9", with(22, 9), false, -1, 0, 8},
        {"effects volume -1", with(22, -1), false, -1, 0, 8},
        {"music volume 12 is clamped", with(23, 12), true, 23, 8, 8},
        {"music volume -3 is clamped", with(23, -3), true, 23, 0, 0},
        {"music volume 0 turns music off", with(23, 0), true, 23, 0, 0},
        {"double width 1 is cleared", with(19, 1), true, 19, 0, 5},
        {"a stored-only word may hold anything", with(10, -123456), true, -1, 0, 5},
        {"words 32-39 are ignored", with(35, 77), true, 35, 0, 5},
    };
    cases[3].bytes.push_back(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink("KELVAX.INF");
        if (strcmp(c.name, "missing") != 0) {
            ASSERT_TRUE(WriteWholeFile("KELVAX.INF", c.bytes.data(), c.bytes.size()));
        }
        g_doubleWidthFlag = 1;
        testing::internal::CaptureStderr();
        LoadSettingsAtStartUp();
        std::string err = testing::internal::GetCapturedStderr();

        std::vector<uint8_t> want = c.taken ? c.bytes : defaults;
        if (c.word >= 0)
            SetWord(want, c.word, c.value);
        EXPECT_EQ(Current(), want);
        EXPECT_EQ(g_doubleWidthFlag, 0);
        EXPECT_EQ(g_optMusicVolume, c.musicVolume);
        EXPECT_EQ(g_musicEnabled, c.musicVolume > 0 ? 1 : 0);
        EXPECT_EQ(Music_AppliedVolume(), 128 * c.musicVolume / 8);
        bool refused = !c.taken && strcmp(c.name, "missing") != 0;
        EXPECT_EQ(err.find("KELVAX.INF") != std::string::npos, refused) << err;
        if (refused) {
            EXPECT_NE(err.find("using the default settings"), std::string::npos) << err;
            EXPECT_EQ(ReadWholeFile("KELVAX.INF"), c.bytes);   // left for the next save
            ASSERT_EQ(SaveGameSettings(), 1);
            EXPECT_EQ(ReadWholeFile("KELVAX.INF").size(), 160u);
            InitInputMappings();
            EXPECT_EQ(LoadGameSettings(), 1);
        }
    }
}

// The volumes in the file are what the game's mixer plays at the next start: a race of the
// real game with SDL's disk audio driver writes its output, whose loudness follows the file.
TEST(SettingsTakeEffect, TheMixerPlaysTheVolumesOfTheFile) {
    std::string dir = MakeTempDir("volume");
    ASSERT_EQ(RunProgram({"/bin/cp", "-r", GeneratedDataDir(), dir + "/data"}).status, 0);
    struct Run {
        int sfx, music;
        const char* ticks;   // the first effects are heard 5 s into the race
        double peak;
    } runs[] = {{0, 8, "150", 0}, {0, 4, "150", 0}, {0, 0, "300", 0}, {8, 0, "300", 0}, {4, 0, "300", 0}};
    for (Run& r : runs) {
        std::vector<uint8_t> file = File(kDefaultWords, kDefaultBlock);
        SetWord(file, 22, r.sfx);
        SetWord(file, 23, r.music);
        ASSERT_TRUE(WriteWholeFile(dir + "/data/KELVAX.INF", file.data(), file.size()));
        std::string out = dir + "/audio.raw";
        unlink(out.c_str());
        ProcResult p = RunProgram({"/usr/bin/env", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + out,
                                   KELVAX_EXE, dir + "/data", "--race", "1",
                                   "--max-ticks", r.ticks},
                                  "", 120000);
        ASSERT_EQ(p.status, 0) << p.err;
        std::vector<uint8_t> pcm = ReadWholeFile(out);
        ASSERT_GT(pcm.size(), 44100u) << p.err;
        int peak = 0;
        for (size_t i = 0; i + 1 < pcm.size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8))));
        r.peak = peak;
        // The file the game wrote on its way out holds the same volumes.
        std::vector<uint8_t> after = ReadWholeFile(dir + "/data/KELVAX.INF");
        ASSERT_EQ(after.size(), 160u);
        EXPECT_EQ(after[88], r.sfx);
        EXPECT_EQ(after[92], r.music);
    }
    EXPECT_GT(runs[0].peak, 1000);
    EXPECT_NEAR(runs[1].peak / runs[0].peak, 0.5, 0.1);   // half the music volume, half as loud
    EXPECT_EQ(runs[2].peak, 0);                           // music and effects off: silence
    EXPECT_GT(runs[3].peak, 1000);                        // effects alone are heard,
    EXPECT_GT(runs[4].peak, 0);                           // and softer at a lower level
    EXPECT_LT(runs[4].peak, runs[3].peak * 0.5);
    RemoveTree(dir);
}
