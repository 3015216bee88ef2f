// Cameras: per-viewport camera state, the chase and flyover cameras, the render camera.
#include "camera.h"

// Adding or removing a field in either struct breaks the build, as the tables rely on 40-byte
// state entries and 200-byte slots.
static_assert(sizeof(CamStateEntry) == 40, "camera state entry is 40 bytes");
static_assert(sizeof(RenderCamera) == 200, "render camera slot is 200 bytes");

CamStateEntry g_camStateTable[4];
RenderCamera g_viewportConfigArray[4];
// Starts on viewport 0's slot, so it is not null before any viewport is built.
RenderCamera* g_currentRenderCam = &g_viewportConfigArray[0];

void UpdateCameraConfig(CamStateEntry*, int) {
}

void BuildCameraView(Player*, CamStateEntry*, RenderCamera*, CamStateEntry*) {
}

void BuildCameraViewForViewport(int vp) {
    if (vp < 0 || vp >= 4)
        return;
    g_currentRenderCam = &g_viewportConfigArray[vp];
}

void UpdateFlyoverCamera(Player*, CamStateEntry*, RenderCamera*, int*, int) {
}

void SetViewportClipRect(RenderCamera*) {
}

