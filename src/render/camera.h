// Cameras: per-viewport camera state, the chase and flyover cameras, the render camera and
// the render globals every 3D renderer reads.
#pragma once

#include <cstdint>

#include "core/cam_state.h"
#include "track/track_load.h"

struct Player;

// The camera a viewport is drawn from (kept in 200-byte slots).
struct RenderCamera {
    int32_t worldX, worldY, worldZ;   // eye in render space, 20.12
    int32_t intX, intY, intZ;         // the same in whole units
    int32_t yaw, pitch;               // elevation, negated heading (12-bit)
    float camFloatX, camFloatY, camFloatZ;
    int32_t viewMtx[9];               // row-major, 4096 = 1.0
    float viewMtxF[9];                // the same in floating point
    float yawFloat, pitchFloat;       // radians
    uint8_t reserved[76];
};

// A point handed between the camera functions: whole units in the form (-x, h, -z).
struct CamPoint {
    int x, h, z;
};

extern RenderCamera g_viewportConfigArray[4];
extern RenderCamera* g_currentRenderCam;

// Render globals loaded by SetViewportClipRect.
extern int g_camOrientX, g_camOrientY, g_camOrientZ;   // eye, 20.12
extern int g_camIntX, g_camIntY, g_camIntZ;            // eye, units
extern float g_camFloatX, g_camFloatY, g_camFloatZ;
extern int g_viewMtx[16];                              // entries 0-8: row-major 3 x 3

// Flyover state per viewport.
extern int g_flyoverTimer[5];
extern int g_flyoverMode[5];
extern int g_flyoverParam[5];
extern int g_flyoverNearest[5];
extern int g_flyoverWpIdx[5];

// Race frame, per human camera: the change-view button (0x40) of the racer's input word.
void UpdateCameraConfig(CamStateEntry* camState, int flags);
// Race frame: the chase camera step of one racer into a render camera.
void BuildCameraView(Player* player, CamStateEntry* cameraParams, RenderCamera* renderCam,
                     CamStateEntry* smoothedCam);
// Race frame: chase camera of viewport vp, loaded as the current render camera.
void BuildCameraViewForViewport(int vp);
// Race frame in demos: the flyover camera of viewport vpIdx.
void UpdateFlyoverCamera(Player* player, CamStateEntry* cam, RenderCamera* outStruct,
                         int* waypointTable, int vpIdx);
// Race start: places the camera behind a racer at once.
void BuildChaseCamera(Player* player, CamStateEntry* camStruct);
// A render camera with its eye at (eyeX, eyeH, eyeZ) render-space units, looking along the
// 12-bit heading (0 is +z, 1024 is +x) tilted by the 12-bit elevation (positive looks up).
// Pictures for tests and tools only: the race never calls it.
void PlaceRenderCamera(RenderCamera* rc, int eyeX, int eyeH, int eyeZ, int heading, int elevation);
// Puts the eye exactly at target and both angle pairs on the racer.
void ComputeLookAtAngles(Player* player, CamPoint target, CamStateEntry* cam);
// Walks the camera lag towards the racer's state.
void SmoothCamera(Player* player, CamStateEntry* cam);
// Terrain height (Y down, 20.12) under a point (-x, h, -z) in units; 0 outside the grid.
int SampleTerrainAtCamera(CamPoint point, int layer);
// Loads a camera into the render globals.
void SetViewportClipRect(RenderCamera* cam);
// Grand-prix smoothed camera and the camera saved across a pause.
extern int32_t g_gpSmoothedCam[10];
extern int32_t g_savedCamX, g_savedCamY, g_savedCamZ, g_savedCamYaw, g_savedCamPitch;
