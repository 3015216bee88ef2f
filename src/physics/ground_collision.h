// Ground collision and terrain queries: which terrain surface lies under a point and how
// high, standing, landing, ledges and layers, loops, walls, ring doors and the water test.
// Positions are 1/4096 track units with Y down; the terrain tables hold track units.
#pragma once

#include <cstdint>

struct Player;
struct TerLoopEntry;

// Best hit of the last QueryTerrainHeight (-1 when nothing was hit).
extern int g_qtSurfIdx;
extern int g_qtEdgeIdx;

// The grid cell (0..1023) of a fixed-point position, or -1 outside the 32 x 32 grid; the
// origin and cell size come from the terrain file, so the sum is taken in 64 bits.
int TerrainGridCell(int32_t worldX, int32_t worldZ);
// Grid list of the cell holding the fixed-point position: index of its first entry in
// g_terGridData, or -1 when the position lies outside the 32 x 32 grid or the run is empty.
int TerrainCellList(int32_t worldX, int32_t worldZ);

// 1 when (playerX, playerZ) lies inside surface surfIdx; remembers the face hit.
int PointInPolygon(int32_t playerX, int32_t playerZ, int surfIdx);
// Face, surface and layer of the last PointInPolygon hit.
int LastHitEdgeIdx();
int LastHitSurfaceIdx();
int LastHitSurfaceLayer();

// Ground height (fixed point) at the point on face edgeIdx of the surface.
int32_t InterpolateGroundHeight(int32_t playerX, int32_t playerZ, int surfIdx, int edgeIdx);

// Height of the highest surface lower than minY; 0 with nothing there or outside the grid.
int32_t QueryTerrainHeight(int32_t worldX, int32_t worldZ, int32_t minY);
// Height of the highest surface whose layer is at most heightThreshold, 0 if none.
int32_t SampleTerrainGrid(int32_t worldX, int32_t worldZ, int heightThreshold);

// Ground state of a racer after its move.
void GroundCollision(Player* player);
// Ground state of a racer whose pose came from the network.
void DeriveGroundState(Player* player);

// Loops: 1 when the racer standing on surfaceIdx at heightThreshold was put onto a loop.
int LoopSurfaceCheck(Player* player, int surfaceIdx, int32_t heightThreshold);
// World position of a racer from its loop-local coordinates (row clamped to the loop).
void LoopGridInterpolate(Player* player, const TerLoopEntry* loop);
// Signed distance (track units) of point 1 from the line through points 2 and 3.
int ComputeDirectionalDistance(int x1, int z1, int x2, int z2, int x3, int z3);
// Loop-local position from the row and the fractions (0..4096) along and across the cell.
void ComputeScaledOffset(Player* player, const TerLoopEntry* loop, int row, int alongFrac, int acrossFrac);

// 1 over land, 0 over water (x, z in track units).
int IsOnTrackSurface(float x, float z);

// Movement step helpers: opens ring doors the racer can pay for; sweeps the racer's move
// against the walls of its cell (bounce, breakable walls, height-gated walls).
void CheckRingDoors(Player* player);
void SweepPlayerWalls(Player* player);
// Opens ring door nodeIndex: its meshes take their stored masks.
void SwapLinkedListNodes(int nodeIndex);

// Ground normal of face edgeIdx of surface surfIdx, or straight up when there is none.
void TerrainFaceNormal(int surfIdx, int edgeIdx, int* nx, int* ny, int* nz);
