// Sound effects on SDL_mixer's channels.
#include "sound/sfx_sdl.h"

#include <SDL_mixer.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sound/sound.h"
#include "core/util.h"

int g_soundBuffers[SFX_SLOTS];
int g_soundActive[SFX_SLOTS];
int g_volumeBase = -2500;
int g_masterVolume = -2500;
int g_initFeatureB = 0;

static Mix_Chunk* s_chunks[SFX_SLOTS];
static SfxVoice s_voice[SFX_SLOTS];
static int s_ready = 0;

// Extra gain in 256ths per slot (0: none); the flying loop is mixed quieter.
static const int s_sfxSlotTrim[SFX_SLOTS] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 154};

struct SfxTableEntry {
    int slot;
    const char* file;
};

static const SfxTableEntry s_sfxTable[] = {
    {0, "PAUSE.WAV"},     {1, "CHOOSE.WAV"},    {2, "SELECT.WAV"},   {3, "RUNLEFT.WAV"},
    {4, "RUNRIGHT.WAV"},  {5, "OSKA.WAV"},      {6, "JET.WAV"},      {7, "JUMP.WAV"},
    {8, "SPIN.WAV"},      {9, "SPINGO.WAV"},    {10, "SPINREV.WAV"}, {11, "WENDO.WAV"},
    {13, "JUMP.WAV"},     {14, "FIRE.WAV"},     {15, "EXPLODE.WAV"}, {16, "OSKASKID.WAV"},
    {17, "OSKAWATER.WAV"}, {18, "WATERRUN.WAV"}, {19, "WATERRUN.WAV"}, {20, "BUBBLE.WAV"},
    {21, "SPLASH.WAV"},   {22, "POP.WAV"},      {24, "HITCHAR.WAV"}, {26, "BONUS.WAV"},
    {27, "GETTOKEN.WAV"}, {28, "GETCHAOS.WAV"}, {29, "RING1.WAV"},   {30, "RING1.WAV"},
    {31, "WARP.WAV"},     {32, "SKID1.WAV"},    {33, "DOOR.WAV"},    {34, "RECORD.WAV"},
    {35, "GOTALL.WAV"},   {36, "BONUS.WAV"},    {39, "TAG.WAV"},     {45, "THUNDER.WAV"},
    {50, "SPRING.WAV"},   {51, "BUMPER1.WAV"},  {52, "BUMPER2.WAV"}, {53, "READY.WAV"},
    {54, "SET.WAV"},      {55, "GO.WAV"},
};

static int ValidSlot(int slot) {
    return slot >= 0 && slot < SFX_SLOTS;
}

float SFX_LevelToLinear(int level) {
    if (level <= -2500)
        return 0.0f;
    if (level >= 0)
        return 1.0f;
    return powf((float)(level + 2500) / 2500.0f, 1.5f);
}

const SfxVoice* SFX_GetVoice(int slot) {
    return ValidSlot(slot) ? &s_voice[slot] : nullptr;
}

static void ResetVoice(SfxVoice* v) {
    v->pcm = nullptr;
    v->frames = 0;
    v->phase = 0;
    v->loop = 0;
    SDL_AtomicSet(&v->freqHz, SFX_VOICE_BASE_RATE);
    SDL_AtomicSet(&v->gain, 0);
    SDL_AtomicSet(&v->done, 0);
    v->active = 0;
}

void SFX_VoiceEffect(int, void* stream, int len, void* udata) {
    SfxVoice* v = (SfxVoice*)udata;
    int16_t* out = (int16_t*)stream;
    int outFrames = len / 4;
    if (!v || !v->pcm || v->frames == 0) {
        memset(stream, 0, (size_t)len);
        return;
    }
    int rate = SDL_AtomicGet(&v->freqHz);
    if (rate < 1)
        rate = SFX_VOICE_BASE_RATE;
    int gain = SDL_AtomicGet(&v->gain);
    uint64_t step = ((uint64_t)rate << 32) / SFX_VOICE_BASE_RATE;
    uint64_t end = (uint64_t)v->frames << 32;
    uint64_t phase = v->phase;
    int produced = 0;
    for (; produced < outFrames; produced++) {
        if (phase >= end) {
            if (!v->loop)
                break;
            phase -= end;
            if (phase >= end)
                phase %= end;
        }
        uint32_t i = (uint32_t)(phase >> 32);
        uint32_t j = i + 1;
        if (j >= v->frames)
            j = v->loop ? 0 : i;
        int64_t frac = (int64_t)(phase & 0xFFFFFFFFu);
        for (int ch = 0; ch < 2; ch++) {
            int a = v->pcm[i * 2 + ch];
            int b = v->pcm[j * 2 + ch];
            int s = a + (int)((frac * (b - a)) >> 32);
            int o = s * gain;
            if (o > 0x7FFFFF)
                out[produced * 2 + ch] = 32767;
            else if (o < -0x800000)
                out[produced * 2 + ch] = -32768;
            else
                out[produced * 2 + ch] = (int16_t)(o >> 8);
        }
        phase += step;
    }
    if (produced < outFrames)
        memset(out + produced * 2, 0, (size_t)(outFrames - produced) * 4);
    v->phase = phase;
    if (!v->loop && phase >= end)
        SDL_AtomicSet(&v->done, 1);
}

void SFX_ClearVoice(int slot) {
    if (!ValidSlot(slot) || !s_voice[slot].active)
        return;
    // Unregistering takes the mixer's lock: once it returns the effect no longer runs.
    Mix_UnregisterEffect(slot, SFX_VoiceEffect);
    ResetVoice(&s_voice[slot]);
}

// Frees a slot's chunk unless another slot shares it (one file loaded into two slots).
static void ReleaseChunk(int slot) {
    Mix_Chunk* chunk = s_chunks[slot];
    s_chunks[slot] = nullptr;
    for (int i = 0; i < SFX_SLOTS; i++) {
        if (s_chunks[i] == chunk)
            return;
    }
    Mix_FreeChunk(chunk);
}

void LoadSoundEffect(const char* name, int slot) {
    if (!ValidSlot(slot) || !name)
        return;
    if (s_chunks[slot]) {
        Mix_HaltChannel(slot);
        SFX_ClearVoice(slot);
        ReleaseChunk(slot);
        g_soundBuffers[slot] = g_soundActive[slot] = 0;
    }
    char path[256];
    snprintf(path, sizeof(path), "./SOUND/SFX/%s", name);
    Mix_Chunk* chunk = Mix_LoadWAV(path);
    if (!chunk) {
        DebugLog("SFX: failed to load slot 0x%02X (%s): %s\n", slot, name, Mix_GetError());
        return;
    }
    // The converter's buffer has room for its widest step; only the converted sound is kept.
    if (chunk->allocated && chunk->alen > 0) {
        void* fitted = SDL_realloc(chunk->abuf, chunk->alen);
        if (fitted)
            chunk->abuf = static_cast<Uint8*>(fitted);
    }
    s_chunks[slot] = chunk;
    g_soundBuffers[slot] = g_soundActive[slot] = 1;
}

void InitSoundChannels() {
    DebugLog("InitDirectSound (SDL_mixer)\n");
    Mix_AllocateChannels(SFX_SLOTS);
    for (int i = 0; i < SFX_SLOTS; i++)
        ResetVoice(&s_voice[i]);
    s_ready = 1;
    g_initFeatureB = 1;
}

void LoadSoundEffects() {
    for (size_t k = 0; k < sizeof(s_sfxTable) / sizeof(s_sfxTable[0]); k++) {
        const SfxTableEntry& e = s_sfxTable[k];
        // A file already loaded for an earlier slot is shared, not decoded again.
        size_t same = 0;
        while (same < k && strcmp(s_sfxTable[same].file, e.file) != 0)
            same++;
        if (same < k && s_chunks[s_sfxTable[same].slot]) {
            if (s_chunks[e.slot] && s_chunks[e.slot] != s_chunks[s_sfxTable[same].slot]) {
                Mix_HaltChannel(e.slot);
                SFX_ClearVoice(e.slot);
                ReleaseChunk(e.slot);
            }
            s_chunks[e.slot] = s_chunks[s_sfxTable[same].slot];
            g_soundBuffers[e.slot] = g_soundActive[e.slot] = 1;
            continue;
        }
        LoadSoundEffect(e.file, e.slot);
    }
    SetAllSoundVolumes();
}

void InitDirectSound() {
    InitSoundChannels();
    LoadSoundEffects();
}

void CloseDirectSound() {
    s_ready = 0;
    for (int i = 0; i < SFX_SLOTS; i++) {
        if (s_chunks[i]) {
            Mix_HaltChannel(i);
            Mix_UnregisterAllEffects(i);
            ResetVoice(&s_voice[i]);
            ReleaseChunk(i);
        }
        g_soundBuffers[i] = g_soundActive[i] = 0;
    }
    DebugLog("SFX: closed\n");
}

void SFX_Tick() {
    for (int i = 0; i < SFX_SLOTS; i++) {
        SfxVoice* v = &s_voice[i];
        if (v->active && SDL_AtomicGet(&v->done)) {
            Mix_HaltChannel(i);   // also removes the channel's effects
            ResetVoice(v);
        }
    }
}

void SFX_PlayVoice(int slot, int gain256, int freqHz, int loop) {
    if (!ValidSlot(slot) || !s_chunks[slot])
        return;
    Mix_HaltChannel(slot);
    Mix_UnregisterAllEffects(slot);
    SfxVoice* v = &s_voice[slot];
    v->pcm = (const int16_t*)s_chunks[slot]->abuf;
    v->frames = s_chunks[slot]->alen / 4;
    v->phase = 0;
    v->loop = loop;
    SDL_AtomicSet(&v->freqHz, freqHz < 1 ? SFX_VOICE_BASE_RATE : freqHz);
    SDL_AtomicSet(&v->gain, gain256);
    SDL_AtomicSet(&v->done, 0);
    v->active = 1;
    Mix_Volume(slot, MIX_MAX_VOLUME);
    if (Mix_PlayChannel(slot, s_chunks[slot], -1) < 0 ||
        Mix_RegisterEffect(slot, SFX_VoiceEffect, nullptr, v) == 0) {
        Mix_HaltChannel(slot);
        Mix_UnregisterAllEffects(slot);
        ResetVoice(v);
    }
}

void SFX_Play(int slot, int loop, int freq) {
    if (!s_ready || !ValidSlot(slot) || !s_chunks[slot])
        return;
    SFX_Tick();
    float gain = (slot >= SFX_REPLAY_SLOT_FIRST && slot <= SFX_REPLAY_SLOT_LAST)
                     ? 1.0f
                     : SFX_LevelToLinear(g_masterVolume);
    SfxVoice* v = &s_voice[slot];
    if (loop) {
        if (v->active && v->loop) {
            if (freq != 0 && freq != SDL_AtomicGet(&v->freqHz))
                SDL_AtomicSet(&v->freqHz, freq);
            return;
        }
        SFX_PlayVoice(slot, (int)(gain * 256.0f), freq, 1);
        return;
    }
    if (slot == 13)
        freq = 27562;   // the double jump is always the higher-pitched jump
    if (freq == 0) {
        SFX_ClearVoice(slot);
        Mix_Volume(slot, (int)(gain * MIX_MAX_VOLUME));
        Mix_PlayChannel(slot, s_chunks[slot], 0);
    } else {
        SFX_PlayVoice(slot, (int)(gain * 256.0f), freq, 0);
    }
}

void SFX_Stop(int slot) {
    if (!ValidSlot(slot))
        return;
    Mix_HaltChannel(slot);
    SFX_ClearVoice(slot);
}

void SFX_StopAll() {
    Mix_HaltChannel(-1);
    for (int i = 0; i < SFX_SLOTS; i++)
        SFX_ClearVoice(i);
}

void SFX_SetVolume(int slot, int dsVolume) {
    if (!ValidSlot(slot) || !s_chunks[slot])
        return;
    float trim = s_sfxSlotTrim[slot] ? (float)s_sfxSlotTrim[slot] / 256.0f : 1.0f;
    float linear = SFX_LevelToLinear(dsVolume) * trim;
    if (s_voice[slot].active)
        SDL_AtomicSet(&s_voice[slot].gain, (int)(linear * 256.0f));
    else
        Mix_Volume(slot, (int)(linear * MIX_MAX_VOLUME));
}

void SFX_SetPan(int slot, int dsPan) {
    if (!ValidSlot(slot) || !s_chunks[slot] || s_voice[slot].active)
        return;
    float p = (float)dsPan / 10000.0f;
    if (p < -1.0f)
        p = -1.0f;
    if (p > 1.0f)
        p = 1.0f;
    Uint8 left = (Uint8)((1.0f - p) * 255.0f * 0.5f);
    Uint8 right = (Uint8)((p + 1.0f) * 255.0f * 0.5f);
    Mix_SetPanning(slot, left, right);
}

void SFX_SetPosition() {
    // positional level and pan are set per effect request; nothing is kept per listener
}

int SFX_ClipDurationMs(int slot) {
    if (!ValidSlot(slot) || !s_chunks[slot])
        return 0;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels) || rate <= 0 || channels <= 0)
        return 0;
    int bytesPerSample = (SDL_AUDIO_BITSIZE(format) + 7) / 8;
    if (bytesPerSample <= 0)
        return 0;
    return (int)((uint64_t)s_chunks[slot]->alen * 1000 / ((uint64_t)rate * channels * bytesPerSample));
}
