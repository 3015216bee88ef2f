// Race sound: the racers' requests, the four looped effects with their pitch and distance
// level, and the music ducking under the replay commentary, on a real mixer; a whole race
// heard through SDL's "disk" audio driver.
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
#include "core/cam_state.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "persist/save.h"
#include "race_world.h"
#include "shell/game_loop.h"
#include "shell/init.h"
#include "shell/quick_race.h"
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "sound/sfx_sdl.h"
#include "sound/sound.h"
#include "test_support.h"

namespace {

unsigned s_fakeNow = 0;
unsigned FakeClock() {
    return s_fakeNow;
}

// Rate a looped slot plays at for a pitch parameter.
int RateOf(int pitch) {
    return pitch * 99900 / 255 + 100;
}

int VoiceRate(int slot) {
    return SDL_AtomicGet(const_cast<SDL_atomic_t*>(&SFX_GetVoice(slot)->freqHz));
}

int VoiceGain(int slot) {
    return SDL_AtomicGet(const_cast<SDL_atomic_t*>(&SFX_GetVoice(slot)->gain));
}

// A racer at (x, z) units heard from a camera at the world origin.
void PlaceRacer(Player* p, int charId, int x, int z) {
    p->charId = p->displayCharId = static_cast<int16_t>(charId);
    p->posX = x * 4096;
    p->posZ = z * 4096;
    p->sfxTrigger = -1;
}

// The mixer on SDL's dummy driver with the generated effects loaded.
class RaceSound : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(OpenGameMixer(), "");
        s_data = MakeTempDir("racesound");
        ASSERT_TRUE(Gen_WriteSoundEffects(s_data));
    }
    static void TearDownTestSuite() {
        CloseGameMixer();
        RemoveTree(s_data);
    }
    void SetUp() override {
        FreshRaceWorld();
        cd = new ScopedChdir(s_data);
        g_optSfxVolume = 8;
        g_raceType = RACE_GP;
        g_numViewports = 1;
        g_numHumans = 1;
        g_computerDrivesRacer0 = 0;
        InitDirectSound();
        for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
            PlaceRacer(&g_playerBase[i], CHAR_PEXO, 100 * i, 0);
        for (CamStateEntry& c : g_camStateTable)
            c = CamStateEntry();
        if (g_ringSpawnReadPtr)
            *g_ringSpawnReadPtr = 0;   // no pitch wobble in these checks
    }
    void TearDown() override {
        CloseDirectSound();
        delete cd;
        g_optSfxVolume = 4;
    }
    static std::string s_data;
    ScopedChdir* cd = nullptr;
};
std::string RaceSound::s_data;

}  // namespace

TEST_F(RaceSound, EngineLoopPitchFollowsSpeedAndLevelFallsWithDistance) {
    Player* p = &g_playerBase[0];
    PlaceRacer(p, CHAR_DORVO, 10, 0);
    p->forwardSpeed = 100 << 10;
    UpdateRaceSFX();
    ASSERT_EQ(Mix_Playing(6), 1);
    EXPECT_EQ(VoiceRate(6), RateOf(100));
    const int nearGain = VoiceGain(6);
    EXPECT_EQ(nearGain, (int)(SFX_LevelToLinear(g_masterVolume) * 256));

    // Faster and skidding: a higher pitch on the same voice; the hammer dash pins it at 224.
    p->forwardSpeed = 150 << 10;
    p->skidDir = 1;
    UpdateRaceSFX();
    EXPECT_EQ(VoiceRate(6), RateOf(214));
    p->abilityState = 3;
    UpdateRaceSFX();
    EXPECT_EQ(VoiceRate(6), RateOf(224));
    p->abilityState = 0;
    p->skidDir = 0;
    p->forwardSpeed = 0;   // at rest the pitch stays at its floor
    UpdateRaceSFX();
    EXPECT_EQ(VoiceRate(6), RateOf(32));

    // 2000 units away: distance step 125, level -2500 + 130 * 2496 / 255.
    PlaceRacer(p, CHAR_DORVO, 1200, 1600);
    UpdateRaceSFX();
    const int farGain = VoiceGain(6);
    EXPECT_EQ(farGain, (int)(SFX_LevelToLinear(-2500 + 130 * 2496 / 255) * 256));
    EXPECT_LT(farGain, nearGain / 2);
    EXPECT_GT(farGain, 0);

    // 4096 units or more: out of hearing, the loop stops.
    PlaceRacer(p, CHAR_DORVO, 4096, 0);
    UpdateRaceSFX();
    EXPECT_EQ(Mix_Playing(6), 0);

    // Sinking in water ends the engine loop too.
    PlaceRacer(p, CHAR_DORVO, 10, 0);
    UpdateRaceSFX();
    EXPECT_EQ(Mix_Playing(6), 1);
    p->yOffset = 0x10000;
    UpdateRaceSFX();
    EXPECT_EQ(Mix_Playing(6), 0);
}

TEST_F(RaceSound, FlyingAndVehicleLoopsSwitchInTheSameTick) {
    Player* p = &g_playerBase[0];
    PlaceRacer(p, CHAR_WENDO, 0, 0);
    p->forwardSpeed = 200 << 10;
    p->animId = 12;
    UpdateRaceSFX();
    ASSERT_EQ(Mix_Playing(11), 1);
    EXPECT_EQ(VoiceRate(11), RateOf(56));   // the wing beat, whatever the speed
    p->animId = 0;                          // landed: the next tick stops it
    UpdateRaceSFX();
    EXPECT_EQ(Mix_Playing(11), 0);

    PlaceRacer(p, CHAR_OSKA, 0, 0);
    p->forwardSpeed = 80 << 10;
    UpdateRaceSFX();
    EXPECT_EQ(Mix_Playing(5), 1);
    EXPECT_EQ(Mix_Playing(17), 0);
    EXPECT_EQ(VoiceRate(5), RateOf(80));
    p->abilityState = 2;   // onto the water
    UpdateRaceSFX();
    EXPECT_EQ(Mix_Playing(17), 1);
    EXPECT_EQ(Mix_Playing(5), 0);
    p->abilityState = 0;   // and back onto land
    UpdateRaceSFX();
    EXPECT_EQ(Mix_Playing(5), 1);
    EXPECT_EQ(Mix_Playing(17), 0);

    StopAmbientSounds();   // pause and race end
    for (int slot : {5, 6, 11, 17})
        EXPECT_EQ(Mix_Playing(slot), 0) << "slot " << slot;
}

TEST_F(RaceSound, OnlyTheListenersAreHeard) {
    // A single view: racer 0 alone; a computer engine racer beside the camera starts nothing
    // and its request stays pending, while racer 0's is played and cleared.
    PlaceRacer(&g_playerBase[2], CHAR_METAL_PEXO, 5, 0);
    g_playerBase[2].forwardSpeed = 100 << 10;
    g_playerBase[2].sfxTrigger = 7;
    g_playerBase[0].sfxTrigger = 7;
    UpdateRaceSFX();
    EXPECT_EQ(Mix_Playing(6), 0);
    EXPECT_EQ(Mix_Playing(7), 1);
    EXPECT_EQ(g_playerBase[0].sfxTrigger, -1);
    EXPECT_EQ(g_playerBase[2].sfxTrigger, 7);

    // A race of computer racers only: racer 0's requests stay pending like the others'.
    SFX_StopAll();
    g_computerDrivesRacer0 = 1;
    g_numViewports = 0;
    g_playerBase[0].sfxTrigger = 7;
    UpdateRaceSFX();
    EXPECT_EQ(g_playerBase[0].sfxTrigger, 7);
    EXPECT_EQ(Mix_Playing(7), 0);
    g_computerDrivesRacer0 = 0;
    g_numViewports = 1;

    // The flyer's footsteps are dropped while it flies, but the request is still cleared.
    PlaceRacer(&g_playerBase[0], CHAR_WENDO, 0, 0);
    g_playerBase[0].animId = 13;
    g_playerBase[0].sfxTrigger = 3;
    UpdateRaceSFX();
    EXPECT_EQ(g_playerBase[0].sfxTrigger, -1);
    EXPECT_EQ(Mix_Playing(3), 0);

    // Split screen: each view hears its own racer; the nearest one sets the level.
    SFX_StopAll();
    g_raceType = RACE_MULTIPLAYER;
    g_numViewports = g_numHumans = 2;
    PlaceRacer(&g_playerBase[0], CHAR_DORVO, 3000, 0);
    PlaceRacer(&g_playerBase[1], CHAR_DORVO_ROBO, 20, 0);
    g_playerBase[0].forwardSpeed = 120 << 10;
    g_playerBase[1].forwardSpeed = 40 << 10;
    UpdateRaceSFX();
    ASSERT_EQ(Mix_Playing(6), 1);
    EXPECT_EQ(VoiceRate(6), RateOf(120));                                   // the higher pitch
    EXPECT_EQ(VoiceGain(6), (int)(SFX_LevelToLinear(g_masterVolume) * 256));   // the nearer racer
}

TEST_F(RaceSound, EffectsOffPlaysNoLoop) {
    g_optSfxVolume = 0;
    SetAllSoundVolumes();
    EXPECT_EQ(g_masterVolume, -2500);
    PlaceRacer(&g_playerBase[0], CHAR_DORVO, 0, 0);
    g_playerBase[0].forwardSpeed = 100 << 10;
    g_playerBase[0].sfxTrigger = 7;
    UpdateRaceSFX();
    EXPECT_EQ(Mix_Playing(6), 0);
    EXPECT_EQ(Mix_Playing(7), 0);
    EXPECT_EQ(g_playerBase[0].sfxTrigger, -1);
}

// ---- Real output through the disk driver ----

namespace {

long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

const long kBytesPerMs = 44100 * 4 / 1000;

// The mixer writing into a file; Rms() measures what it writes next.
class DiskRace : public testing::Test {
protected:
    void SetUp() override {
        tmp = MakeTempDir("racesounddisk");
        out = tmp + "/out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        ASSERT_EQ(OpenGameMixer(), "");
    }
    void TearDown() override {
        SFX_StopAll();
        CloseGameMixer();
        unsetenv("SDL_DISKAUDIOFILE");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Sound_SetClock(nullptr);
        RemoveTree(tmp);
        g_optSfxVolume = 4;
    }
    // Root mean square of the output over ms milliseconds, skipping what the mixer had
    // already queued before this call (one 2048-frame buffer and a margin).
    double Rms(int ms) {
        const long from = FileSize(out) + 120 * kBytesPerMs;
        const long to = from + ms * kBytesPerMs;
        const Uint32 t0 = SDL_GetTicks();
        while (FileSize(out) < to && SDL_GetTicks() - t0 < 15000)
            SDL_Delay(2);
        EXPECT_GE(FileSize(out), to) << "the mixer did not run";
        bool ok = false;
        std::vector<uint8_t> bytes = ReadWholeFile(out, &ok);
        EXPECT_TRUE(ok);
        double sum = 0;
        long n = 0;
        for (long i = from & ~3L; i + 1 < to && i + 1 < (long)bytes.size(); i += 2, n++) {
            double v = (int16_t)(bytes[i] | (bytes[i + 1] << 8));
            sum += v * v;
        }
        return n ? std::sqrt(sum / (double)n) : 0.0;
    }
    std::string tmp, out;
};

}  // namespace

// A race with racer 0 on an engine: its loop is heard, quieter with the camera far away, and
// not at all with the effects off.
TEST_F(DiskRace, EngineRacerIsHeardByDistanceAndSilencedByTheEffectsOption) {
    ScopedChdir data(GeneratedDataDir());
    FreshRaceWorld();
    StartUpWithoutWindow();
    g_optSfxVolume = 8;
    g_musicEnabled = 0;
    InitDirectSound();
    QuickRaceAssign(TRACK_BALMIR_ISLAND, CHAR_DORVO, 0);
    g_weatherType = WEATHER_CLEAR;
    g_timeOfDay = TOD_DAY;
    RaceSetup();
    RaceStart();
    g_introCountdown = 1;
    const uint16_t words[4] = {0x1000, 0, 0, 0};   // accelerate
    for (int t = 0; t < 60; t++)
        RunRaceTick(words, 0);
    ASSERT_GT(g_playerBase[0].forwardSpeed, 0);
    ASSERT_EQ(Mix_Playing(6), 1) << "the engine loop is not running";
    EXPECT_GT(VoiceRate(6), RateOf(32));

    // Only the loop: the race's one-shots are cut so they do not colour the measure.
    for (int slot = 0; slot < SFX_SLOTS; slot++)
        if (slot != 6)
            SFX_Stop(slot);
    const double nearRms = Rms(300);
    EXPECT_GT(nearRms, 300.0);

    // The camera 3000 units behind: distance step 187, about a seventh of the level.
    g_camStateTable[0].posX -= 3000 * 16;
    UpdateRaceSFX();
    const double farRms = Rms(300);
    EXPECT_GT(farRms, 0.0);
    EXPECT_LT(farRms, nearRms * 0.4);

    g_camStateTable[0].posX += 3000 * 16;
    g_optSfxVolume = 0;
    SetAllSoundVolumes();
    for (int t = 0; t < 5; t++)
        RunRaceTick(words, 0);
    EXPECT_EQ(Rms(200), 0.0);
    CloseDirectSound();
}

// The music drops to half while the replay commentary plays, and comes back after it.
TEST_F(DiskRace, MusicIsDuckedUnderTheCommentaryAndComesBack) {
    ScopedTempWorkDir work("racesoundduck");
    ASSERT_TRUE(Gen_WriteSoundEffects(work.dir));
    ASSERT_TRUE(Gen_WriteReplayVoice(work.dir));
    ASSERT_EQ(mkdir("MUSIC", 0755), 0);
    std::vector<int16_t> tone(22050 * 2 * 2);
    for (size_t i = 0; i < tone.size() / 2; i++)
        tone[i * 2] = tone[i * 2 + 1] = (int16_t)(8000 * std::sin(2 * M_PI * 220 * (double)i / 22050));
    std::vector<uint8_t> adx = Gen_EncodeAdx(tone, 2, 22050, 500);
    ASSERT_TRUE(WriteWholeFile("MUSIC/track6.adx", adx.data(), adx.size()));
    s_fakeNow = 50000;
    Sound_SetClock(FakeClock);
    g_optSfxVolume = 8;
    g_musicEnabled = 1;
    g_demoMode = DEMO_NONE;
    InitDirectSound();
    OpenCDDevice();
    Music_SetVolume(8);
    PlayCD(6);
    const int full = Mix_VolumeMusic(-1);
    EXPECT_EQ(full, 128);
    const double before = Rms(250);
    EXPECT_GT(before, 1000.0);

    g_demoMode = DEMO_REPLAY;
    ReplayVoice_Load(0);
    ReplayVoice_Start();
    EXPECT_EQ(Mix_VolumeMusic(-1), full / 2);   // the level at the mixer's music input
    for (int slot = SFX_REPLAY_SLOT_FIRST; slot <= SFX_REPLAY_SLOT_LAST; slot++)
        Mix_Volume(slot, 0);                    // hear the music alone
    const double ducked = Rms(250);
    EXPECT_NEAR(ducked / before, 0.5, 0.1);

    // Past the commentary and its 250 ms tail the music comes back.
    s_fakeNow += (48129 + 63678) * 1000 / 22050 + 250;
    ReplayVoice_Tick();
    EXPECT_EQ(ReplayVoice_IsPlaying(), 0);
    ReplayVoice_Stop();   // the clips outlast the fake clock; cut them to hear the music alone
    SFX_DuckTick();
    EXPECT_EQ(Mix_VolumeMusic(-1), full);
    const double after = Rms(250);
    EXPECT_NEAR(after / before, 1.0, 0.1);

    g_demoMode = DEMO_NONE;
    ReplayVoice_Stop();
    StopCD();
    CloseCDDevice();
    CloseDirectSound();
}
