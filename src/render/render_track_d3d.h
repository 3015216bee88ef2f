// Track renderer: the track objects and scenery of the object array, culled, transformed,
// near-clipped and drawn as fogged, gouraud-coloured textured fans in the current viewport.
#pragma once

#include "render/nearclip.h"
#include "render/gl/r_types.h"
#include "track/track_types.h"
#include "core/vertex_struct.h"

// Objects deeper than this (units) are culled; 11008 when the track sets none.
#define TRACK_DEFAULT_OBJECT_DEPTH 11008
#define TRACK_DEFAULT_FAR 88064

// Draws the track for the current camera and viewport.
void RenderTrackD3D();
// 1 when the n projected vertices lie wholly outside one side of the current viewport.
int TrackViewportReject(SrcVertex** pv, int n);
// Clip vertex of vertex idx of a polygon.
void NearClipFillVertTrack(NearClipVert* cv, SrcVertex* v, TrackPolygon* face, int idx);
// The point between a vertex behind the near plane and one in front where depth is 1.
void NearClipLerp(const NearClipVert* behind, const NearClipVert* front, NearClipVert* out);
// Backend vertex of a clip vertex (fog alpha, colour tint).
RenderVertex TrackClipEmitVert(const NearClipVert* v, float farSafe);
// Near clipping of a triangle / quadrilateral with some vertex behind the plane: writes the
// clipped polygon to out (room for 5) and returns its vertex count (0: dropped).
int TrackClipTri(const NearClipVert* in, NearClipVert* out);
int TrackClipQuad(const NearClipVert* in, NearClipVert* out);
// Fog alpha of a depth: 255 up to 70 % of the far distance, 0 beyond 90 %.
int TrackFogAlpha(int depth, float farSafe);

// Start phases of the track colour waves (12-bit angles), advanced every race tick.
extern int g_emeraldSineOffX;
extern int g_emeraldSineOffY;
extern int g_emeraldSineOffZ;
// Far clip: depth limit and eight times it (the float form, g_farClipFloat, is the
// render backend's).
extern int g_farClipDepth;
extern int g_farClipTimes8;
// Level set-up: far clip and fog depth (also used when the input state is reset).
void InitFarClipAndFog(int farClip);
