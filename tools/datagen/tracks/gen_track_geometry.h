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

// FACTORY's lifts carry the emeralds: lift 0 is object 781 (ring door 0), lift 1 object 777
// (ring door 1). The rung each stands on, chosen where the road runs on under the lift's
// sideways drift; -1 on other tracks.
int Gen_LiftRung(const GenCourse& c, int lift);
// Rung where ring door 0 or 1 stands across the course on RUIN and FACTORY as a line a racer
// with enough rings opens by passing it (door 0 only where no shortcut carries it); -1 else.
int Gen_RingDoorRung(const GenCourse& c, int door);
// Half width of a lift's platform (units).
#define GEN_LIFT_RADIUS 200.0

// Spline sampling: every `step` rungs starting at rung 1; count points.
void Gen_SplineLayout(const GenCourse& c, int* step, int* count);

// Cross-sections of a loop's ribbon: cell k spans rows[k] -> rows[k + 1]; the first cell is
// the entry face, the last the exit face (shared by the geometry and terrain writers).
void Gen_LoopCells(const GenCourse& c, const GenLoop& l, std::vector<GenRung>* rows);

// Builds the geometry file of a track from its course.
std::vector<uint8_t> Gen_BuildTrackGeometry(const GenCourse& c);
// Title scene and menu scene (origin = pivot = 0 for every model).
std::vector<uint8_t> Gen_BuildSceneGeometry(int which);
