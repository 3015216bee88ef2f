// Terrain file writer ("….TER") and the face numbering the AI hints follow.
#pragma once

#include <cstdint>
#include <vector>

#include "tracks/gen_track_course.h"

struct GenTerrainInfo {
    int courseFaces;          // faces 0 .. courseFaces-1 are the course, face i from rung i
    int shortcutFaceBase;     // first face of the shortcut, or -1
    int shortcutFaces;
    int surfaces, walls, doors, loops;
};

// Door records a track's animation reads (one per door group).
int Gen_DoorCount(int trackId);

std::vector<uint8_t> Gen_BuildTrackTerrain(const GenCourse& c, GenTerrainInfo* info);
