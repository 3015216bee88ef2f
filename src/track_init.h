// Level initialisation per track.
#pragma once

// Start phases of the track colour waves (12-bit angles), advanced every race tick.
extern int g_emeraldSineOffX;
extern int g_emeraldSineOffY;
extern int g_emeraldSineOffZ;

// Race set-up: the whole level for g_trackId.
void InitLevel();
