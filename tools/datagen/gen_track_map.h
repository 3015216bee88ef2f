// Playfield map writer ("….MAP") and the tile numbers the tile sheets must paint.
#pragma once

#include <cstdint>
#include <vector>

#include "gen_track_course.h"

// Tiles the generated maps use (drawn on every track). The tile sheet writer paints
// GEN_TILE_WATER as pure water (0, 255, 0); the others are land.
#define GEN_TILE_LAND 10
#define GEN_TILE_VERGE 11
#define GEN_TILE_WATER 20
// Tiles the Island set-up writes into the map after loading (kept in the file unchanged).
#define GEN_TILE_ISLAND_A 3
#define GEN_TILE_ISLAND_B 5
#define GEN_TILE_ISLAND_HOLE 52
#define GEN_TILE_ISLAND_SNOW 85

// World (x, z) of the centre of map cell (row, col) under the track's world bounds.
void Gen_MapCellCentre(const GenCourse& c, int row, int col, double* x, double* z);

std::vector<uint8_t> Gen_BuildTrackMap(const GenCourse& c);
