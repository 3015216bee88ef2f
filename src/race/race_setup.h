// Race start and racer set-up: grid, character parameters, computer racers, countdown.
#pragma once

#include <cstdint>

struct Player;
struct AiWaypoint;
struct AiSegment;



// Start heading (12-bit) and collision layer of the current track.
int TrackStartHeading();
int TrackStartLayer();

// Level set-up: the five racers on the grid (nothing without the track's point list).
void InitPlayerSpawns();
// Character-derived driving parameters of one racer.
void InitPlayerPhysicsParams(Player* player);
// g_baseSpeedFactor from the difficulty, racer 0's character, the track and the race kind.
void ComputeBaseSpeed(int difficulty);
// AI tables, difficulty and the speed globals.
void InitAIConfig();
// Parameters of racer 0 and the start state of the computer racers 1..4.
void InitAllPlayersForRace();
// Level set-up: InitAIConfig, then InitAllPlayersForRace.
void InitPlayersForLevel();
// Race set-up and the rival race: countdown, lap times, computer racers, camera, race state.
void InitRaceStart();
// Finish flags of the four human racers (cleared at every race start).
extern int g_playerFinishFlag[4];
// Race-state reset of every race start: start sequence, fade in from black, finish
// flags, post-race camera off, and the race kind in g_raceOrder[0].
void InitRaceState();
