// Cameras: per-viewport camera state, the chase and flyover cameras, the render camera.
#pragma once

#include <cstdint>

#include "track_load.h"

struct Player;

// Smoothed camera of one viewport (40 bytes). The "Yaw" fields hold the elevation and
// the "Pitch" fields the heading.
struct CamStateEntry {
    int32_t posX, posY, posZ;
    int16_t smoothYaw;
    int16_t smoothPitch;
    int16_t targetYaw;
    int16_t targetPitch;
    int16_t fovDetail;
    int16_t reserved;
    int32_t camDist;
    int32_t camHeight;
    int32_t stateCounter;
    int32_t initFlag;
};

// The camera a viewport is drawn from (kept in 200-byte slots).
struct RenderCamera {
    int32_t worldX, worldY, worldZ;
    int32_t intX, intY, intZ;
    int32_t yaw, pitch;
    float camFloatX, camFloatY, camFloatZ;
    int32_t viewMtx[9];
    float viewMtxF[9];
    float yawFloat, pitchFloat;
    uint8_t reserved[76];
};

extern CamStateEntry g_camStateTable[4];
extern RenderCamera g_viewportConfigArray[4];
extern RenderCamera* g_currentRenderCam;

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
// Loads a camera into the render globals.
void SetViewportClipRect(RenderCamera* cam);
