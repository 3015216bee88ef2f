// Fuzz target: the AI route of ISLAND from memory, then the route stepped through every
// segment both ways, the nearest-waypoint searches and a race of five computer racers.
#include "fuzz_support.h"

#include <cstring>

#include "ai/track_surface_ai.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "track/track_load.h"

namespace {

int Fields(const uint8_t*, size_t size, FuzzField* out, int max) {
    // Segment (count, first) pairs, then the link fields of the first waypoints.
    int n = FuzzFixedFields(out, max, size, AI_OFS_SEGMENTS, AI_SEGMENT_COUNT * 2, 4, 4, 1);
    for (int w = 0; w < 64 && n < max; w++)
        n += FuzzFixedFields(out + n, max - n, size, static_cast<size_t>(w) * 16 + 10, 3, 2, 2, 1);
    return n;
}

void Seeds(FuzzSeedSink* sink) {
    FuzzSeedFiles(sink, "AI/AISTUFF?.BIN");
}

const int kStores[] = {AI_WAYPOINT_COUNT, AI_SEGMENT_COUNT, AI_OFS_RAMP + AI_RAMP_BYTES_MAX, 0};

// Steps a computer racer's route position through every segment, forwards and backwards,
// as the driver does when it runs past a waypoint, on into the segments it links to.
void StepRoute() {
    Player p;
    for (int dir = 0; dir < 2; dir++)
        for (int s = 0; s < AI_SEGMENT_COUNT; s++) {
            int first = 0;
            int count = AiSegmentWaypoints(s, &first);
            if (count <= 0)
                continue;
            ResetPlayerRecord(&p);
            EmptyWaypointRing(&p.ring);
            p.directionFlip = static_cast<uint8_t>(dir);
            uint32_t seg = static_cast<uint32_t>(s);
            int32_t wp = dir ? count - 1 : 0;
            for (int step = 0; step < 3 * count + 8; step++)
                AdvanceTrackSegment(&p, &seg, &wp);
            const AiWaypoint* base = g_waypointDataBase + first;
            FindNearestSegment(base, count, PackSegmentSearchX(base[0].x1, base[0].y), -base[0].z1);
        }
}

}  // namespace

KELVAX_FUZZ_TARGET(route, Seeds, Fields, kStores, 65536);

int FuzzOneInput(const uint8_t* data, size_t size) {
    FuzzBeginLevel();
    LoadAIFromMemory(data, size, TRACK_BALMIR_ISLAND);
    FuzzStartRace(0);
    StepRoute();
    FuzzRunTicks(150, 0);
    return 0;
}
