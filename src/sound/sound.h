// The game-wide sound entry points: effect requests, the effects level, music ducking,
// and the millisecond clock the audio code schedules by.
#pragma once

// Toggles each time slot 29 is played outside replays (ring pick-ups alternate 29 and 30).
extern int g_ringAlternate;

// Plays an effect. soundCmd: slot in the low 16 bits, bit 16 the looped form; in the
// looped form distance 0..255 sets the level (256 leaves it) and freqParam 0..255 the pitch.
// Called by the race logic, the screens and the race sound every tick.
void PlaySoundEffect(int soundCmd, int distance, int freqParam);
// 1 when the slot was loaded and has been stopped, else 0.
int SoundStop(int slot);
// Recomputes g_masterVolume from the effects option and applies it to every loaded slot.
// Called at start-up, by the options screen and by the race set-up.
void SetAllSoundVolumes();

// Music at half volume for a while (replay commentary); extended by a second call.
void SFX_DuckMusic(int durationMs);
// Ends the ducking (music stop, replay end).
void SFX_DuckStop();
// Every race frame: ends the ducking when its time is up or the replay is over.
void SFX_DuckTick();
int SFX_IsMusicDucked();

// Millisecond clock of the audio scheduling (the platform clock unless a test sets one).
unsigned Sound_NowMs();
void Sound_SetClock(unsigned (*clock)());

struct Player;
struct CamStateEntry;

// Race sound, once per race tick (the lap and timing step): plays the listeners' sound
// requests and keeps the flying, vehicle (land and water) and engine loops running with a
// pitch from the racer's speed and a level from its distance to the listening camera.
void UpdateRaceSFX();
// One listener's racer heard from camera cam: feeds the loops' accumulators and plays its
// pending request. Returns 1 when the racer drives the engine loop this tick.
int UpdatePlayerSound3D(Player* player, const CamStateEntry* cam, int soundParam, int mode);
// Plays and clears the sound requests of the racers driven on this machine.
void ClearPlayerSFXState();
// Stops the race's looped effects (pause, race end, network drop).
void StopAmbientSounds();
