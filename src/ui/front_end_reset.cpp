// The renderer's state for a front-end screen, set before each screen that follows a race.
#include "ui/flow_screens.h"

#include "core/kelvax_globals.h"
#include "render/camera.h"
#include "render/gl/r_gl_backend.h"
#include "render/render_scene.h"
#include "render/render_track_d3d.h"
#include "render/view_matrix.h"

void ResetInputState() {
    g_mirrorMode = 0;
    BeginFrame();
    SetViewportFromConfig(g_viewportArray[0]);
    EndFrame();
    InitFarClipAndFog(11008);
    for (int i = 0; i < 9 && i < VIEWPORT_RECORD_INTS; i++)
        g_viewportArray[0][i] = 0;
    SetCameraStructPtr(&g_viewportConfigArray[0]);
    BuildViewMatrix();
    SetViewportClipRect(&g_viewportConfigArray[0]);
    g_introCountdown = -1;
    g_demoMode = DEMO_NONE;
    g_colorTintEnable = 0;
    g_renderEnabled = 1;
    g_postRaceCameraMode = 1;
}

