// Calls and globals of other developers' modules that the race loop needs before those
// modules land: audio, render state and character animation. Dropped at merge.
#pragma once

struct Player;

// Audio.
extern int g_optSfxVolume;
extern int g_musicEnabled;
void UpdateGameLogic();
void StopAmbientSounds();
void PlaySoundEffect(int soundCmd, int distance, int freqParam);
void SetAllSoundVolumes();
void SelectCDTrack();
void ReplayVoice_Tick();
void ReplayVoice_Start();
void SFX_DuckTick();

// Render state.
extern int g_polyCount;
extern int g_renderEnabled;
extern int g_renderPass;
extern int g_processedObjectCount;
extern int g_visibleObjectCount;
extern int g_clipLeft, g_clipTop, g_clipRight, g_clipBottom;
extern int g_screenCenterX, g_screenCenterY;
extern int g_projScaleX, g_projScaleXCurrent, g_projScaleY;
extern int g_parallaxWidth, g_parallaxWidthDouble;

