// Real output: the mixer writes through SDL's "disk" audio driver into a file, which must
// hold sound when an effect or a music track plays and silence when both are off.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/gen_audio.h"
#include "audio/gen_audio_codec.h"
#include "core/kelvax_globals.h"
#include "sound/music_sdl.h"
#include "sound/sfx_sdl.h"
#include "sound/sound.h"
#include "test_support.h"
#include "persist/save.h"

namespace {

// Returns 0 when stat fails, so an output file that does not exist yet counts as empty.
long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

class DiskOutput : public testing::Test {
protected:
    // Writes the generated effects and one second of a 330 Hz stereo tone, encoded as
    // MUSIC/track6.adx, then changes into dir so the game's relative SOUND and MUSIC paths
    // resolve.
    void SetUp() override {
        dir = MakeTempDir("audioout");
        ASSERT_TRUE(Gen_WriteSoundEffects(dir));
        ASSERT_EQ(mkdir((dir + "/MUSIC").c_str(), 0755), 0);
        std::vector<int16_t> tone(22050 * 2);
        for (size_t i = 0; i < tone.size() / 2; i++)
            tone[i * 2] = tone[i * 2 + 1] = (int16_t)(10000 * std::sin(2 * M_PI * 330 * (double)i / 22050));
        std::vector<uint8_t> adx = Gen_EncodeAdx(tone, 2, 22050, 500);
        ASSERT_TRUE(WriteWholeFile(dir + "/MUSIC/track6.adx", adx.data(), adx.size()));
        cd = new ScopedChdir(dir);
        g_demoMode = DEMO_NONE;
    }
    // Puts back the globals that the tests change, to an effects option of 4 and music on.
    void TearDown() override {
        delete cd;
        RemoveTree(dir);
        g_optSfxVolume = 4;
        g_musicEnabled = 1;
    }
    // Opens the disk driver, runs `play`, waits until the driver has written 400 ms of
    // output after it, and returns the peak sample of what it wrote.
    int PeakOf(void (*play)()) {
        std::string out = dir + "/out.raw";
        // Both variables must be set before OpenGameMixer, because SDL picks the audio driver and
        // its output file when the device opens.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        EXPECT_EQ(OpenGameMixer(), "");
        InitDirectSound();
        OpenCDDevice();
        // Bytes already written before play are recorded, so the wait below measures only output
        // produced after it.
        const long start = FileSize(out);
        play();
        // 400 ms at 44100 Hz with 4 bytes per stereo 16-bit frame is 70560 bytes beyond start.
        const long want = start + 44100 * 4 * 400 / 1000;
        const Uint32 t0 = SDL_GetTicks();
        // Polls every 2 ms for up to 10 s of real time.
        while (FileSize(out) < want && SDL_GetTicks() - t0 < 10000)
            SDL_Delay(2);
        EXPECT_GE(FileSize(out), want) << "the mixer did not run";
        StopCD();
        CloseCDDevice();
        CloseDirectSound();
        CloseGameMixer();
        unsetenv("SDL_DISKAUDIOFILE");
        // Switches back to the dummy driver, so later mixer openings write no file.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        bool ok = false;
        std::vector<uint8_t> bytes = ReadWholeFile(out, &ok);
        EXPECT_TRUE(ok);
        int peak = 0;
        // Scans the whole file, output from before play included, as little-endian 16-bit samples
        // for the largest magnitude.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            peak = std::max(peak, std::abs((int)(int16_t)(bytes[i] | (bytes[i + 1] << 8))));
        remove(out.c_str());
        return peak;
    }
    std::string dir;
    ScopedChdir* cd = nullptr;
};

}  // namespace

TEST_F(DiskOutput, EffectAndMusicReachTheDevice) {
    g_optSfxVolume = 8;
    g_musicEnabled = 1;
    // A peak above 1000 shows that real sound reached the file, not just near-silent noise.
    EXPECT_GT(PeakOf([] { PlaySoundEffect(55, 0, 0); }), 1000);                 // "GO.WAV"
    EXPECT_GT(PeakOf([] { PlaySoundEffect(0x10006, 0, 60); }), 1000);           // engine loop
    EXPECT_GT(PeakOf([] {
                  PlayCD(6);
                  // The track must come from the ADX file written in SetUp.
                  EXPECT_STREQ(Music_LoadedExtension(), "adx");
              }),
              1000);
}

TEST_F(DiskOutput, NothingPlaysWithMusicAndEffectsOff) {
    g_optSfxVolume = 0;
    g_musicEnabled = 0;
    // With the effects option at 0 and music off, every written sample must be exactly 0,
    // including those written before these calls.
    EXPECT_EQ(PeakOf([] {
                  SetAllSoundVolumes();
                  PlaySoundEffect(55, 0, 0);
                  PlaySoundEffect(0x10006, 0, 60);
                  UpdateCDPlayback(6);
                  PlayCD(6);
              }),
              0);
}
