// Sound effects on SDL_mixer's channels. Each sound is kept in its own form (signed 16-bit at
// the file's rate and channel count) and always heard through the resampling effect; under
// it the mixer plays a silent carrier chunk of the sound's length at the mixer's format, so a
// channel is busy exactly as long as the sound lasts.
#include "sound/sfx_sdl.h"

#include <SDL_mixer.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sound/sound.h"
#include "core/util.h"

#define SFX_MAX_SOURCE_RATE 192000
#define SFX_RETIRED_MAX 8

int g_soundBuffers[SFX_SLOTS];
int g_soundActive[SFX_SLOTS];
int g_volumeBase = -2500;
int g_masterVolume = -2500;
int g_initFeatureB = 0;

// A loaded sound; slots that name one file point at one record.
struct SfxSound {
    int16_t* pcm;         // interleaved, `channels` samples a frame
    uint32_t frames;
    int channels;         // 1 or 2
    int rate;             // the file's own rate
    int outRate;          // the mixer's rate when it was loaded
    int fromWav;          // pcm is the WAV reader's buffer rather than a converted copy
    Mix_Chunk* carrier;   // silent, the sound's length at the mixer's format
};

// The loaded sounds, NULL where nothing is loaded.
static SfxSound* s_chunks[SFX_SLOTS];
static SfxVoice s_voice[SFX_SLOTS];
static int s_ready = 0;

// The zeros every carrier plays, as long as the longest sound loaded. A shorter block it
// replaced stays allocated until no channel can still be reading it.
static Uint8* s_silence;
static Uint32 s_silenceBytes;
static Uint8* s_retired[SFX_RETIRED_MAX];
static int s_retiredCount;

// The pan each slot was last given, put back after the resampler at each play. SDL_mixer
// drops a channel's effects when it stops, so the pan is forgotten then too; the stop on the
// mixer thread is reported through the resampler's done callback.
struct SfxPan {
    int set;
    Uint8 left, right;
};
static SfxPan s_pan[SFX_SLOTS];
static SDL_atomic_t s_channelDone[SFX_SLOTS];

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
    v->channels = 0;
    v->srcRate = 0;
    v->outRate = 0;
    v->phase = 0;
    v->loop = 0;
    SDL_AtomicSet(&v->freqHz, SFX_VOICE_BASE_RATE);
    SDL_AtomicSet(&v->gain, 0);
    SDL_AtomicSet(&v->done, 0);
    v->active = 0;
}

static void ForgetPan(int slot) {
    s_pan[slot].set = 0;
}

// (rate / 22050) x (srcRate / outRate) source frames in 32.32 fixed point; the fraction is
// divided out 16 bits at a time so no step overflows 64 bits.
static uint64_t VoiceStep(int rate, int srcRate, int outRate) {
    if (srcRate < 1)
        srcRate = outRate;
    if (outRate < 1)
        outRate = srcRate;
    if (srcRate < 1)
        srcRate = outRate = 1;
    const uint64_t num = (uint64_t)rate * (uint64_t)srcRate;
    const uint64_t den = (uint64_t)SFX_VOICE_BASE_RATE * (uint64_t)outRate;
    uint64_t whole = num / den, rem = num % den, frac = 0;
    for (int k = 0; k < 2; k++) {
        rem <<= 16;
        frac = (frac << 16) | (rem / den);
        rem %= den;
    }
    if (whole > 0x3FFFFFFFu)
        whole = 0x3FFFFFFFu;   // far past any sound's end; keeps phase + step inside 64 bits
    return (whole << 32) | frac;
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
    const size_t channels = v->channels == 1 ? 1 : 2;
    uint64_t step = VoiceStep(rate, v->srcRate, v->outRate);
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
        const int16_t* fa = v->pcm + (size_t)i * channels;
        const int16_t* fb = v->pcm + (size_t)j * channels;
        for (size_t ch = 0; ch < 2; ch++) {
            const size_t c = channels == 1 ? 0 : ch;   // a mono sound feeds both sides
            int a = fa[c];
            int b = fb[c];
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

// The channel stopped or the resampler was unhooked; on a channel that finished by itself
// this runs on the mixer thread.
static void VoiceEffectDone(int chan, void*) {
    if (ValidSlot(chan))
        SDL_AtomicSet(&s_channelDone[chan], 1);
}

void SFX_ClearVoice(int slot) {
    if (!ValidSlot(slot) || !s_voice[slot].active)
        return;
    // Unregistering takes the mixer's lock: once it returns the effect no longer runs.
    Mix_UnregisterEffect(slot, SFX_VoiceEffect);
    ResetVoice(&s_voice[slot]);
}

static void FreeRetiredSilence(int force) {
    if (!force && Mix_Playing(-1) != 0)
        return;
    for (int i = 0; i < s_retiredCount; i++)
        SDL_free(s_retired[i]);
    s_retiredCount = 0;
}

// Makes the silence at least `bytes` long and moves every carrier onto it. A channel still
// playing a carrier reads on in the block it started with, so that block is retired, not freed.
static int GrowSilence(Uint32 bytes) {
    if (bytes <= s_silenceBytes)
        return 1;
    Uint8* grown = (Uint8*)SDL_calloc(1, bytes);
    if (!grown)
        return 0;
    if (s_silence) {
        FreeRetiredSilence(0);
        if (s_retiredCount == SFX_RETIRED_MAX) {
            SFX_StopAll();
            FreeRetiredSilence(1);
        }
        s_retired[s_retiredCount++] = s_silence;
    }
    s_silence = grown;
    s_silenceBytes = bytes;
    for (int i = 0; i < SFX_SLOTS; i++) {
        if (s_chunks[i])
            s_chunks[i]->carrier->abuf = s_silence;
    }
    return 1;
}

static void FreeSamples(SfxSound* snd) {
    if (snd->fromWav)
        SDL_FreeWAV((Uint8*)snd->pcm);
    else
        SDL_free(snd->pcm);
    snd->pcm = nullptr;
}

// Frees a slot's sound unless another slot shares it (one file loaded into two slots).
static void ReleaseSound(int slot) {
    SfxSound* snd = s_chunks[slot];
    s_chunks[slot] = nullptr;
    if (!snd)
        return;
    for (int i = 0; i < SFX_SLOTS; i++) {
        if (s_chunks[i] == snd)
            return;
    }
    // Freeing the carrier halts every channel playing it, which unhooks their resamplers.
    Mix_FreeChunk(snd->carrier);
    for (int i = 0; i < SFX_SLOTS; i++) {
        if (s_voice[i].pcm == snd->pcm)
            ResetVoice(&s_voice[i]);
    }
    FreeSamples(snd);
    SDL_free(snd);
}

// The reader's samples as signed 16-bit, at the same rate and channel count. Takes buf.
static int16_t* ConvertToS16(const SDL_AudioSpec& wav, Uint8* buf, Uint32 len, Uint32* outBytes,
                             const char** why) {
    const Uint32 inFrame = (Uint32)(SDL_AUDIO_BITSIZE(wav.format) / 8) * wav.channels;
    SDL_AudioCVT cvt;
    if (inFrame == 0 ||
        SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16SYS, wav.channels,
                          wav.freq) < 0) {
        *why = "unsupported sample format";
        SDL_FreeWAV(buf);
        return nullptr;
    }
    len -= len % inFrame;
    if (len == 0) {
        *why = "no samples";
        SDL_FreeWAV(buf);
        return nullptr;
    }
    if (cvt.len_mult < 1 || len > (Uint32)(INT_MAX / cvt.len_mult)) {
        *why = "too long";
        SDL_FreeWAV(buf);
        return nullptr;
    }
    Uint8* work = (Uint8*)SDL_malloc((size_t)len * (size_t)cvt.len_mult);
    if (!work) {
        *why = "out of memory";
        SDL_FreeWAV(buf);
        return nullptr;
    }
    memcpy(work, buf, len);
    SDL_FreeWAV(buf);
    cvt.buf = work;
    cvt.len = (int)len;
    if (SDL_ConvertAudio(&cvt) < 0 || cvt.len_cvt <= 0) {
        *why = "sample conversion failed";
        SDL_free(work);
        return nullptr;
    }
    *outBytes = (Uint32)cvt.len_cvt;
    // The converter needs room for its widest step; only the result is kept.
    void* fitted = SDL_realloc(work, (size_t)cvt.len_cvt);
    return (int16_t*)(fitted ? fitted : work);
}

// Reads a WAV file into a sound with its silent carrier; NULL and a reason when it cannot be
// used (unreadable, a rate of 0 or above 192 kHz, more than two channels, no samples).
static SfxSound* ReadSound(const char* path, const char** why) {
    int mixRate = 0, mixChannels = 0;
    Uint16 mixFormat = 0;
    if (!Mix_QuerySpec(&mixRate, &mixFormat, &mixChannels) || mixRate <= 0) {
        *why = "the mixer is not open";
        return nullptr;
    }
    SDL_AudioSpec wav;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV(path, &wav, &buf, &len)) {
        *why = SDL_GetError();
        return nullptr;
    }
    if (wav.freq <= 0 || wav.freq > SFX_MAX_SOURCE_RATE) {
        *why = "unsupported sample rate";
        SDL_FreeWAV(buf);
        return nullptr;
    }
    if (wav.channels < 1 || wav.channels > 2) {
        *why = "more than two channels";
        SDL_FreeWAV(buf);
        return nullptr;
    }
    int16_t* pcm = (int16_t*)buf;
    int fromWav = 1;
    if (wav.format != AUDIO_S16SYS) {
        pcm = ConvertToS16(wav, buf, len, &len, why);
        if (!pcm)
            return nullptr;
        fromWav = 0;
    }
    SfxSound probe = {pcm, len / (2u * wav.channels), wav.channels, wav.freq, mixRate, fromWav, nullptr};
    const uint64_t outFrames = ((uint64_t)probe.frames * (uint64_t)mixRate + (uint64_t)wav.freq - 1) / (uint64_t)wav.freq;
    if (probe.frames == 0)
        *why = "no samples";
    else if (outFrames > INT_MAX / 4)
        *why = "too long";
    else if (!GrowSilence((Uint32)(outFrames * 4)))
        *why = "out of memory";
    else if (!(probe.carrier = Mix_QuickLoad_RAW(s_silence, (Uint32)(outFrames * 4))))
        *why = Mix_GetError();
    SfxSound* snd = probe.carrier ? (SfxSound*)SDL_malloc(sizeof(SfxSound)) : nullptr;
    if (!snd) {
        if (probe.carrier) {
            *why = "out of memory";
            Mix_FreeChunk(probe.carrier);
        }
        FreeSamples(&probe);
        return nullptr;
    }
    *snd = probe;
    return snd;
}

void LoadSoundEffect(const char* name, int slot) {
    if (!ValidSlot(slot) || !name)
        return;
    if (s_chunks[slot]) {
        Mix_HaltChannel(slot);
        SFX_ClearVoice(slot);
        ReleaseSound(slot);
        g_soundBuffers[slot] = g_soundActive[slot] = 0;
    }
    ForgetPan(slot);
    char path[256];
    snprintf(path, sizeof(path), "./SOUND/SFX/%s", name);
    const char* why = "unknown error";
    SfxSound* snd = ReadSound(path, &why);
    if (!snd) {
        DebugLog("SFX: failed to load slot 0x%02X (%s): %s\n", slot, name, why);
        return;
    }
    s_chunks[slot] = snd;
    g_soundBuffers[slot] = g_soundActive[slot] = 1;
}

void InitSoundChannels() {
    DebugLog("InitDirectSound (SDL_mixer)\n");
    Mix_AllocateChannels(SFX_SLOTS);
    for (int i = 0; i < SFX_SLOTS; i++) {
        ResetVoice(&s_voice[i]);
        ForgetPan(i);
    }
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
                ReleaseSound(e.slot);
            }
            ForgetPan(e.slot);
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
            ReleaseSound(i);
        }
        ForgetPan(i);
        g_soundBuffers[i] = g_soundActive[i] = 0;
    }
    // Every carrier is freed, so no channel reads the silence any more.
    FreeRetiredSilence(1);
    SDL_free(s_silence);
    s_silence = nullptr;
    s_silenceBytes = 0;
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

// Plays a slot's sound through the resampler: what the channel played is halted, the
// resampler is hooked first and the slot's pan after it (SDL_mixer runs effects in that
// order), then the carrier starts; `loops` is the mixer's count for the carrier.
static void StartVoice(int slot, int gain256, int freqHz, int loop, int active, int loops) {
    const SfxSound* snd = s_chunks[slot];
    // Stopped on its own since the pan was given: the pan went with the channel's effects.
    if (SDL_AtomicSet(&s_channelDone[slot], 0))
        ForgetPan(slot);
    Mix_HaltChannel(slot);
    Mix_UnregisterAllEffects(slot);
    SDL_AtomicSet(&s_channelDone[slot], 0);
    SfxVoice* v = &s_voice[slot];
    v->pcm = snd->pcm;
    v->frames = snd->frames;
    v->channels = snd->channels;
    v->srcRate = snd->rate;
    v->outRate = snd->outRate;
    v->phase = 0;
    v->loop = loop;
    SDL_AtomicSet(&v->freqHz, freqHz < 1 ? SFX_VOICE_BASE_RATE : freqHz);
    SDL_AtomicSet(&v->gain, gain256);
    SDL_AtomicSet(&v->done, 0);
    v->active = active;
    if (Mix_RegisterEffect(slot, SFX_VoiceEffect, VoiceEffectDone, v) != 0) {
        if (s_pan[slot].set)
            Mix_SetPanning(slot, s_pan[slot].left, s_pan[slot].right);
        if (Mix_PlayChannel(slot, snd->carrier, loops) >= 0)
            return;
    }
    Mix_HaltChannel(slot);
    Mix_UnregisterAllEffects(slot);
    ResetVoice(v);
}

void SFX_PlayVoice(int slot, int gain256, int freqHz, int loop) {
    if (!ValidSlot(slot) || !s_chunks[slot])
        return;
    ForgetPan(slot);   // looped and pitched voices are not panned
    Mix_Volume(slot, MIX_MAX_VOLUME);
    StartVoice(slot, gain256, freqHz, loop, 1, -1);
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
        // A plain one-shot: its own pitch at full gain in the resampler, the level and pan
        // on the channel, and the carrier ends it.
        Mix_Volume(slot, (int)(gain * MIX_MAX_VOLUME));
        StartVoice(slot, 256, SFX_VOICE_BASE_RATE, 0, 0, 0);
    } else {
        SFX_PlayVoice(slot, (int)(gain * 256.0f), freq, 0);
    }
}

void SFX_Stop(int slot) {
    if (!ValidSlot(slot))
        return;
    Mix_HaltChannel(slot);
    SFX_ClearVoice(slot);
    ForgetPan(slot);
}

void SFX_StopAll() {
    Mix_HaltChannel(-1);
    for (int i = 0; i < SFX_SLOTS; i++) {
        SFX_ClearVoice(i);
        ForgetPan(i);
    }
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
    s_pan[slot].set = 1;
    s_pan[slot].left = left;
    s_pan[slot].right = right;
    SDL_AtomicSet(&s_channelDone[slot], 0);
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
    const Mix_Chunk* carrier = s_chunks[slot]->carrier;
    return (int)((uint64_t)carrier->alen * 1000 / ((uint64_t)rate * channels * bytesPerSample));
}
