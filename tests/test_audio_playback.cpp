// Sound effects, replay commentary and the music player on a real mixer (SDL's dummy
// audio driver), with a controllable clock for the scheduling.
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
#include "sound/replay_voice.h"
#include "sound/sfx_sdl.h"
#include "sound/sound.h"
#include "test_support.h"
#include "core/util.h"
#include "persist/save.h"

namespace {

unsigned s_fakeNow = 0;
unsigned FakeClock() {
    return s_fakeNow;
}

std::vector<int16_t> Tone(int rate, double seconds, double hz) {
    size_t n = (size_t)(rate * seconds);
    std::vector<int16_t> s(n * 2);
    for (size_t i = 0; i < n; i++)
        s[i * 2] = s[i * 2 + 1] = (int16_t)(12000 * std::sin(2 * M_PI * hz * (double)i / rate));
    return s;
}

// Polls in small steps until cond holds; the deadline is far beyond what any of these
// waits needs, so only a mixer that never gets there fails.
bool WaitFor(bool (*cond)()) {
    const Uint32 start = SDL_GetTicks();
    while (!cond()) {
        if (SDL_GetTicks() - start > 10000)
            return false;
        SDL_Delay(2);
    }
    return true;
}

// Bytes of output the mixer has produced since the device opened (its post-mix hook).
SDL_atomic_t s_mixedBytes;

void CountMixed(void*, Uint8*, int len) {
    SDL_AtomicAdd(&s_mixedBytes, len);
}

// Waits until the mixer has produced ms milliseconds of output past this call.
bool WaitForMixedMs(int ms) {
    static int s_target;
    s_target = SDL_AtomicGet(&s_mixedBytes) + 44100 * 4 * ms / 1000;
    return WaitFor([] { return SDL_AtomicGet(&s_mixedBytes) >= s_target; });
}

class AudioMixer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(OpenGameMixer(), "");
        Mix_SetPostMix(CountMixed, nullptr);
        s_data = MakeTempDir("audioplay");
        ASSERT_TRUE(Gen_WriteSoundEffects(s_data));
        ASSERT_TRUE(Gen_WriteReplayVoice(s_data));
    }
    static void TearDownTestSuite() {
        Mix_SetPostMix(nullptr, nullptr);
        CloseGameMixer();
        RemoveTree(s_data);
    }
    void SetUp() override {
        RemoveTree(s_data + "/MUSIC");   // every test writes the tracks it needs
        ASSERT_EQ(mkdir((s_data + "/MUSIC").c_str(), 0755), 0);
        cd = new ScopedChdir(s_data);
        g_optSfxVolume = 8;
        g_musicEnabled = 1;
        g_vocalsEnabled = 1;
        g_demoMode = DEMO_NONE;
        s_fakeNow = 100000;
        Sound_SetClock(FakeClock);
        InitDirectSound();
        OpenCDDevice();
    }
    void TearDown() override {
        ReplayVoice_Stop();
        StopCD();
        CloseCDDevice();
        CloseDirectSound();
        Sound_SetClock(nullptr);
        delete cd;
    }
    void WriteMusic(const char* name, const std::vector<uint8_t>& b) {
        ASSERT_TRUE(WriteWholeFile(s_data + "/MUSIC/" + name, b.data(), b.size()));
    }
    static std::string s_data;
    ScopedChdir* cd = nullptr;
};
std::string AudioMixer::s_data;

}  // namespace

TEST_F(AudioMixer, LoadsTheSlotTableAndLogsAMissingEffect) {
    for (int slot : {0, 5, 11, 13, 29, 30, 55})
        EXPECT_EQ(g_soundBuffers[slot], 1) << slot;
    for (int slot : {12, 23, 47, 56, 63})
        EXPECT_EQ(g_soundBuffers[slot], 0) << slot;
    CloseDirectSound();
    ASSERT_EQ(rename("SOUND/SFX/OSKA.WAV", "SOUND/SFX/OSKA.KEEP"), 0);
    testing::internal::CaptureStderr();
    InitDirectSound();
    std::string log = testing::internal::GetCapturedStderr();
    rename("SOUND/SFX/OSKA.KEEP", "SOUND/SFX/OSKA.WAV");
    EXPECT_NE(log.find("SFX: failed to load slot 0x05 (OSKA.WAV): "), std::string::npos) << log;
    EXPECT_EQ(g_soundBuffers[5], 0);
    PlaySoundEffect(0x10005, 0, 100);   // an empty slot plays nothing
    EXPECT_EQ(SFX_GetVoice(5)->active, 0);
    EXPECT_EQ(Mix_Playing(5), 0);
}

// Slots that name one file (the two jumps, the two ring slots) share its sound; replacing
// one of them leaves the other playing what it had, and closing frees each sound once.
TEST_F(AudioMixer, SlotsOfOneFileShareTheirSoundAndReplacingOneKeepsTheOther) {
    int jumpMs = SFX_ClipDurationMs(7);
    ASSERT_GT(jumpMs, 0);
    EXPECT_EQ(SFX_ClipDurationMs(13), jumpMs);
    EXPECT_EQ(SFX_ClipDurationMs(29), SFX_ClipDurationMs(30));
    LoadSoundEffect("EXPLODE.WAV", 13);
    EXPECT_EQ(g_soundBuffers[13], 1);
    EXPECT_EQ(SFX_ClipDurationMs(7), jumpMs);
    EXPECT_NE(SFX_ClipDurationMs(13), jumpMs);
    SFX_Play(7, 0, 0);
    SFX_Play(13, 0, 0);
    EXPECT_TRUE(WaitForMixedMs(50));
    EXPECT_NE(Mix_Playing(7), 0);
    // Loaded again over the table: the replaced slot shares the jump once more.
    LoadSoundEffects();
    EXPECT_EQ(SFX_ClipDurationMs(13), jumpMs);
    SFX_Play(13, 0, 27562);
    EXPECT_TRUE(WaitForMixedMs(50));
    CloseDirectSound();
    EXPECT_EQ(g_soundBuffers[7], 0);
    EXPECT_EQ(g_soundBuffers[13], 0);
    InitDirectSound();   // TearDown closes again
}

// The effects keep their whole converted sound: its length is the file's.
TEST_F(AudioMixer, EffectsKeepTheirWholeSound) {
    for (const char* name : {"JUMP.WAV", "EXPLODE.WAV", "GO.WAV"}) {
        bool ok = false;
        std::vector<uint8_t> wav = ReadWholeFile(s_data + "/SOUND/SFX/" + name, &ok);
        ASSERT_TRUE(ok) << name;
        SDL_AudioSpec fmt;
        Uint8* buf = nullptr;
        Uint32 len = 0;
        ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1, &fmt, &buf, &len),
                  nullptr)
            << name;
        int frames = static_cast<int>(len / (SDL_AUDIO_BITSIZE(fmt.format) / 8) / fmt.channels);
        SDL_FreeWAV(buf);
        LoadSoundEffect(name, 40);
        int ms = SFX_ClipDurationMs(40);
        EXPECT_NEAR(ms, frames * 1000 / fmt.freq, 2) << name;
        // Played through to its last sample at twice the pace.
        SFX_Play(40, 0, 2 * SFX_VOICE_BASE_RATE);
        EXPECT_TRUE(WaitForMixedMs(ms / 2 + 100)) << name;
        SFX_Tick();
        EXPECT_EQ(SFX_GetVoice(40)->active, 0) << name;
    }
}

TEST_F(AudioMixer, MasterLevelFollowsTheEffectsOption) {
    struct {
        int option, level;
    } cases[] = {{8, -4}, {0, -2500}, {4, -1252}, {1, -2188}};
    for (auto c : cases) {
        g_optSfxVolume = c.option;
        SetAllSoundVolumes();
        EXPECT_EQ(g_masterVolume, c.level) << c.option;
    }
    EXPECT_FLOAT_EQ(SFX_LevelToLinear(-2500), 0.0f);
    EXPECT_FLOAT_EQ(SFX_LevelToLinear(0), 1.0f);
    EXPECT_FLOAT_EQ(SFX_LevelToLinear(-1250), powf(0.5f, 1.5f));
    // With the option at 0 nothing plays, plain or looped.
    g_optSfxVolume = 0;
    PlaySoundEffect(2, 0, 0);
    PlaySoundEffect(0x10006, 0, 100);
    EXPECT_EQ(Mix_Playing(2), 0);
    EXPECT_EQ(Mix_Playing(6), 0);
}

TEST_F(AudioMixer, LoopedVoiceKeepsPlayingAndANewRateOnlyChangesPitch) {
    PlaySoundEffect(0x10006, 100, 100);
    const SfxVoice* v = SFX_GetVoice(6);
    ASSERT_EQ(v->active, 1);
    EXPECT_EQ(v->loop, 1);
    EXPECT_EQ(SDL_AtomicGet((SDL_atomic_t*)&v->freqHz), 100 * 99900 / 255 + 100);
    EXPECT_EQ(Mix_Playing(6), 1);
    // The level set from the distance is the voice's gain from its first tick on, with the
    // slot's trim on the flying loop.
    int level = g_volumeBase + 155 * std::abs(g_masterVolume - g_volumeBase) / 255;
    EXPECT_EQ(SDL_AtomicGet((SDL_atomic_t*)&v->gain), (int)(SFX_LevelToLinear(level) * 256.0f));
    PlaySoundEffect(0x1000B, 0, 56);
    EXPECT_EQ(SDL_AtomicGet((SDL_atomic_t*)&SFX_GetVoice(11)->gain),
              (int)(SFX_LevelToLinear(g_masterVolume) * 154.0f / 256.0f * 256.0f));
    // A restart would halt the channel first: count the halts.
    static SDL_atomic_t halts;
    SDL_AtomicSet(&halts, 0);
    Mix_ChannelFinished([](int chan) {
        if (chan == 6)
            SDL_AtomicAdd(&halts, 1);
    });
    // Past the sample's own length the looped voice is still playing.
    ASSERT_GT(SFX_ClipDurationMs(6), 0);
    ASSERT_TRUE(WaitForMixedMs(SFX_ClipDurationMs(6) + 50));
    EXPECT_EQ(SDL_AtomicGet((SDL_atomic_t*)&v->done), 0);
    EXPECT_EQ(Mix_Playing(6), 1);
    PlaySoundEffect(0x10006, 100, 100);   // same rate: no restart
    PlaySoundEffect(0x10006, 100, 200);   // new rate: pitch only
    EXPECT_EQ(v->active, 1);
    EXPECT_EQ(SDL_AtomicGet(&halts), 0);
    EXPECT_EQ(SDL_AtomicGet((SDL_atomic_t*)&v->freqHz), 200 * 99900 / 255 + 100);
    EXPECT_EQ(SoundStop(6), 1);
    EXPECT_EQ(SDL_AtomicGet(&halts), 1);
    Mix_ChannelFinished(nullptr);
    EXPECT_EQ(v->active, 0);
    EXPECT_EQ(Mix_Playing(6), 0);
    EXPECT_EQ(SoundStop(12), 0);
}

TEST_F(AudioMixer, DoubleJumpIsPitchedUpAndAFastOneShotHaltsItsChannel) {
    PlaySoundEffect(13, 0, 0);
    const SfxVoice* v = SFX_GetVoice(13);
    ASSERT_EQ(v->active, 1);
    EXPECT_EQ(v->loop, 0);
    EXPECT_EQ(SDL_AtomicGet((SDL_atomic_t*)&v->freqHz), 27562);
    PlaySoundEffect(7, 0, 0);             // the plain jump: a plain one-shot
    EXPECT_EQ(SFX_GetVoice(7)->active, 0);
    EXPECT_EQ(Mix_Playing(7), 1);

    // JUMP.WAV lasts 180 ms; at 44100 the voice ends after half of it.
    SFX_Play(14, 0, 44100);
    ASSERT_EQ(SFX_GetVoice(14)->active, 1);
    ASSERT_TRUE(WaitFor([] { return SDL_AtomicGet((SDL_atomic_t*)&SFX_GetVoice(14)->done) != 0; }));
    SFX_Tick();
    EXPECT_EQ(SFX_GetVoice(14)->active, 0);
    EXPECT_EQ(Mix_Playing(14), 0);
}

TEST(SfxVoiceEffect, ResamplesLoopsAndEnds) {
    int16_t pcm[8 * 2];
    for (int i = 0; i < 8; i++) {
        pcm[i * 2] = (int16_t)(1000 * i);
        pcm[i * 2 + 1] = (int16_t)(-1000 * i);
    }
    SfxVoice v = {};
    v.pcm = pcm;
    v.frames = 8;
    SDL_AtomicSet(&v.gain, 256);
    int16_t out[12 * 2];

    // Octave up, one-shot: frames 0, 2, 4, 6, then silence and the end flag.
    SDL_AtomicSet(&v.freqHz, 44100);
    SFX_VoiceEffect(0, out, sizeof(out), &v);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(out[i * 2], 2000 * i);
        EXPECT_EQ(out[i * 2 + 1], -2000 * i);
    }
    for (int i = 4; i < 12; i++)
        EXPECT_EQ(out[i * 2], 0);
    EXPECT_EQ(SDL_AtomicGet(&v.done), 1);

    // Own pitch, looped: wraps to frame 0; half pitch interpolates between frames.
    v.phase = 0;
    v.loop = 1;
    SDL_AtomicSet(&v.done, 0);
    SDL_AtomicSet(&v.freqHz, 22050);
    SFX_VoiceEffect(0, out, sizeof(out), &v);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(out[i * 2], 1000 * (i % 8)) << i;
    EXPECT_EQ(SDL_AtomicGet(&v.done), 0);
    v.phase = 0;
    SDL_AtomicSet(&v.freqHz, 11025);
    SDL_AtomicSet(&v.gain, 128);
    SFX_VoiceEffect(0, out, sizeof(out), &v);
    EXPECT_EQ(out[2], 250);   // halfway between 0 and 1000, at half gain
    // Loud samples at full gain clamp instead of wrapping.
    int16_t loud[2] = {32767, -32768};
    SfxVoice l = {};
    l.pcm = loud;
    l.frames = 1;
    l.loop = 1;
    SDL_AtomicSet(&l.gain, 300);
    SDL_AtomicSet(&l.freqHz, 22050);
    SFX_VoiceEffect(0, out, 8, &l);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    // No sample: silence.
    SfxVoice e = {};
    out[0] = 5;
    SFX_VoiceEffect(0, out, 8, &e);
    EXPECT_EQ(out[0], 0);
}

TEST_F(AudioMixer, RingSlotsAlternateOutsideReplays) {
    int before = g_ringAlternate;
    PlaySoundEffect(29, 0, 0);
    EXPECT_EQ(g_ringAlternate, before ^ 1);
    g_demoMode = DEMO_REPLAY;
    PlaySoundEffect(29, 0, 0);
    EXPECT_EQ(g_ringAlternate, before ^ 1);
    PlaySoundEffect(64, 0, 0);   // out of range: nothing
    PlaySoundEffect(-1, 0, 0);
}

TEST_F(AudioMixer, ReplayCommentaryNeverRepeatsAndPlaysPiecesOnSchedule) {
    int prev = -1;
    for (int i = 0; i < 40; i++) {
        SetupReplayData();
        int clip = ReplayVoice_ClipIndex();
        ASSERT_GE(clip, 0);
        ASSERT_LE(clip, 5);
        EXPECT_NE(clip, prev);
        prev = clip;
    }
    ReplayVoice_Load(3);   // three pieces: 64005, 58875, 29235 samples
    for (int slot = 56; slot <= 58; slot++)
        EXPECT_EQ(SFX_ClipDurationMs(slot), g_replayClipInfo[3].pieceSamples[slot - 56] * 1000 / 22050);
    g_demoMode = DEMO_REPLAY;
    ReplayVoice_Start();
    EXPECT_EQ(ReplayVoice_IsPlaying(), 1);
    EXPECT_EQ(Mix_Playing(56), 1);
    EXPECT_EQ(SFX_IsMusicDucked(), 1);
    unsigned t0 = s_fakeNow;
    unsigned p1 = 64005 * 1000 / 22050, p2 = p1 + 58875 * 1000 / 22050, end = p2 + 29235 * 1000 / 22050;
    s_fakeNow = t0 + p1 - 17;
    ReplayVoice_Tick();
    EXPECT_EQ(ReplayVoice_NextPiece(), 1);
    s_fakeNow = t0 + p1 - 16;
    ReplayVoice_Tick();
    EXPECT_EQ(ReplayVoice_NextPiece(), 2);
    EXPECT_EQ(Mix_Playing(57), 1);
    s_fakeNow = t0 + p2;
    ReplayVoice_Tick();
    EXPECT_EQ(ReplayVoice_NextPiece(), 3);
    s_fakeNow = t0 + end;
    ReplayVoice_Tick();
    EXPECT_EQ(ReplayVoice_IsPlaying(), 0);
    // The music stays ducked 250 ms past the commentary.
    s_fakeNow = t0 + end + 249;
    SFX_DuckTick();
    EXPECT_EQ(SFX_IsMusicDucked(), 1);
    s_fakeNow = t0 + end + 250;
    SFX_DuckTick();
    EXPECT_EQ(SFX_IsMusicDucked(), 0);

    // Leaving the replay stops the commentary and the ducking at once.
    ReplayVoice_Start();
    g_demoMode = DEMO_NONE;
    ReplayVoice_Tick();
    SFX_DuckTick();
    EXPECT_EQ(ReplayVoice_IsPlaying(), 0);
    EXPECT_EQ(SFX_IsMusicDucked(), 0);
    EXPECT_EQ(Mix_Playing(56), 0);
}

TEST_F(AudioMixer, TracksLoadInTheExtensionOrder) {
    std::vector<int16_t> tone = Tone(22050, 0.3, 440);
    std::vector<uint8_t> adx = Gen_EncodeAdx(tone, 2, 22050, 500);
    std::vector<uint8_t> badAdx = adx;
    badAdx[4] = 9;
    std::vector<uint8_t> wav = Gen_BuildWav16(tone, 22050, 2);
    WriteMusic("track6.adx", adx);
    WriteMusic("track7.son", Gen_BuildRaw16(Tone(44100, 0.3, 440)));
    WriteMusic("track7.adx", adx);
    WriteMusic("track8.adx", badAdx);
    WriteMusic("track8.adp", Gen_EncodeAdp(Tone(44100, 0.3, 440), 2));
    WriteMusic("track9.adx", adx);
    WriteMusic("track9.wav", wav);
    WriteMusic("track10.wav", wav);
    WriteMusic("track13.adx", badAdx);
    struct {
        int track;
        const char* ext;
    } cases[] = {{6, "adx"}, {7, "son"}, {8, "adp"}, {9, "adx"}, {10, "wav"}};
    for (auto c : cases) {
        PlayCD(c.track);
        EXPECT_EQ(Music_CurrentTrack(), c.track);
        EXPECT_STREQ(Music_LoadedExtension(), c.ext) << c.track;
        EXPECT_EQ(Music_IsPlaying(), 1) << c.track;
    }
    for (int missing : {12, 13}) {
        testing::internal::CaptureStderr();
        PlayCD(missing);
        std::string log = testing::internal::GetCapturedStderr();
        std::string want = "PlayCD(" + std::to_string(missing) + ") \xE2\x80\x94 no loadable MUSIC/track" +
                           std::to_string(missing) + ".* found: ";
        EXPECT_NE(log.find(want), std::string::npos) << log;
        EXPECT_EQ(Music_CurrentTrack(), 0);
        EXPECT_EQ(Music_IsPlaying(), 0);
    }
    // A race asks for its track every frame: a missing one is reported once, not per frame.
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 30; frame++)
        PlayCD(12 + frame % 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Outside 2..21 nothing happens; with music off nothing plays.
    PlayCD(6);
    PlayCD(22);
    PlayCD(1);
    EXPECT_EQ(Music_CurrentTrack(), 6);
    g_musicEnabled = 0;
    UpdateCDPlayback(9);
    EXPECT_EQ(Music_CurrentTrack(), 6);
    PlayCD(9);
    EXPECT_EQ(Music_CurrentTrack(), 0);
    EXPECT_EQ(Music_IsPlaying(), 0);
}

TEST_F(AudioMixer, FanfaresPlayOnceAndLoopedTracksLoop) {
    WriteMusic("track19.son", Gen_BuildRaw16(Tone(44100, 0.15, 300)));
    WriteMusic("track6.adx", Gen_EncodeAdx(Tone(22050, 0.1, 440), 2, 22050, 500));
    PlayCD(19);
    ASSERT_EQ(Music_IsPlaying(), 1);
    ASSERT_TRUE(WaitFor([] { return Music_IsPlaying() == 0; }));
    PlayCD(19);   // finished fanfare: not restarted
    EXPECT_EQ(Music_IsPlaying(), 0);
    EXPECT_EQ(Music_CurrentTrack(), 19);

    PlayCD(6);
    ASSERT_TRUE(WaitForMixedMs(500));   // five times the file's length
    EXPECT_EQ(Music_IsPlaying(), 1);
    Mix_HaltMusic();
    PlayCD(6);        // a stopped looped track is reloaded
    EXPECT_EQ(Music_IsPlaying(), 1);
}

TEST_F(AudioMixer, DiscPositionAdvancesByTheTrackDurations) {
    EXPECT_EQ(GetLogicalCDTrack(), 0);
    WriteMusic("track3.adx", Gen_EncodeAdx(Tone(22050, 0.2, 440), 2, 22050, 500));
    unsigned t0 = s_fakeNow;
    PlayCD(3);
    EXPECT_EQ(GetLogicalCDTrack(), 3);
    s_fakeNow = t0 + 6993;
    EXPECT_EQ(GetLogicalCDTrack(), 3);
    s_fakeNow = t0 + 6994;
    EXPECT_EQ(GetLogicalCDTrack(), 4);
    s_fakeNow = t0 + 10171;
    EXPECT_EQ(GetLogicalCDTrack(), 5);
    StopCD();
    EXPECT_EQ(GetLogicalCDTrack(), 0);
}

TEST_F(AudioMixer, RaceMusicJingleThenTrackThenRetiming) {
    WriteMusic("track3.adx", Gen_EncodeAdx(Tone(22050, 0.2, 440), 2, 22050, 500));
    WriteMusic("track6.adx", Gen_EncodeAdx(Tone(22050, 0.2, 330), 2, 22050, 500));
    g_trackId = TRACK_BALMIR_ISLAND;
    g_postRaceCameraMode = 0;
    InitCD();
    SelectCDTrack();
    EXPECT_EQ(g_cdPlaybackTarget, 6);
    EXPECT_EQ(g_cdPlaybackState, 0);
    g_introCountdown = 160;
    UpdateGameLogic();
    EXPECT_EQ(Music_CurrentTrack(), 0);
    g_introCountdown = 157;
    unsigned t0 = s_fakeNow;
    UpdateGameLogic();
    EXPECT_EQ(Music_CurrentTrack(), 3);
    EXPECT_EQ(g_cdPlaybackState, 1);
    s_fakeNow = t0 + 6000;
    UpdateGameLogic();
    EXPECT_EQ(g_cdPlaybackState, 1);
    s_fakeNow = t0 + 7000;
    UpdateGameLogic();
    EXPECT_EQ(g_cdPlaybackState, 3);
    EXPECT_EQ(Music_CurrentTrack(), 6);
    EXPECT_EQ(GetLogicalCDTrack(), 6);
    s_fakeNow = t0 + 7000 + 305306;   // the track's logical length has passed
    UpdateGameLogic();
    EXPECT_EQ(g_cdPlaybackState, 2);
    UpdateGameLogic();
    EXPECT_EQ(g_cdPlaybackState, 3);
    EXPECT_EQ(GetLogicalCDTrack(), 6);
    // After the race: state 2 stops the music.
    g_postRaceCameraMode = 1;
    g_cdPlaybackState = 2;
    UpdateGameLogic();
    EXPECT_EQ(Music_CurrentTrack(), 0);
    g_postRaceCameraMode = 0;
}

TEST(RaceMusicSelection, TargetFollowsTrackVocalsReplayAndCharacter) {
    struct {
        int track, vocals, demo, p1Char, humans, target, state;
    } cases[] = {
        {TRACK_BALMIR_ISLAND, 1, DEMO_NONE, 0, 1, 6, 0},
        {TRACK_TORVEN_CITY, 0, DEMO_NONE, 0, 1, 13, 0},
        {TRACK_VESPIN_RUIN, 1, DEMO_REPLAY, 0, 1, 14, 2},   // replays are instrumental with vocals on
        {TRACK_KORBEL_FACTORY, 0, DEMO_REPLAY, 0, 1, 9, 2},
        {TRACK_GLIMAR_EMERALD, 1, DEMO_TITLE, 0, 1, 10, 2},
        {TRACK_GLIMAR_EMERALD, 1, DEMO_NONE, CHAR_SUPER_PEXO, 1, 11, 0},
        {TRACK_GLIMAR_EMERALD, 0, DEMO_NONE, CHAR_SUPER_PEXO, 1, 17, 0},
        {TRACK_GLIMAR_EMERALD, 1, DEMO_NONE, CHAR_SUPER_PEXO, 0, 10, 0},   // computer-driven
        {9, 1, DEMO_NONE, 0, 1, 0, 0},                                    // unknown track id
    };
    int savedVocals = g_vocalsEnabled;
    for (auto c : cases) {
        g_trackId = c.track;
        g_vocalsEnabled = c.vocals;
        g_demoMode = c.demo;
        g_charSelection[0] = c.p1Char;
        g_numHumans = c.humans;
        InitCD();
        SelectCDTrack();
        EXPECT_EQ(g_cdPlaybackTarget, c.target) << c.track << " " << c.vocals << " " << c.demo;
        EXPECT_EQ(g_cdPlaybackState, c.state);
    }
    g_vocalsEnabled = savedVocals;
    g_demoMode = DEMO_NONE;
    g_charSelection[0] = 0;
    g_trackId = TRACK_BALMIR_ISLAND;
}

TEST(MusicVolume, LevelAndDucking) {
    Music_SetVolume(8);
    EXPECT_EQ(Music_AppliedVolume(), 128);
    Music_SetVolume(4);
    EXPECT_EQ(Music_AppliedVolume(), 64);
    Music_SetDucked(1);
    EXPECT_EQ(Music_AppliedVolume(), 32);
    Music_SetDucked(0);
    Music_SetVolume(12);
    EXPECT_EQ(Music_AppliedVolume(), 128);
    Music_SetVolume(-3);
    EXPECT_EQ(Music_AppliedVolume(), 0);
    Music_SetVolume(8);
}

// The generated data set's music: every track number loads from the format it was
// written in, and the mixer accepts it.
TEST_F(AudioMixer, EveryGeneratedTrackLoadsFromItsFormat) {
    ASSERT_TRUE(Gen_WriteMusic(s_data));
    for (int track = CD_TRACK_FIRST; track <= CD_TRACK_LAST; track++) {
        const char* want = "adx";
        if (track == 5 || track == 20)
            want = "adp";
        else if (track == 19)
            want = "son";
        else if (track == 21)
            want = "wav";
        PlayCD(track);
        EXPECT_EQ(Music_CurrentTrack(), track);
        EXPECT_STREQ(Music_LoadedExtension(), want) << track;
        EXPECT_EQ(Music_IsPlaying(), 1) << track;
    }
}

// The game thread swaps streams and voices while the mixer thread is reading them; the
// sanitizers would catch a stream or sample freed under the mixer.
TEST_F(AudioMixer, SwitchingTracksAndVoicesWhilePlayingIsSafe) {
    WriteMusic("track6.adx", Gen_EncodeAdx(Tone(22050, 0.3, 440), 2, 22050, 500));
    WriteMusic("track7.adp", Gen_EncodeAdp(Tone(44100, 0.3, 330), 2));
    // At least 60 rounds, and on until the mixer has played half a second through them.
    const int start = SDL_AtomicGet(&s_mixedBytes);
    const Uint32 t0 = SDL_GetTicks();
    for (int n = 0; n < 60 || SDL_AtomicGet(&s_mixedBytes) - start < 44100 * 4 / 2; n++) {
        ASSERT_LT(SDL_GetTicks() - t0, 10000u) << "the mixer did not run";
        const int i = n % 60;
        PlayCD(i % 3 == 0 ? 6 : 7);
        PlaySoundEffect(0x10000 | (i % 2 ? 5 : 6), i % 200, 40 + i);
        if (i % 4 == 0)
            SoundStop(5);
        if (i % 5 == 0)
            SFX_Play(9, 0, 30000 + i * 100);
        if (i % 7 == 0)
            StopCD();
        SDL_Delay(5 + i % 10);
    }
    SFX_StopAll();
    EXPECT_EQ(Mix_Playing(6), 0);
}
