// Race start and racer set-up: grid, character parameters, computer racers, countdown.
#pragma once

#include <cstdint>

struct Player;
struct AiWaypoint;
struct AiSegment;

// Computer-racer speed: the difficulty's base factor and the factor in force (32..200).
extern uint16_t g_baseSpeedFactor;
extern uint16_t g_aiSpeedFactor;
// Driver speeds derived from the factor at race start.
extern int g_precompMaxSpeed;
extern int g_precompSpeed2;
extern int g_precompSpeed3;
extern int g_precompSpeed4;
// Per-track tuning of the rubber band (in course spline points).
extern int g_aiTurnThreshold;
extern int g_rubberBandThreshold;
extern int g_rubberBandDivisor;   // never 0
extern int g_rubberBandLowerBound;
// Ticks of steering lock after the start; lane avoidance bias and its counter.
extern int g_autoSteerFlag;
extern int g_avoidanceBias;
extern int g_avoidanceCounter;
// The five racer records, racer 0 first.
extern Player** g_playerPtrTable;

// Tables of the AI image, NULL while no AI data is loaded.
#define AI_WAYPOINT_COUNT 1024
#define AI_SEGMENT_COUNT 64
#define AI_SURFACE_HINT_BYTES 3584
#define AI_GROUND_HINT_BYTES 1024
#define AI_RAMP_TABLE_BYTES 800
extern AiWaypoint* g_waypointDataBase;
extern AiSegment* g_segmentOffsetTable;
extern uint8_t* g_aiGridSurface;
extern uint8_t* g_aiGridGround;
extern uint8_t* g_charRampSpeedTable;

// Start heading (12-bit) and collision layer of the current track.
int TrackStartHeading();
int TrackStartLayer();
// Waypoint count of segment s of the route, with its first absolute index; 0 when the
// segment is missing or its range lies outside the 1024 waypoints.
int AiSegmentWaypoints(int s, int* first);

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
