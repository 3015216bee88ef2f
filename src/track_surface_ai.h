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
