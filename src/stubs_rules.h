// Track data, audio, camera, animation, replay and network names the race rules use
// before their modules land. Dropped at merge in favour of the owners' definitions.
#pragma once

#include <cstdint>

struct Player;
struct CamStateEntry;

// The AI image: the AI file as loaded (words in host order), or NULL when no AI data is
// loaded for the current track.
#define AI_IMAGE_BYTES 131072
uint8_t* GetAIDataBuffer();

// One line across the track (z values stored negated).
struct AiWaypoint {
    int16_t x1, z1, x2, z2;
    int16_t y;
    int16_t branch;
    int16_t linkSegment;
    int16_t linkWaypoint;   // high byte: the waypoint flags
};

// A run of waypoints: count and absolute index of the first.
struct AiSegment {
    int32_t waypointCount;
    int32_t firstWaypoint;
};

// Position lists of the geometry file (points of three int32 x, y, z; z in world
// orientation), each with the number of points actually stored.
extern int32_t* g_trackBoundaryWaypoints;   // finish line, track units
extern int g_trackBoundaryCount;
extern int32_t* g_podiumCenter;             // podium places, grid, reverse start
extern int g_podiumCenterCount;
extern int g_posDataCount4;                 // points of the course spline g_splineWaypoints

// Character animation: stream position of each racer record.
extern const uint8_t* g_animDataPtrs[10];

// Cameras: places the camera behind a racer at once.
void BuildChaseCamera(Player* player, CamStateEntry* camStruct);

// Race sound: the per-tick step, and stopping one effect slot (1 when it was loaded).
void UpdateRaceSFX();
int SoundStop(int slot);

// Replay log of the race just run.
void SaveReplayLog();

// Network: nonzero once the common final order of a network race is in.
int NetRaceResultFinal();
