// AI route file writer ("AISTUFF?.BIN", big-endian).
#pragma once

#include <cstdint>
#include <vector>

#include "tracks/gen_track_course.h"
#include "tracks/gen_track_terrain.h"

// Waypoint spacing in rungs and the index the waypoint at rung 0 (the finish) gets.
#define GEN_AI_STEP 2
// Segment-0 waypoint index of a course rung (rounded down to the waypoint before it).
int Gen_AiWaypointOfRung(const GenCourse& c, int rung);
// Index the computer racers start at on this track's grid (166 City, 168 Emerald), or -1.
int Gen_AiStartWaypoint(int trackId);

std::vector<uint8_t> Gen_BuildTrackAI(const GenCourse& c, const GenTerrainInfo& info);
