// Viewports and the composition of the race frame.
#pragma once

#define VIEWPORT_RECORD_INTS 21
#define VIEWPORT_RECORDS 6
// Edge flags of the current viewport: the sides that are inner split edges.
#define SCISSOR_TOP 1
#define SCISSOR_BOTTOM 2
#define SCISSOR_LEFT 4
#define SCISSOR_RIGHT 8

// Records 0-3: the viewports; 4 and 5: the whole display rectangle.
extern int g_viewportArray[VIEWPORT_RECORDS][VIEWPORT_RECORD_INTS];

// Current-viewport globals every renderer reads (loaded by SetViewportFromConfig).
extern int g_clipLeft, g_clipTop, g_clipRight, g_clipBottom;
extern int g_clipLeftDouble;
extern int g_screenCenterX, g_screenCenterY;
extern int g_projScaleX, g_projScaleXCurrent, g_projScaleY;
extern int g_screenWidthFull, g_screenHeightFull;
extern int g_vpClipLeft10, g_vpClipRight10, g_vpClipLeft16, g_vpClipRight16;
extern int g_vpRowRemainder, g_vpRowRemainderDouble;
extern int g_scissorEdge, g_cpuClipEdge;

// Display rectangle (shrunk by the display size setting) and the split layout.
extern int g_dispHalfWidth, g_dispHalfHeight;
extern int g_dispCenterX, g_dispCenterY;
extern int g_dispClipLeft, g_dispClipTop, g_dispClipRight, g_dispClipBottom;
extern int g_dispProjScaleX, g_dispProjScaleY;
extern int g_viewportIndex;   // two-human split: 1 left/right, 0 top/bottom
extern int g_viewportWidth, g_viewportHeight;

// Renderer counters reset by the race loop every frame.
extern int g_processedObjectCount;

// Screen record 0 from the display size.
void SetScreenDimensions();
// The display rectangle from the display size setting.
void ComputeViewportBounds();
// The viewport records for the current number of humans.
void SetupViewportConfig();
// Viewport layout for the current number of human players (all three steps).
void ApplyViewportGeometry();
// Loads a viewport record into the current-viewport globals.
void SetViewportFromConfig(int* config);
// Race objects are drawn while set (race set-up sets it).
extern int g_objectRenderEnable;
// Race frame: draws every viewport and the HUD (the loop flips afterwards).
void RenderHUD();
// Black bars between split viewports.
void DrawSplitBorder();

// Draws the race frame of the current state with `viewports` viewports (1-4) into the GL
// context (a hidden 640 x 480 window is opened through the platform layer when none exists)
// and writes it to `path` as a PNG. Returns 1 on success, 0 on failure (reason logged).
int RenderRaceFramePNG(const char* path, int viewports);

// Lighting inputs of the track and character renderers, set by the weather: the lightning
// tint (13-bit fixed point per channel) and the light direction of the character lighting.
extern int g_colorTintEnable;
extern int g_colorTintR, g_colorTintG, g_colorTintB;
extern int g_lightingPhaseGlobal;
// Demo frames that skip the logo.
extern int g_skipThisFrame;
// Render state of the frame loop.
extern int g_polyCount;
extern int g_renderEnabled;
extern int g_renderPass;
extern int g_visibleObjectCount;
// Drawn over the race frame before the fade (the pause menu); set by the race frame loop.
extern void (*g_raceOverlayHook)();
