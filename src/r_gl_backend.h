// Immediate-mode render backend over OpenGL.
#pragma once

// Starts a frame: 4:3 letterbox viewport, clears, per-frame vertex depths reset.
void BeginFrame();
// Ends the frame's drawing.
void EndFrame();
// Presents the frame (buffer swap).
void FlipD3D();
