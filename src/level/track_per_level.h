// Track world: the per-track level loading (texture pages, panorama, playfield map, track
// data, scenery modes) and the per-tick world update.
#pragma once

#include <cstdint>

// Race frame: the current track's per-tick world update.
void UpdateTrackWorld();

// Track event timers (four words), cleared per level.
extern int32_t g_trackEventTimer[4];

// Per-track initialisers: pages, panorama, tiles, map, bounds and the track data.
void InitIsland();
void InitCity();
void InitRuin();
void InitFactory();
void InitEmerald();

// Panorama of tracks 1-4 for the weather and time of day.
void LoadParallaxIsland();
void LoadParallaxCity();
void LoadParallaxRuin();
void LoadParallaxFactory();
// Nine paths in trios (rain, snow, clear) for day, night, and sunrise/sunset.
const char* PickParallaxPath(const char* dayRain, const char* daySnow, const char* dayClear,
                             const char* nightRain, const char* nightSnow, const char* nightClear,
                             const char* duskRain, const char* duskSnow, const char* duskClear);

// Geometry file name for LoadTrack3 (the title scene for track 0).
void LoadTrackGeometry();
// Geometry, terrain, AI route and the weather-tinted lighting.
void LoadTrackData();
// Scenery becomes animated (listed objects) or baked into world space; once per load.
void InitTrackObjectModes();
// Texture pages of the character models and of the balloon model for the current pages.
void RemapCharacterTpages();
void RemapBalloonTpages();
// Ambient particles cleared, then the track's own.
void InitOtherParticles();

// Page file of track trackId (1-5), page n, in the current weather ("./DIR/NAME.RAW"), or
// null when the track has no such page. Written into out (size bytes).
const char* TrackPagePath(int trackId, int page, int snow, char* out, int size);
// Number of pages of track trackId (0 for an unknown track).
int TrackPageCount(int trackId);
// Whether object index i of the current track is in its animated-scenery list.
int IsAnimatedSceneryIndex(int trackId, int i);
