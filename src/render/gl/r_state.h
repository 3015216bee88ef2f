// The render-state record: what the next draw wants, compared field by field with what
// OpenGL was last told, so that only changes are sent.
#pragma once

#include <cstdint>

#include "render/gl/r_types.h"

struct R_StateSnapshot {
    int32_t textureId;      // page 0-51, or -1 for untextured
    int32_t blendMode;      // R_BlendMode
    int32_t depthTest;
    int32_t depthFunc;      // R_DepthFunc
    int32_t depthWrite;
    int32_t texEnv;         // R_TexEnvMode
    int32_t filter;         // R_FilterMode
    int32_t cullMode;       // R_CullMode, recorded only
    int32_t alphaTest;
    float alphaRef;         // pass when alpha > alphaRef
    int32_t scissorEnabled;
    int32_t scissorX, scissorY, scissorW, scissorH;  // drawable pixels, origin bottom-left
};

static_assert(sizeof(R_StateSnapshot) == 15 * 4, "R_StateSnapshot is fifteen 32-bit fields");

#define R_STATE_STACK_DEPTH 4

// Setters: each writes only the desired state; OpenGL sees it at the next flush.
void R_SetTexture(int tpageIndex);
void R_SetBlendMode(R_BlendMode mode);
void R_SetDepthTest(int enable);
void R_SetDepthFunc(R_DepthFunc func);
void R_SetDepthWrite(int enable);
void R_SetTexEnv(R_TexEnvMode mode);
void R_SetFilter(R_FilterMode mode);
void R_SetCullMode(R_CullMode mode);
void R_SetAlphaTest(int enable);
void R_SetAlphaRef(float ref);
void R_SetScissor(int x, int y, int w, int h);
void R_DisableScissor();

// A stack of four saved desired states; a push on a full stack and a pop on an empty
// one are ignored.
void R_PushState();
void R_PopState();
// Desired state to the defaults, current state invalidated, filter cache and stack emptied.
// Called by BeginFrame.
void R_ResetState();
// Sends the differences between desired and current state to OpenGL.
void R_FlushState();
// Copies of the records, for tests and tools.
R_StateSnapshot R_GetDesiredState();
R_StateSnapshot R_GetCurrentState();
int R_GetStackDepth();

// Counters for the benchmark: setter calls versus OpenGL state calls actually made.
struct R_StateStats {
    unsigned requested;     // setter calls
    unsigned sent;          // OpenGL state changes issued by flushes
    unsigned flushes;
    unsigned fans;
    unsigned draws;         // OpenGL draw calls: one per batch of fans
};
void R_GetStateStats(R_StateStats* out);
void R_ResetStateStats();
