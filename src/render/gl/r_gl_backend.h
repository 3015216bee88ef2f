// Immediate-mode render backend over OpenGL: state flush, triangle fans, frame set-up.
#pragma once

#include <cstdint>

#include "render/gl/r_state.h"
#include "render/gl/r_types.h"

// Size and offset, in drawable pixels, of the 4:3 viewport chosen by BeginFrame.
extern int g_glBackingWidth;
extern int g_glBackingHeight;
extern int g_glViewportOffsetX;
extern int g_glViewportOffsetY;
// Far clip distance of the track as a float (set by the level set-up); renderers use 88064
// when it is not positive.
extern float g_farClipFloat;

// Starts a picture: vertex depths zeroed, texture objects created, 4:3 letterbox viewport,
// screen-space matrices, state reset. Every screen frame and the race frame call it.
void BeginFrame();
// Ends the frame's drawing: draws what is gathered (the swap submits the frame).
void EndFrame();
void R_EndFrame();
// Presents the frame (buffer swap); a requested screenshot is taken just before.
void FlipD3D();
void R_Flip();
// 1: each frame is waited for right after its swap (the race loop); 0: the next frame is built
// while the last one is still being drawn (the default).
void R_SetWaitAfterSwap(int on);
// Clears the 4:3 viewport's colour to opaque black.
void D3DAppClearBackBuffer();
// Clears the depth buffer only (before the 3D logo over a demo).
void R_ClearDepth();
// Clears colour and depth of the whole drawable (nothing without a GL context).
void R_ClearScreen();
// R_ClearScreen, then the texture pages' state pass.
void R_ClearAndReset();

// One triangle fan; two vertices or fewer draw nothing and send no state. Consecutive fans
// under one render state are gathered and drawn together by R_FlushDraws.
void R_DrawTriFan(const RenderVertex* v, int count);
// Draws the gathered fans now. The backend calls it before every OpenGL state change, clear,
// upload, read-back and swap; code that calls OpenGL itself (tests, tools) calls it first.
void R_FlushDraws();
void R_DrawTri(const RenderVertex* v);
void R_DrawQuad(const RenderVertex* v);
// Screen-aligned quad with the current texture; z is the view depth (<= 0: no perspective).
void R_DrawQuad2D(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                  float z, uint32_t color);
// The same quad untextured; the selected texture is kept for the next draw.
void R_DrawQuad2DSolid(float x0, float y0, float x1, float y1, float z, uint32_t color);

// The 4:3 rectangle of a drawable w x h (used by BeginFrame; exposed for the tests).
void R_ComputeLetterbox(int w, int h, int* outW, int* outH, int* outX, int* outY);
