// Track geometry file writer ("…BIN"), the scene files, and the per-track object layout.
#pragma once

#include <cstdint>
#include <vector>

#include "tracks/gen_track_course.h"

// Index of the first scenery piece and the total object count a track's set-up expects.
int Gen_FirstSceneryIndex(int trackId);
int Gen_TotalObjectCount(int trackId);

// Rung of the course where the warp gate stands (its path runs on from there).
int Gen_GateRung(const GenCourse& c);

// Spline sampling: every `step` rungs starting at rung 1; count points.
void Gen_SplineLayout(const GenCourse& c, int* step, int* count);

// Cross-sections of a loop's ribbon: cell k spans rows[k] -> rows[k + 1]; the first cell is
// the entry face, the last the exit face (shared by the geometry and terrain writers).
void Gen_LoopCells(const GenCourse& c, const GenLoop& l, std::vector<GenRung>* rows);

// Builds the geometry file of a track from its course.
std::vector<uint8_t> Gen_BuildTrackGeometry(const GenCourse& c);
// Title scene and menu scene (origin = pivot = 0 for every model).
std::vector<uint8_t> Gen_BuildSceneGeometry(int which);
