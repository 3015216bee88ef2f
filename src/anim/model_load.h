// Character models and lighting tables: the ten racers' limbs in the shared vertex and
// polygon stores (ahead of the track), their metadata and their lighting phases.
#pragma once

#include "core/vertex_struct.h"

#include <cstddef>
#include <cstdint>


#define CHAR_MODEL_COUNT 10
// The models may take at most this much of the shared stores, so the track always keeps
// the rest (32,768 vertices and 16,384 polygons in all).
#define MODEL_VERTEX_CAP 8192
#define MODEL_POLYGON_CAP 4096
#define MODEL_LIMB_CAP 256
// Limb table words: first vertex, vertex count, first polygon, polygon count,
// triangle count, drawn-this-frame flag (the renderer's).
#define LIMB_META_WORDS 6
// Bytes of one record in the model file.
#define MODEL_VERTEX_BYTES 16
#define MODEL_TRI_BYTES 16
#define MODEL_QUAD_BYTES 20
// Lighting: 32 facing blocks of (r, g, b) per vertex.
#define LIGHT_BLOCKS 32
#define LIGHT_INTS_PER_VERTEX (LIGHT_BLOCKS * 3)
#define LIGHTING_RAMP_ENTRIES 188

struct ModelMeta {
    int32_t vertexStart, vertexCount;  // range in the shared vertex store
    int32_t polyStart, polyCount;      // range in the shared polygon store (loaded count)
    int32_t limbStart, limbCount;      // range in g_limbMetaTable
    int32_t animFrameBase, animFrameCount;  // records in g_animFrameData
    int32_t boundRadius;   // culling sphere radius in units around the point 35 above the feet
    int32_t lightGroup;    // ground shadow half size in units
    int32_t charHeight;
    int32_t modelYOffset;
};

// Data set paths of one character: "./BIN/OBJECTS/" dir "/" file.
struct CharFileNames {
    const char* dir;
    const char* model;
    const char* lighting;
    const char* animPrefix;   // animation file k (1-based) is prefix "AN" k ".BIN"
    int animFileCount;
};

extern ModelMeta g_modelMeta[CHAR_MODEL_COUNT];
extern int32_t g_limbMetaTable[MODEL_LIMB_CAP][LIMB_META_WORDS];
extern int g_limbCount;
// Texture page byte of each polygon from the model files (a flag: non-zero = PLAYER01).
extern uint8_t g_polyTypeTable[POLYGON_STORE_SIZE];
// Lighting phases, index vertexStart * 96 + block * 3V + vertex * 3 + channel. Each value is a
// 13-bit fixed-point colour kept in 16 bits (LightingValue reads it, SetLightingValue writes it):
// a file's c * 8192 + 4096 and the tints only ever make multiples of 4096, or one below them
// once the clamp at 0x1FFFFF has been met, so the code is the multiple times two plus that one.
extern uint16_t g_charLightingTable[MODEL_VERTEX_CAP * LIGHT_INTS_PER_VERTEX];
int32_t LightingValue(size_t index);
// Values of another form are kept to the nearest multiple of 4096.
void SetLightingValue(size_t index, int32_t value);
// Where the track continues in the shared stores.
extern int g_modelVertexCount;
extern int g_modelPolygonCount;
// Menu lighting ramps built by FillVertexColorsByDepth.
extern int32_t g_lightingRamp13bit[LIGHTING_RAMP_ENTRIES][3];
extern int32_t g_lightingRamp8bit[LIGHTING_RAMP_ENTRIES][3];
// Glow level last applied per glowing character (v base of its glow polygons).
extern int g_glowPrevChar5, g_glowPrevChar7, g_glowPrevChar8;

// Fixed per-character constants (written into g_modelMeta after loading).
extern const int g_charBoundRadius[CHAR_MODEL_COUNT];
extern const int g_charLightGroup[CHAR_MODEL_COUNT];
extern const int g_charHeightTable[CHAR_MODEL_COUNT];

// File names of character charId (0-9), or null.
const CharFileNames* GetCharFileNames(int charId);
// Builds "./BIN/OBJECTS/<dir>/<file>" into out (size bytes).
void CharFilePath(char* out, int size, int charId, const char* file);

// Start-up: loads the ten models, applies the fix-ups and loads the lighting tables.
void LoadCharacterModels();
// Reads one model file into the stores as character charId; returns limbs loaded.
// Used by LoadCharacterModels (the counters continue from the previous model).
int LoadModelData(const char* filename, int charId);
// Decodes a model image (data, len) the same way; a limb cut short or too big for the stores
// ends the model, and the one log line about it names name (null: the model in memory).
int LoadModelImage(const uint8_t* data, size_t len, int charId, const char* name = nullptr);
// The one log line about a character file whose loader found problem (nothing when it is
// ""); a null name stands for the kind of file of charId in memory.
void LogCharacterFileProblem(const char* name, const char* kind, int charId, const char* problem);
// Resets the model counters (vertices, polygons, limbs) before loading.
void ResetModelCounters();
// Applies the per-character constants and polygon fix-ups after all ten models.
void ApplyModelFixups();

// Per level (LoadTrackData) and at start-up: reloads every character's lighting table.
void LoadCharacterGouraudTables();
// Reads a ".GRD" file into the lighting table at vertexStart; 1 on success.
int LoadLightingTable(const char* filename, int vertexStart, int vertexCount);
// Weather tint of the character lighting and of every loaded vertex (after the reload).
void TintCharacterGouraudTables(int r, int g, int b);
void TintTrackGourauds(int r, int g, int b);
// Front-end lighting: copies facing block 31 - (yaw >> 7) into the model's vertex colours.
void UpdateVertexLightingYaw(int charId, int angleYaw);
// Copies lighting block `block` (0-31) of a character into its vertex colours.
void CopyLightingBlock(int charId, int block);
// The two menu lighting ramps.
void FillVertexColorsByDepth(int r1, int g1, int b1, int r2, int g2, int b2);

// Polygon store access (the store is a byte area; records are copied, never cast).
// Out-of-range indices read a zeroed record and write nothing; 1 when in range.
int ReadStorePolygon(int index, TrackPolygon* out);
int WriteStorePolygon(int index, const TrackPolygon* in);
// Moves the UVs of `count` polygons from `first`: u keeps its low 19 bits on top of uBase,
// v moves by newBase - oldBase. Polygons outside the model part are left alone.
void RelocateModelVertices(int first, int count, int newBase, int oldBase, int uBase);
// Glowing parts of characters 5, 7 and 8 on the front-end screens.
void AnimateVehicleGlowChar(int charId, int frameCounter);
// First polygon (relative to polyStart) and count of a character's glowing parts; 0 if none.
int GetGlowPolygons(int charId, int* first);
// Vertex records of the first logo model (188 records of 16 ints), or null.
extern const int32_t* g_lightingDepthTable;
