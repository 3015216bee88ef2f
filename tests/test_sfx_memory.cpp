// Sound effects kept in their own form: WAV files of every width, channel count and rate are
// heard through the resampler as they stand, hostile files leave their slot empty, and a pan
// given before a play follows the resampler.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "sound/sfx_sdl.h"
#include "test_support.h"

namespace {

const int kSlot = 40;

void Put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A PCM WAV file; `dataLen` is the length its data chunk claims (the bytes given by default).
std::vector<uint8_t> Wav(int bits, int channels, uint32_t rate, const std::vector<uint8_t>& data,
                         int64_t dataLen = -1) {
    const uint32_t claimed = dataLen < 0 ? (uint32_t)data.size() : (uint32_t)dataLen;
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    Put32(b, 36 + claimed);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, (unsigned)channels);
    Put32(b, rate);
    Put32(b, rate * (uint32_t)channels * (uint32_t)bits / 8);
    Put16(b, (unsigned)(channels * bits / 8));
    Put16(b, (unsigned)bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, claimed);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Never 0, left and right apart, so silence and swapped sides show.
int SampleOf(int frame, int ch) {
    return ((frame * (ch ? 53 : 37)) % 200 - 100) * 300 + 1;
}

// Unsigned 8-bit samples; odd, so never the silent 128. SDL widens them to within 1 of x 256.
int Sample8Of(int frame, int ch) {
    return 1 + 2 * ((frame * (ch ? 53 : 37)) % 100);
}

// The file's bytes and the signed 16-bit frames it holds.
std::vector<uint8_t> WavData(int bits, int channels, int frames, std::vector<int>* s16) {
    std::vector<uint8_t> d;
    for (int i = 0; i < frames; i++) {
        for (int ch = 0; ch < channels; ch++) {
            if (bits == 8) {
                d.push_back((uint8_t)Sample8Of(i, ch));
                s16->push_back((Sample8Of(i, ch) - 128) * 256);
            } else {
                Put16(d, (unsigned)(uint16_t)(int16_t)SampleOf(i, ch));
                s16->push_back(SampleOf(i, ch));
            }
        }
    }
    return d;
}

// What the mixer has put out lately, per side (its post-mix hook).
SDL_atomic_t s_peakLeft, s_peakRight;

void TrackPeaks(void*, Uint8* stream, int len) {
    const int16_t* s = (const int16_t*)stream;
    int left = 0, right = 0;
    for (int i = 0; i + 1 < len / 2; i += 2) {
        left = std::max(left, std::abs((int)s[i]));
        right = std::max(right, std::abs((int)s[i + 1]));
    }
    if (left > SDL_AtomicGet(&s_peakLeft))
        SDL_AtomicSet(&s_peakLeft, left);
    if (right > SDL_AtomicGet(&s_peakRight))
        SDL_AtomicSet(&s_peakRight, right);
}

// The peaks of the next stretch of output, started after what the mixer already queued.
void PeaksOver(int ms, int* left, int* right) {
    SDL_Delay(60);
    SDL_AtomicSet(&s_peakLeft, 0);
    SDL_AtomicSet(&s_peakRight, 0);
    SDL_Delay((Uint32)ms);
    *left = SDL_AtomicGet(&s_peakLeft);
    *right = SDL_AtomicGet(&s_peakRight);
}

// The mixer on SDL's dummy driver at 44.1 kHz stereo, the effect channels up, no table loaded.
class SfxOwnForm : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(OpenGameMixer(), "");
        Mix_SetPostMix(TrackPeaks, nullptr);
    }
    static void TearDownTestSuite() {
        Mix_SetPostMix(nullptr, nullptr);
        CloseGameMixer();
    }
    void SetUp() override {
        work = new ScopedTempWorkDir("sfxownform");
        ASSERT_EQ(mkdir("SOUND", 0755), 0);
        ASSERT_EQ(mkdir("SOUND/SFX", 0755), 0);
        g_masterVolume = 0;   // full level: the channel volume is 128
        InitSoundChannels();
    }
    void TearDown() override {
        CloseDirectSound();
        delete work;
    }
    static void Write(const char* name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(WriteWholeFile(std::string("SOUND/SFX/") + name, bytes.data(), bytes.size()));
    }
    ScopedTempWorkDir* work = nullptr;
};

}  // namespace

// At its own pitch a one-shot gives the file's frames, each spread over mixer-rate / file-rate
// output frames and interpolated between, on both sides for a mono file; then silence and
// the end flag. The slot's length is the file's.
TEST_F(SfxOwnForm, EveryFormHeardAsItStands) {
    struct {
        int bits, channels, rate;
    } cases[] = {
        {8, 1, 11025},  {8, 2, 22050},  {16, 1, 22050}, {16, 2, 22050},
        {16, 1, 44100}, {16, 2, 11025}, {8, 1, 44100},
    };
    const int frames = 1000;
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << "-bit, " << c.channels << " channel(s), " << c.rate);
        std::vector<int> src;
        Write("T.WAV", Wav(c.bits, c.channels, (uint32_t)c.rate, WavData(c.bits, c.channels, frames, &src)));
        LoadSoundEffect("T.WAV", kSlot);
        ASSERT_EQ(g_soundBuffers[kSlot], 1);
        EXPECT_EQ(SFX_ClipDurationMs(kSlot), frames * 1000 / c.rate);

        // The plain one-shot's voice, taken off the mixer to be run here.
        SFX_Play(kSlot, 0, 0);
        EXPECT_EQ(Mix_Playing(kSlot), 1);
        Mix_HaltChannel(kSlot);
        SfxVoice v = *SFX_GetVoice(kSlot);
        EXPECT_EQ(v.active, 0);
        EXPECT_EQ(v.frames, (uint32_t)frames);
        EXPECT_EQ(v.channels, c.channels);
        EXPECT_EQ(SDL_AtomicGet(&v.gain), 256);
        v.phase = 0;
        SDL_AtomicSet(&v.done, 0);

        const int tol = c.bits == 8 ? 1 : 0;
        const int span = 44100 / c.rate;
        const int outFrames = frames * span;
        std::vector<int16_t> out((size_t)(outFrames + 100) * 2, 77);
        SFX_VoiceEffect(kSlot, out.data(), (int)out.size() * 2, &v);
        for (int k = 0; k < outFrames; k++) {
            const int i = k / span;
            const int j = std::min(i + 1, frames - 1);
            for (int ch = 0; ch < 2; ch++) {
                const int sc = c.channels == 1 ? 0 : ch;
                const int a = src[(size_t)(i * c.channels + sc)], b = src[(size_t)(j * c.channels + sc)];
                const int o = out[(size_t)k * 2 + ch];
                if (k % span == 0)
                    ASSERT_NEAR(o, a, tol) << "frame " << k << " side " << ch;
                else
                    ASSERT_TRUE(o >= std::min(a, b) - tol && o <= std::max(a, b) + tol)
                        << "frame " << k << " side " << ch;
            }
        }
        for (size_t k = (size_t)outFrames * 2; k < out.size(); k++)
            ASSERT_EQ(out[k], 0) << "after the end, sample " << k;
        EXPECT_EQ(SDL_AtomicGet(&v.done), 1);
    }
}

// A file the loader cannot use leaves its slot empty with one log line, whatever the slot
// held before; a file that ends inside its data keeps at most what it holds.
TEST_F(SfxOwnForm, HostileFilesLeaveTheSlotEmpty) {
    std::vector<int> unused;
    const std::vector<uint8_t> some = WavData(16, 1, 50, &unused);
    const std::vector<uint8_t> whole = Wav(16, 1, 22050, some);
    const std::vector<uint8_t> three = Wav(16, 3, 22050, WavData(16, 3, 50, &unused));
    const std::vector<uint8_t> headerOnly(whole.begin(), whole.begin() + 36);
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", headerOnly},
        {"data claimed, none there", Wav(16, 1, 22050, {}, 1000000)},
        {"three channels", three},
        {"rate 0", Wav(16, 1, 0, some)},
        {"rate above 192 kHz", Wav(16, 1, 384000, some)},
        {"no samples", Wav(16, 1, 22050, {})},
        // One sample a second: at the mixer's rate longer than a chunk can be.
        {"rate 1", Wav(16, 1, 1, WavData(16, 1, 20000, &unused))},
    };
    Write("GOOD.WAV", whole);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadSoundEffect("GOOD.WAV", kSlot);
        ASSERT_EQ(g_soundBuffers[kSlot], 1);
        Write("BAD.WAV", c.bytes);
        testing::internal::CaptureStderr();
        LoadSoundEffect("BAD.WAV", kSlot);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("SFX: failed to load slot 0x28 (BAD.WAV): "), std::string::npos) << log;
        EXPECT_EQ(g_soundBuffers[kSlot], 0);
        EXPECT_EQ(SFX_ClipDurationMs(kSlot), 0);
        SFX_Play(kSlot, 0, 0);
        SFX_Play(kSlot, 1, 30000);
        EXPECT_EQ(Mix_Playing(kSlot), 0);
    }

    // The data chunk claims more than the file holds: nothing beyond the file is played.
    Write("CUT.WAV", Wav(16, 1, 22050, some, 1000000));
    LoadSoundEffect("CUT.WAV", kSlot);
    if (g_soundBuffers[kSlot]) {
        EXPECT_LE(SFX_ClipDurationMs(kSlot), 50 * 1000 / 22050 + 1);
        SFX_Play(kSlot, 0, 0);
        EXPECT_LE(SFX_GetVoice(kSlot)->frames, 50u);
    }
}

// A pan given to an idle slot is heard on the play that follows: the resampler writes the
// sound first and the pan shapes it after. Once the channel ends on its own the pan is gone.
TEST_F(SfxOwnForm, PanGivenBeforeAPlayFollowsTheResampler) {
    std::vector<uint8_t> d;
    for (int i = 0; i < 22050; i++)
        Put16(d, 10000);
    Write("HUM.WAV", Wav(16, 1, 22050, d));
    LoadSoundEffect("HUM.WAV", kSlot);
    ASSERT_EQ(g_soundBuffers[kSlot], 1);

    int left = 0, right = 0;
    SFX_SetPan(kSlot, -10000);   // all left
    SFX_Play(kSlot, 0, 0);
    PeaksOver(100, &left, &right);
    EXPECT_EQ(left, 10000);
    EXPECT_EQ(right, 0);

    // The one-shot ends by itself when its length has played.
    for (int t = 0; t < 5000 && Mix_Playing(kSlot); t++)
        SDL_Delay(2);
    ASSERT_EQ(Mix_Playing(kSlot), 0);
    SFX_Play(kSlot, 0, 0);
    PeaksOver(100, &left, &right);
    EXPECT_EQ(left, 10000);
    EXPECT_EQ(right, 10000);

    // Panned while playing, then stopped: the next play is centred again.
    SFX_SetPan(kSlot, 10000);
    PeaksOver(60, &left, &right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 10000);
    SFX_Stop(kSlot);
    SFX_Play(kSlot, 0, 0);
    PeaksOver(60, &left, &right);
    EXPECT_EQ(left, 10000);
    EXPECT_EQ(right, 10000);
}

// A longer sound loaded while another plays moves every carrier onto a longer silence; the
// playing one goes on, and both keep their lengths.
TEST_F(SfxOwnForm, LongerSoundLoadedWhileAnotherPlays) {
    std::vector<int> unused;
    Write("SHORT.WAV", Wav(16, 1, 22050, WavData(16, 1, 2205, &unused)));
    Write("LONG.WAV", Wav(16, 2, 44100, WavData(16, 2, 44100, &unused)));
    LoadSoundEffect("SHORT.WAV", kSlot);
    SFX_Play(kSlot, 1, 0);
    ASSERT_EQ(SFX_GetVoice(kSlot)->active, 1);
    LoadSoundEffect("LONG.WAV", kSlot + 1);
    EXPECT_EQ(SFX_ClipDurationMs(kSlot), 100);
    EXPECT_EQ(SFX_ClipDurationMs(kSlot + 1), 1000);
    int left = 0, right = 0;
    PeaksOver(200, &left, &right);   // past the short sound's length: it loops on
    EXPECT_EQ(Mix_Playing(kSlot), 1);
    EXPECT_GT(left, 0);
    SFX_Play(kSlot + 1, 0, 0);
    EXPECT_EQ(Mix_Playing(kSlot + 1), 1);
}
