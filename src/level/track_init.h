// Level initialisation per track: the per-race reset, the level load and the racers' set-up.
#pragma once

struct Player;


// Panorama sizes of the level.
extern int g_parallaxExtraX;

// Race set-up: the whole level for g_trackId.
void InitLevel();

// Per-race reset common to all tracks.
void InitTrackCommon();
// Zeroes the per-race globals.
void ResetAllRaceState();
// Panorama dimensions of the level.
void InitTrackTextures();
