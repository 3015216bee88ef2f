// Playfield ground plane: a 128 x 128 grid of tiles at height 0 drawn from the tile map.
#pragma once

#define GRID_TILES 128
#define GRID_TILE_KINDS 120

// Per track 1-4, GRID_TILE_KINDS flags: whether a tile index is drawn (0 leaves a hole through
// which the water band shows).
extern const unsigned char* const g_gridColorTable;
// Per tile index the four corner texture coordinates (u, v pairs), built at start-up.
extern float g_gridUVBuffer[GRID_TILES * 8];
// Lightning tint of the ground plane and the balloons, 8-bit per channel; the weather sets it
// when a flash starts. It shows while g_colorTintEnable is set.
extern int g_gridTintR, g_gridTintG, g_gridTintB;

// Start-up: the grid's texture coordinate table.
void BuildGridUVTable();
// Race frame: the playfield grid corners of every viewport.
void UpdatePlayfieldGridPositions();

struct RenderCamera;
// Race frame: the ground plane of a viewport between its base and upper corner records.
void RenderPlayfieldGridD3D(float* baseVerts, float* upperVerts, RenderCamera* vpConfig);
