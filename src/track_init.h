// Level initialisation per track.
#pragma once

// Start phases of the track colour waves (12-bit angles), advanced every race tick.
extern int g_emeraldSineOffX;
extern int g_emeraldSineOffY;
extern int g_emeraldSineOffZ;

// Race set-up: the whole level for g_trackId.
void InitLevel();

// Finish flags of the four human racers (cleared at every race start).
extern int g_playerFinishFlag[4];
// Race-state reset of every race start: start sequence, fade in from black, finish
// flags, post-race camera off, and the race kind in g_raceOrder[0].
void InitRaceState();
