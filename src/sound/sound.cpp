// Effect requests from the game, the global effects level and the music ducking.
#include "sound/sound.h"

#include "core/kelvax_globals.h"
#include "platform/platform.h"
#include "sound/music_sdl.h"
#include "sound/sfx_sdl.h"
#include "persist/save.h"

int g_ringAlternate = 0;

static unsigned (*s_clock)() = nullptr;
static int s_musicDucked = 0;
static unsigned s_musicDuckUntil = 0;

unsigned Sound_NowMs() {
    return s_clock ? s_clock() : platform_get_time_ms();
}

void Sound_SetClock(unsigned (*clock)()) {
    s_clock = clock;
}

void PlaySoundEffect(int soundCmd, int distance, int freqParam) {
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
            int w = distance < 64 ? 255 : 255 - distance;
            int d = replay ? 300 : 255;
            int span = g_masterVolume - g_volumeBase;
            if (span < 0)
                span = -span;
            level = g_volumeBase + w * span / d;
            SFX_SetVolume(slot, level);
        }
        int f = freqParam != 0 ? freqParam * 99900 / 255 + 100 : 0;
        SFX_Play(slot, 1, f);
        // A voice that has just started begins at the master level; give it the
        // distance level now rather than one tick later.
        if (distance != 256)
            SFX_SetVolume(slot, level);
    }
    if (slot == 29 && !replay)
        g_ringAlternate ^= 1;
}

int SoundStop(int slot) {
    if (slot < 0 || slot >= SFX_SLOTS || !g_soundBuffers[slot])
        return 0;
    SFX_Stop(slot);
    return 1;
}

void SetAllSoundVolumes() {
    if (!g_initFeatureB)
        return;
    g_masterVolume = g_volumeBase + (-g_volumeBase / 8) * g_optSfxVolume;
    for (int slot = 0; slot < SFX_SLOTS; slot++) {
        if (!g_soundBuffers[slot])
            continue;
        if (slot >= SFX_REPLAY_SLOT_FIRST && slot <= SFX_REPLAY_SLOT_LAST && g_demoMode != DEMO_NONE)
            continue;
        SFX_SetVolume(slot, g_masterVolume);
    }
}

void SFX_DuckMusic(int durationMs) {
    if (durationMs < 1)
        return;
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
    if ((int)(Sound_NowMs() - s_musicDuckUntil) >= 0 || g_demoMode != DEMO_REPLAY)
        SFX_DuckStop();
}

int SFX_IsMusicDucked() {
    return s_musicDucked;
}
