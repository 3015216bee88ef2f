// Effect requests from the game, the global effects level, the music ducking and the
// positional race sound.
#include "sound/sound.h"

#include <cmath>

#include "core/cam_state.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "platform/platform.h"
#include "sound/music_sdl.h"
#include "sound/sfx_sdl.h"
#include "persist/save.h"

int g_ringAlternate = 0;

// A test can install its own millisecond clock here; while it is null, Sound_NowMs reads the
// platform clock.
static unsigned (*s_clock)() = nullptr;
static int s_musicDucked = 0;
// Deadline of the music ducking on the Sound_NowMs clock; it only means something while
// s_musicDucked is 1.
static unsigned s_musicDuckUntil = 0;

unsigned Sound_NowMs() {
    return s_clock ? s_clock() : platform_get_time_ms();
}

void Sound_SetClock(unsigned (*clock)()) {
    s_clock = clock;
}

void PlaySoundEffect(int soundCmd, int distance, int freqParam) {
    // The mask keeps the slot in 0..65535, so only the upper bound needs a check; bit 16 selects
    // the looped form.
    int slot = soundCmd & 0xFFFF;
    if (slot >= SFX_SLOTS)
        return;
    int replay = g_demoMode == DEMO_REPLAY;
    if (!(soundCmd & 0x10000)) {
        if (g_soundBuffers[slot] && g_optSfxVolume != 0)
            SFX_Play(slot, 0, 0);
    } else if (g_soundBuffers[slot] && g_optSfxVolume != 0) {
        int level = 0;
        if (distance != 256) {
            // Distances below 64 count as full weight, and replays divide by 300, so a looped
            // effect there never reaches the master level. Take base -2500 and effects option 4,
            // which gives master -1252 and span 1248: distance 128 gives w 127 and level -2500 +
            // 127 * 1248 / 255 = -1879.
            int w = distance < 64 ? 255 : 255 - distance;
            int d = replay ? 300 : 255;
            int span = g_masterVolume - g_volumeBase;
            if (span < 0)
                span = -span;
            level = g_volumeBase + w * span / d;
            SFX_SetVolume(slot, level);
        }
        // Pitch parameter 1..255 maps linearly onto 491..100000, so 56 gives 22038, near the 22050
        // own pitch; 0 is passed on as 0.
        int f = freqParam != 0 ? freqParam * 99900 / 255 + 100 : 0;
        SFX_Play(slot, 1, f);
        // A voice that has just started begins at the master level; give it the
        // distance level now rather than one tick later.
        if (distance != 256)
            SFX_SetVolume(slot, level);
    }
    // The toggle happens even when the slot is unloaded or the effects option is 0.
    if (slot == 29 && !replay)
        g_ringAlternate ^= 1;
}

int SoundStop(int slot) {
    // Unloaded slots report 0 without touching the mixer.
    if (slot < 0 || slot >= SFX_SLOTS || !g_soundBuffers[slot])
        return 0;
    SFX_Stop(slot);
    return 1;
}

void SetAllSoundVolumes() {
    if (!g_initFeatureB)
        return;
    // Each option step adds an eighth of the way from base to 0. With base -2500 the step is 312,
    // so option 0 stays at -2500 (silent) and option 8 gives -4.
    g_masterVolume = g_volumeBase + (-g_volumeBase / 8) * g_optSfxVolume;
    for (int slot = 0; slot < SFX_SLOTS; slot++) {
        if (!g_soundBuffers[slot])
            continue;
        // During any demo, the replay commentary slots keep whatever level they already have.
        if (slot >= SFX_REPLAY_SLOT_FIRST && slot <= SFX_REPLAY_SLOT_LAST && g_demoMode != DEMO_NONE)
            continue;
        SFX_SetVolume(slot, g_masterVolume);
    }
}

void SFX_DuckMusic(int durationMs) {
    if (durationMs < 1)
        return;
    // Adds a quarter-second margin after the clip. A second call sets the deadline afresh from
    // now, and Music_SetDucked is only called when the ducked state changes.
    s_musicDuckUntil = Sound_NowMs() + (unsigned)durationMs + 250;
    if (!s_musicDucked) {
        Music_SetDucked(1);
        s_musicDucked = 1;
    }
}

void SFX_DuckStop() {
    if (!s_musicDucked)
        return;
    Music_SetDucked(0);
    s_musicDucked = 0;
    s_musicDuckUntil = 0;
}

void SFX_DuckTick() {
    if (!s_musicDucked)
        return;
    // The signed difference keeps the comparison right when the unsigned clock wraps around;
    // leaving the replay ends the ducking at once.
    if ((int)(Sound_NowMs() - s_musicDuckUntil) >= 0 || g_demoMode != DEMO_REPLAY)
        SFX_DuckStop();
}

int SFX_IsMusicDucked() {
    return s_musicDucked;
}

// ---- Race sound ----

#define SLOT_FOOT_LEFT 3
#define SLOT_FOOT_RIGHT 4
#define SLOT_VEHICLE 5
#define SLOT_ENGINE 6
#define SLOT_FLYING 11
#define SLOT_VEHICLE_WATER 17
#define ANIM_FLY_A 12
#define ANIM_FLY_B 13
#define ABILITY_ON_WATER 2
#define ABILITY_HAMMER_DASH 3
// These match PlaySoundEffect's "leave the level" distance and its looped bit. A loop with no
// listener within range therefore keeps its current level.
#define DIST_UNCHANGED 256
#define LOOPED 0x10000

// Per-tick accumulators of the four loops (pitch parameters 0..255, distances 0..256).
static int s_sndMaxVol, s_sndMinDist;              // flying loop
static int s_sndCountA, s_sndCountB;               // vehicle racers on land / on water
static int s_sndVolC, s_sndDistC;                  // vehicle loops
static int s_sndVolD, s_sndDistD;                  // engine loop

// Sound parameters handed to successive engine racers in a local split-screen race.
static const int16_t s_romSoundParams[] = {6, 44, 48, 6, 44};

static int IsFlying(const Player* p) {
    return p->charId == CHAR_WENDO && (p->animId == ANIM_FLY_A || p->animId == ANIM_FLY_B);
}

static int IsEngineChar(int c) {
    return c == CHAR_DORVO || c == CHAR_METAL_PEXO || c == CHAR_METAL_BRAKKA || c == CHAR_DORVO_ROBO;
}

// Plays a racer's pending request as a plain one-shot and clears it.
static void PlayRequest(Player* p) {
    // -1 marks that no request is pending.
    if (p->sfxTrigger == -1)
        return;
    int s = p->sfxTrigger;
    // Footsteps are not heard while the flyer is in the air.
    if (!((s == SLOT_FOOT_LEFT || s == SLOT_FOOT_RIGHT) && IsFlying(p)))
        PlaySoundEffect(s, 0, 0);
    p->sfxTrigger = -1;
}

void ClearPlayerSFXState() {
    if (!g_playerBase)
        return;
    if (g_netSessionActive || g_isNetworkGame) {
        // In a network game only the racer at this machine's player index is played; otherwise one
        // racer per human viewport.
        int i = g_localPlayerIndex & 0xFFFF;
        if (i < PLAYER_RACE_SLOTS)
            PlayRequest(&g_playerBase[i]);
        return;
    }
    for (int i = 0; i < g_numViewports && i < g_numHumans && i < PLAYER_RACE_SLOTS; i++)
        PlayRequest(&g_playerBase[i]);
}

int UpdatePlayerSound3D(Player* player, const CamStateEntry* cam, int soundParam, int mode) {
    (void)mode;   // only shapes the distance of the plain request, which ignores it
    // The camera keeps its eye negated and in sixteenths, so these are offsets from the eye.
    float dx = (float)((cam->posX >> 4) + (player->posX >> 12));
    float dz = (float)((cam->posZ >> 4) + (player->posZ >> 12));
    // Distance is measured in the ground plane only; height plays no part.
    float dist = sqrtf(dx * dx + dz * dz);
    // Racers 4096 units or more away, or at a NaN distance, return 0 before PlayRequest, so their
    // pending request stays.
    if (!(dist < 4096.0f))
        return 0;
    // d is dist / 16, in 0..255. A racer 1000 units away gives 256000 >> 12 = 62, which
    // PlaySoundEffect treats as full level.
    int a = (int)dist * 256;
    int d = a >> 12;

    // The pitch parameter comes from speed, is raised by skidding, is fixed at 224 in a hammer
    // dash, and is then clamped to 32..255.
    int p = player->forwardSpeed >> 10;
    if (player->skidDir != 0)
        p += 64;
    if (player->abilityState == ABILITY_HAMMER_DASH)
        p = 224;
    if (g_ringSpawnReadPtr)
        p += *g_ringSpawnReadPtr & 31;   // a little wobble, read without advancing the stream
    if (p < 32)
        p = 32;
    if (p > 255)
        p = 255;

    int result = 0;
    int c = player->charId;
    // The flyer feeds the flying loop the fixed pitch 56 rather than its speed; the two vehicle
    // loops share one pitch and one distance.
    if (IsFlying(player)) {
        if (s_sndMaxVol < 56)
            s_sndMaxVol = 56;
        if (d < s_sndMinDist)
            s_sndMinDist = d;
    } else if (c == CHAR_OSKA) {
        if (player->abilityState == ABILITY_ON_WATER)
            s_sndCountB++;
        else
            s_sndCountA++;
        if (p > s_sndVolC)
            s_sndVolC = p;
        if (d < s_sndDistC)
            s_sndDistC = d;
    } else if (IsEngineChar(c) && player->yOffset == 0) {
        // An engine racer on the ground returns 1, moving the caller's parameter index, even with
        // soundParam -1. It only feeds the engine loop when soundParam is not -1.
        result = 1;
        if (soundParam != -1) {
            if (p > s_sndVolD)
                s_sndVolD = p;
            if (d < s_sndDistD)
                s_sndDistD = d;
        }
    }
    // A computer racer's requests stay pending: only people at this machine are heard.
    if (!(player == &g_playerBase[0] && g_computerDrivesRacer0))
        PlayRequest(player);
    return result;
}

static void ListenFrom(int racer, int camSlot, int soundParam, int* result) {
    if (racer < 0 || racer >= PLAYER_RACE_SLOTS || camSlot < 0 || camSlot >= 4)
        return;
    int r = UpdatePlayerSound3D(&g_playerBase[racer], &g_camStateTable[camSlot], soundParam, 0);
    if (result)
        *result = r;
}

void UpdateRaceSFX() {
    if (!g_playerBase)
        return;
    // Local requests are played first; the accumulators are then reset so each loop reflects only
    // this tick's listeners.
    ClearPlayerSFXState();
    s_sndMaxVol = 0;
    s_sndMinDist = DIST_UNCHANGED;
    s_sndCountA = s_sndCountB = 0;
    s_sndVolC = 0;
    s_sndDistC = DIST_UNCHANGED;
    s_sndVolD = 0;
    s_sndDistD = DIST_UNCHANGED;

    if (g_raceType != RACE_MULTIPLAYER) {
        ListenFrom(0, 0, 6, nullptr);
    } else if (g_netSessionActive || g_isNetworkGame) {
        int l = g_localPlayerIndex & 0xFFFF;
        ListenFrom(l, l, 6, nullptr);
    } else {
        // idx only advances past engine racers, so each one gets its own entry; with at most four
        // viewports it never runs past the five entries.
        int idx = 0;
        const int params = (int)(sizeof(s_romSoundParams) / sizeof(s_romSoundParams[0]));
        for (int i = 0; i < g_numViewports && i < 4; i++) {
            int r = 0;
            ListenFrom(i, i, idx < params ? s_romSoundParams[idx] : -1, &r);
            idx += r;
        }
    }

    // The flying loop takes the nearest distance and the highest pitch gathered this tick, and is
    // stopped when no flyer fed it.
    if (s_sndMaxVol != 0)
        PlaySoundEffect(LOOPED | SLOT_FLYING, s_sndMinDist, s_sndMaxVol);
    else
        SoundStop(SLOT_FLYING);

    // When both counts are set, both vehicle loops play with the same distance and pitch; water
    // alone stops the land loop.
    if (s_sndCountA != 0) {
        PlaySoundEffect(LOOPED | SLOT_VEHICLE, s_sndDistC, s_sndVolC);
        if (s_sndCountB != 0)
            PlaySoundEffect(LOOPED | SLOT_VEHICLE_WATER, s_sndDistC, s_sndVolC);
        else
            SoundStop(SLOT_VEHICLE_WATER);
    } else if (s_sndCountB != 0) {
        PlaySoundEffect(LOOPED | SLOT_VEHICLE_WATER, s_sndDistC, s_sndVolC);
        SoundStop(SLOT_VEHICLE);
    }

    if (s_sndVolD != 0)
        PlaySoundEffect(LOOPED | SLOT_ENGINE, s_sndDistD, s_sndVolD);
    else
        SoundStop(SLOT_ENGINE);
}

void StopAmbientSounds() {
    SoundStop(SLOT_FLYING);
    SoundStop(SLOT_VEHICLE);
    SoundStop(SLOT_VEHICLE_WATER);
    SoundStop(SLOT_ENGINE);
}
