// Viewports and the composition of the race frame.
#pragma once

// Screen record 0 from the display size.
void SetScreenDimensions();
// Viewport layout for the current number of human players.
void ApplyViewportGeometry();
// Race objects are drawn while set (race set-up sets it).
extern int g_objectRenderEnable;
// Race frame: draws every viewport and the HUD (the loop flips afterwards).
void RenderHUD();
