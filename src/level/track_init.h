// Level initialisation per track: the per-race reset, the level load and the racers' set-up.
#pragma once

struct Player;

// Start phases of the track colour waves (12-bit angles), advanced every race tick.
extern int g_emeraldSineOffX;
extern int g_emeraldSineOffY;
extern int g_emeraldSineOffZ;

// Far clip: depth limit and eight times it (the float form, g_farClipFloat, is the
// render backend's).
extern int g_farClipDepth;
extern int g_farClipTimes8;
// Panorama sizes of the level.
extern int g_parallaxExtraX;
// Racers whose trails the track effects follow.
extern Player* g_trailSrcA;
extern Player* g_trailSrcB;

// Race set-up: the whole level for g_trackId.
void InitLevel();

// Finish flags of the four human racers (cleared at every race start).
extern int g_playerFinishFlag[4];
// Race-state reset of every race start: start sequence, fade in from black, finish
// flags, post-race camera off, and the race kind in g_raceOrder[0].
void InitRaceState();
// Per-race reset common to all tracks.
void InitTrackCommon();
// Zeroes the per-race globals.
void ResetAllRaceState();
// Panorama dimensions of the level.
void InitTrackTextures();
// Far clip and fog depth (also used when the input state is reset).
void InitFarClipAndFog(int farClip);
