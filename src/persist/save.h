// The settings file "KELVAX.INF" and the user options.
#pragma once

#include <cstddef>
#include <cstdint>

#include "persist/progress.h"

#define SETTINGS_FILE "KELVAX.INF"
#define SETTINGS_BYTES 160

// Sets every user option to its default.
void InitInputMappings();
// Reads "KELVAX.INF" over the defaults; a missing, wrong-size or damaged file keeps them.
// 1 when the file's options were taken.
int LoadGameSettings();
// Writes "KELVAX.INF" (crash-safe). 1 when written, 0 when it could not be (logged).
// Called at exit, by Shutdown and by the options screen.
int SaveGameSettings();
// The settings image of the current options (160 bytes) and its reader: 1 and the options
// set when the image is exactly 160 bytes with plausible values, else 0 with the reason in
// why and the options untouched.
void EncodeGameSettings(uint8_t out[SETTINGS_BYTES]);
int DecodeGameSettings(const uint8_t* data, size_t len, char* why, size_t whySize);
// Start-up: tries to create a file in the data directory. When that fails the player is told
// once, on standard error, that settings and progress cannot be saved; 0 then.
int CheckSaveDirectory();
// Tells the player, once per run, that settings and progress cannot be saved (a save failed
// with err).
void ReportCannotSave(int err);

// User options read by the race (defaults: all on).
extern int g_ghostToggle;
extern int g_guideToggle;
extern int g_minimapConfig;
// User options of the settings file that the sound, the renderers and the race read.
extern int g_vocalsEnabled;      // vocal (1) or instrumental (0) race music
extern int g_optSfxVolume;       // effects volume 0..8; 0 silences all effects
extern int g_optMusicVolume;     // music volume 0..8
extern int g_musicEnabled;       // derived from the music volume (1 when above 0)
extern int g_resolutionLevel;    // display size level 0-4
extern int g_splitScreenMode;    // two-player split: 1 side by side, 0 top and bottom
extern int g_configLapCount;     // lap count chosen in the options
extern int g_catchUpToggle;      // catch-up help for the human racers in multiplayer (0 or 1)
// Options that the settings file stores for the options and emerald screens.
extern int g_optResLow;          // low resolution, width * 65536 + height
extern int g_optResHigh;         // the screen size at the last save, width * 65536 + height
extern int g_optItem23Value;     // value shown by options entry 23
extern int g_optItem29Value;     // value shown by options entry 29
extern int g_renderQuality;
extern int g_softDoubleBuf;
extern int g_emeraldRenderFlag;  // 1: races set the emerald bit of the render flags
extern int g_stereoEnabled;
extern int32_t g_optCfgRomData[8];   // a 32-byte block stored and restored unchanged
