// Track data files and the in-memory track model: geometry, terrain, AI route, playfield map
// and panorama. Every loader reads untrusted bytes: counts are capped by their stores, offsets
// and indices are checked, and a file that does not fit is refused or cut as documented below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "track/ter_types.h"
#include "track/track_types.h"
#include "core/vertex_struct.h"

#define OBJECT_STORAGE_WORDS 69632
#define POLYGON_STORAGE_BYTES 786432
#define RING_SPAWN_STORAGE_WORDS 16384
#define SPLINE_WAYPOINT_STORAGE_WORDS 12288
#define POSITION_LIST_WORDS 32768
#define GATE_PATH_MAX_STEPS 4096

// The track storage areas, zeroed and reused by every level load, and the bases pointing at them.
extern TrackObject g_objectStructStorage[MAX_TRACK_OBJECTS];
extern int32_t g_ringSpawnStorage[RING_SPAWN_STORAGE_WORDS];
extern int32_t g_splineWaypointStorage[SPLINE_WAYPOINT_STORAGE_WORDS];

extern TrackObject* g_objectStructArray;
extern int32_t* g_ringSpawnArray;
extern int32_t* g_splineWaypoints;

// Geometry counts after LoadTrack3.
extern int g_objectCount;
extern int g_sceneryCount;
extern int g_totalObjects;
extern int g_ringCount;          // ring records counted (stored: at most MAX_RING_POSITIONS)
extern int g_ringStoredCount;
extern int g_doubleSidedCount;
extern int g_trackVertexCount;   // track vertices, from g_modelVertexCount
extern int g_trackPolygonCount;  // track polygons, from g_modelPolygonCount

// The seven position lists (x, y, z int32 triples). The spline is copied into its own store
// followed by a copy of its point 0, so point W reads as the wrap to the start.
extern int32_t g_positionListBuffer[POSITION_LIST_WORDS];
extern int32_t* g_introSplineBase;
extern int g_introSplineCount;
extern int32_t* g_trackBoundaryWaypoints;
extern int g_trackBoundaryCount;
extern int g_posDataCount4;
extern int32_t* g_podiumCenter;
extern int g_podiumCount;
extern int32_t* g_waypointTablePtr;
extern int g_numWaypoints;
extern int16_t g_gatePathStorage[GATE_PATH_MAX_STEPS * 3];
extern int16_t* g_gateWaypointPtr;   // (dx, dz, angle) triples
extern int g_gateWaypointCount;
// Every list above unset: pointers null, counts 0 (the spline keeps its store).
void ClearTrackPointLists();

// Name of the geometry file LoadTrack3 reads next (set by the level set-up), or null.
extern const char* g_nextLoadFilename;

// Per-track file names, indexed by g_trackId (entry 0: none).
extern const char* const s_trackBinPaths[6];
extern const char* const s_terPaths[6];
extern const char* const s_aiPaths[6];
extern const char* const s_mapPaths[6];
#define TITLE_SCENE_PATH "./BIN/TITLES/TITLES3.BIN"
#define MENU_SCENE_PATH "./BIN/OPTION/OPTION3.BIN"

// Terrain image and the decoded tables ParseTerrainHeader builds from it.
extern uint8_t g_terrainImage[TER_IMAGE_BYTES];
extern int g_terrainImageLen;
extern TerVertex* g_terVertexTable;
extern int g_terVertexCount;
extern TerFace* g_terFaceTable;
extern int g_terFaceCount;
extern TerSurface* g_trackSurfaceData;
extern int g_terSurfaceCount;
extern TerCollisionMesh* g_terCollisionMesh;
extern int g_terCollisionMeshCount;
extern int g_terCollisionMeshSize;   // bytes of the mesh table
extern TerWallPoint* g_terEdgeList;
extern int g_terEdgeCount;
extern TerLoopEntry* g_terLoopTable;
extern int g_terLoopCount;
extern TerLoopCell* g_terLoopCells;
extern int g_terLoopCellCount;
extern uint16_t* g_terGridIndex;     // 32 x 32 offsets (uint16 units) into g_terGridData
extern uint16_t* g_terGridData;      // runs, each ending with TERGRID_LAST or a lone TERGRID_EMPTY
extern int g_terGridDataCount;
extern TerItemState* g_itemStateTable;
extern int g_terCollectibleCount;
extern int g_aiGridOriginX, g_aiGridOriginZ;
extern int g_aiGridCellWidth, g_aiGridCellHeight;

// AI image and the playfield map.
extern AiImage g_aiImage;
extern uint8_t g_tileMap[65536];

// Start-up: zero the storage areas (all but the polygons) and point the bases at them.
void InitTrackStorage();

// Level set-up: reads g_nextLoadFilename into the stores. Resets the object, scenery, ring
// and list globals first; nothing more when no name is set or the file cannot be opened or
// is longer than 64 MB (one log line then, and for a file that is cut short or refused).
void LoadTrack3();
// The same on bytes already in memory (tests, fuzzing); name is the file named in the log.
void LoadTrack3FromMemory(const uint8_t* data, size_t len, const char* name = nullptr);

// Level set-up: reads the terrain file of g_trackId into the image (a file larger than the
// image is refused and the previous terrain kept). ParseTerrainHeader decodes it.
void LoadTerrain();
int LoadTerrainFile(const char* path);   // 1 when read
// Decodes the terrain image into the tables above; every range is clamped to the image,
// every index checked, and the grid rebuilt so every run ends and names existing records.
void ParseTerrainHeader();

// Level set-up: reads the AI file of g_trackId into the image (host order, ranges clamped).
void LoadAI();
int LoadAIFile(const char* path, int trackId);   // 1 when read
// The same on bytes in memory; a short, long or out-of-range file gets one log line naming
// name (none when name is null).
void LoadAIFromMemory(const uint8_t* data, size_t len, int trackId, const char* name = nullptr);
AiImage* GetAIDataBuffer();

// Level set-up: exactly 65,536 bytes into g_tileMap; a missing or short file leaves it as it was.
int LoadResource64K(const char* filename);

// Panorama: 1664 x 128 RGB converted for a 512 x 512 page. Called by the panorama loaders.
#define PARALLAX_WIDTH 1664
#define PARALLAX_HEIGHT 128
#define PARALLAX_FILE_BYTES (PARALLAX_WIDTH * PARALLAX_HEIGHT * 3)
#define RAINBOW_FILE_BYTES 196608
#define PARALLAX_PAGE_SIZE 512
void S3D_LoadAndScaleParallax(const char* filename, int destWidth, int destHeight);
// Builds the two page images from the panorama (and the rainbow when rainbow is non-null,
// with the track's angle); page565 is 512 x 512 pixels, pageRGBA 512 x 512 x 4 bytes (r, g, b, 255).
int DecodeParallax(const uint8_t* rgb, size_t len, const uint8_t* rainbow, size_t rainbowLen, int angle,
                   uint16_t* page565, uint8_t* pageRGBA);
// Rainbow angle of a track (0 when the track has none).
int ParallaxRainbowAngle(int trackId);

// Tables of the AI image, NULL while no AI data is loaded.
#define AI_WAYPOINT_COUNT 1024
#define AI_SEGMENT_COUNT 64
#define AI_SURFACE_HINT_BYTES 3584
#define AI_GROUND_HINT_BYTES 1024
#define AI_RAMP_TABLE_BYTES 800
extern AiWaypoint* g_waypointDataBase;
extern AiSegment* g_segmentOffsetTable;
extern uint8_t* g_aiGridSurface;
extern uint8_t* g_aiGridGround;
extern uint8_t* g_charRampSpeedTable;
// Waypoint count of segment s of the route, with its first absolute index; 0 when the
// segment is missing or its range lies outside the 1024 waypoints.
int AiSegmentWaypoints(int s, int* first);

// Playfield grid and water test bounds of the level (A scale, B x min, C z max, D x max, E z min).
extern float g_worldBoundsA, g_worldBoundsB, g_worldBoundsC, g_worldBoundsD, g_worldBoundsE;
