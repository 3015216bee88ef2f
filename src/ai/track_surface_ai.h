// Computer driving along the AI route, and the nearest-point searches on the course lists.
#pragma once

#include <cstdint>

struct AiWaypoint;

// Index of the point of a list of (x, y, z) int32 points nearest to (searchX, searchY,
// searchZ) by 3D squared distance (ties keep the first); 0 for an empty list.
int FindNearestWaypoint(const int32_t* waypoints, int searchX, int searchY, int searchZ, int count);
// Index, within a segment's list of count waypoints, of the waypoint whose first end is
// nearest on the ground plane; worldX packs (x << 16) + y in track units, worldZ is z.
// 0 for an empty list.
int FindNearestSegment(const AiWaypoint* waypoints, int count, int32_t worldX, int32_t worldZ);
// Packs a track-unit position for FindNearestSegment (x kept to 16 bits).
int32_t PackSegmentSearchX(int32_t x, int32_t y);

struct Player;

// Rival and human progress (in steps of 0x200000) seen by the last rubber-band pass.
extern int g_rbAIProgress;
extern int g_rbPlayerProgress;

// Once per tick before the computer racers: the shared AI speed factor follows the gap
// between the leading rival and the human, and the racer whose turn it is may be put
// back on the course.
void AdjustRubberBandAI();
// Once per tick per computer racer: hints under the racer, lane, stall detection and
// recovery, progress along the route and the point it steers at.
void TrackSurfaceAI(Player* player);
// Moves (segment, waypoint) to the next waypoint in the driving direction: 1 when that
// waypoint is new ground for the racer, 0 when it was visited or the position is invalid.
int AdvanceTrackSegment(Player* player, uint32_t* segPtr, int32_t* wpPtr);
// Re-derives the racer's driving parameters from the current AI speed factor.
void ResetPlayerToWaypoint(Player* player);

