// Laps, positions, timing and race completion.
#pragma once

struct Player;

// Ring and emerald animation frames (HUD and sprites), reset at race set-up.
extern int g_ringAnimFrame;
extern int g_emeraldAnimFrame1;

// Race frame, once per unpaused tick: sets g_raceFinished when the race ends.
void CheckRaceCompletion();
// Race frame: race positions of the n racers (not in time attack or tag).
void ComputeRacePositions(int n);
// Race frame, per simulated racer in sub-modes normal and reverse: finish-line crossings.
void UpdatePlayerLapSector(Player* player);
// Race frame, once per unpaused tick after drawing: lap and race timers.
void UpdateLapCounter(int isGameActive);
