// Sound effects on SDL_mixer's channels: 64 slots, each always played on the channel of
// the same number, either as a plain one-shot or as a resampled "voice" (looped or pitched).
#pragma once

#include <SDL.h>

#include <cstdint>

#define SFX_SLOTS 64
#define SFX_VOICE_BASE_RATE 22050
#define SFX_REPLAY_SLOT_FIRST 56
#define SFX_REPLAY_SLOT_LAST 58

// A playback through the resampling effect: every effect is heard this way, a plain one-shot
// as an inactive voice at its own pitch and full gain. The mixer thread's effect reads the
// source fields (set before the effect is registered, cleared only after the channel is
// halted) and owns phase while playing; rate, gain and the end flag cross threads as atomics.
struct SfxVoice {
    const int16_t* pcm;    // the sound's own samples, signed 16-bit, `channels` per frame
    uint32_t frames;       // source frames
    int channels;          // 1 (heard on both sides) or 2; 0 reads as 2
    int srcRate;           // the sound's own rate; 0 reads as outRate
    int outRate;           // the mixer's rate; 0 reads as srcRate
    uint64_t phase;        // 32.32 source frame position
    int loop;
    SDL_atomic_t freqHz;   // playback rate, 22050 = the sound's own pitch
    SDL_atomic_t gain;     // 0..256
    SDL_atomic_t done;     // a one-shot voice reached its end
    int active;
};

// Loaded marks (1 or 0) for the rest of the game.
extern int g_soundBuffers[SFX_SLOTS];
extern int g_soundActive[SFX_SLOTS];
// Levels in hundredths of a decibel: base -2500 (silent), master set by SetAllSoundVolumes.
extern int g_volumeBase;
extern int g_masterVolume;
// Set once the effects are up; SetAllSoundVolumes waits for it.
extern int g_initFeatureB;

// Start-up: open the effect mixer and load every effect (InitSoundChannels, then
// LoadSoundEffects).
void InitDirectSound();
// The effect mixer's channels alone: the game's start-up opens them before its first frame
// and loads the effects once that frame is shown.
void InitSoundChannels();
// Loads the effect table (slots that name one file share its sound) and sets their levels.
void LoadSoundEffects();
// Shutdown: stop and release the effects.
void CloseDirectSound();
// Loads "./SOUND/SFX/<name>" into a slot, replacing what it held (replay commentary, start-up).
void LoadSoundEffect(const char* name, int slot);

// The channel-level operations under PlaySoundEffect and the race sound.
void SFX_Play(int slot, int loop, int freq);
void SFX_PlayVoice(int slot, int gain256, int freqHz, int loop);
void SFX_Stop(int slot);
void SFX_StopAll();
void SFX_ClearVoice(int slot);
// Halts the voices whose one-shot playback has ended.
void SFX_Tick();
void SFX_SetVolume(int slot, int dsVolume);
void SFX_SetPan(int slot, int dsPan);
void SFX_SetPosition();
// Length of a loaded sound in milliseconds as the mixer plays it; 0 when empty or unknown.
int SFX_ClipDurationMs(int slot);

// Level (hundredths of a decibel) to linear gain 0..1.
float SFX_LevelToLinear(int level);
// The resampling effect (mixer thread): fills len bytes of stereo 16-bit from the voice,
// stepping (rate / 22050) x (srcRate / outRate) source frames per output frame.
void SFX_VoiceEffect(int chan, void* stream, int len, void* udata);
// Read access for the race sound and the tests.
const SfxVoice* SFX_GetVoice(int slot);
