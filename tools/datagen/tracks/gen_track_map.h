// Playfield map writer ("….MAP") and the tile numbers the tile sheets must paint.
#pragma once

#include <cstdint>
#include <vector>

#include "tracks/gen_track_course.h"

#include "raw/gen_raw.h"

// Tiles the generated maps use, from the tile sheets' catalogue: all water, and two land tiles.
#define GEN_MAP_TILE_LAND GEN_TILE_LAND
#define GEN_MAP_TILE_VERGE (GEN_TILE_LAND + 1)
#define GEN_MAP_TILE_WATER GEN_TILE_WATER
// Tiles the Island set-up writes into the map after loading (kept in the file unchanged).
#define GEN_TILE_ISLAND_A 3
#define GEN_TILE_ISLAND_B 5
#define GEN_TILE_ISLAND_HOLE 52
#define GEN_TILE_ISLAND_SNOW 85

// World (x, z) of the centre of map cell (row, col) under the track's world bounds.
void Gen_MapCellCentre(const GenCourse& c, int row, int col, double* x, double* z);

std::vector<uint8_t> Gen_BuildTrackMap(const GenCourse& c);
