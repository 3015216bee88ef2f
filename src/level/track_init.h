// Level initialisation per track: the per-race reset, the level load and the racers' set-up.
#pragma once

struct Player;

// Race set-up: the whole level for g_trackId.
void InitLevel();
// The part of InitLevel after the track's files are read: rings uncollected, the terrain
// decoded, racers on the grid, cameras, particles and the race state. The fuzz targets run
// it after putting a file of their own in place.
void InitLevelAfterFiles();

// Per-race reset common to all tracks: ResetAllRaceState, then the rest of a race's start
// state (colour wave phases, trail sources, result, screen scratch, events, effects).
void InitTrackCommon();
// Zeroes the per-race globals and unsets the level's point lists; the random stream goes
// back to its start.
void ResetAllRaceState();
// Panorama dimensions of the level.
void InitTrackTextures();
