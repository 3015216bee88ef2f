// Terrain records: the collision world of a track, decoded to host order.
#pragma once

#include <cstdint>

#define TER_IMAGE_BYTES 80492
#define TER_HEADER_BYTES 92
#define TER_GRID_CELLS 32

// File record sizes (little-endian, packed).
#define TER_VERTEX_BYTES 6
#define TER_FACE_BYTES 14
#define TER_SURFACE_BYTES 16
#define TER_MESH_BYTES 16
#define TER_POINT_BYTES 6
#define TER_LOOP_BYTES 22
#define TER_LOOPCELL_BYTES 34
#define TER_DOOR_BYTES 12

// Header offsets (bytes) of the terrain file.
#define TERH_VERTICES 0
#define TERH_FACES 4
#define TERH_SURFACES 8
#define TERH_MESHES 12
#define TERH_POINTS 16
#define TERH_LOOPS 20
#define TERH_LOOPCELLS 24
#define TERH_GRIDINDEX 28
#define TERH_GRIDLISTS 32
#define TERH_DOORS 36
#define TERH_LOOPCOUNT 60
#define TERH_DOORCOUNT 72
#define TERH_ORIGINX 76
#define TERH_ORIGINZ 80
#define TERH_CELLW 84
#define TERH_CELLH 88

// Grid list entries.
#define TERGRID_LAST 0x8000
#define TERGRID_WALL 0x4000
#define TERGRID_INDEX 0x0FFF
#define TERGRID_EMPTY 0xFFFF

struct TerVertex {
    int16_t x, y, z;   // track units, y = -height
};

struct TerFace {
    uint16_t vtxIdx[4];                  // byte offsets into the vertex table (multiples of 6)
    int16_t normalX, normalY, normalZ;   // 4096 = unit, up is -Y
};

// Launch codes of TerSurface::misc.
#define TERLAUNCH_POWER 0x0FFF
#define TERLAUNCH_NORMAL 0x8000
#define TERLAUNCH_UP 0x4000

struct TerSurface {
    int16_t faceBase, faceCount;
    int16_t centerX, centerZ;
    int32_t radiusSq;
    int16_t misc;
    int16_t layer;
};

struct TerCollisionMesh {
    int16_t vtxBase;
    uint8_t vtxCount, bounceMag, softFlag, heightGate;
    int16_t mask;
    int16_t centerX, centerZ;
    int32_t radiusSq;
};

struct TerWallPoint {
    int16_t x, y, z;   // y = -(height of the wall's top)
};

struct TerLoopEntry {
    int16_t vtxBase, cellCount, rangeStart1, rangeStart2;
    int16_t normX, normY, normZ;
    int16_t heightRef, speedRef, rangeSize, surfAngle;
};

struct TerLoopCell {
    int16_t corner[4][3];
    int16_t normal[3];
    int16_t unused;
    int16_t roll;
};

struct TerItemState {
    int16_t meshIdx0, meshIdx1;
    int16_t storedMask0, storedMask1;
    int16_t activeFlag;
    int16_t ringCost;
};
