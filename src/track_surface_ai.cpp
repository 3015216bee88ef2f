// Computer driving along the AI route, and the nearest-point searches on the course lists.
#include "track_surface_ai.h"

#include "stubs_rules.h"

// Coordinates come from track files: differences are taken in 64 bits and limited so
// that a sum of three squares cannot overflow.
static uint64_t Square(int64_t d) {
    const int64_t limit = INT64_C(0x7FFFFFFF);
    if (d > limit)
        d = limit;
    if (d < -limit)
        d = -limit;
    return static_cast<uint64_t>(d * d);
}

int FindNearestWaypoint(const int32_t* waypoints, int searchX, int searchY, int searchZ, int count) {
    if (!waypoints || count <= 0)
        return 0;
    int best = 0;
    uint64_t bestDist = UINT64_MAX;
    for (int i = 0; i < count; i++) {
        const int32_t* p = waypoints + 3 * i;
        uint64_t d = Square(static_cast<int64_t>(p[0]) - searchX) +
                     Square(static_cast<int64_t>(p[1]) - searchY) +
                     Square(static_cast<int64_t>(p[2]) - searchZ);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

int32_t PackSegmentSearchX(int32_t x, int32_t y) {
    if (x > 32767)
        x = 32767;
    if (x < -32768)
        x = -32768;
    return static_cast<int32_t>(static_cast<uint32_t>(x) << 16) + (y & 0xFFFF);
}

int FindNearestSegment(const AiWaypoint* waypoints, int count, int32_t worldX, int32_t worldZ) {
    if (!waypoints || count <= 0)
        return 0;
    int64_t x = worldX >> 16;
    int64_t z = worldZ;
    int best = 0;
    uint64_t bestDist = UINT64_MAX;
    for (int i = 0; i < count; i++) {
        // z is stored negated in the route.
        uint64_t d = Square(waypoints[i].x1 - x) + Square(-static_cast<int64_t>(waypoints[i].z1) - z);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}
