// The render vertex and the render-state enumerations shared by every renderer.
#pragma once

#include <cstdint>

// A screen-space, pre-lit vertex: the unit of every draw call (32 bytes).
struct RenderVertex {
    float sx, sy;       // virtual-screen pixels, origin top-left, y grows downwards
    float sz;           // normalised depth: 0 nearest, 1 at the far clip distance
    float rhw;          // 1 / view depth; 0 or negative draws without perspective (w = 1)
    uint32_t color;     // 0xAARRGGBB
    uint32_t specular;  // always 0, never read
    float u, v;         // normalised to the texture page
};

static_assert(sizeof(RenderVertex) == 32, "RenderVertex is 32 bytes");

enum R_BlendMode { R_BLEND_NONE = 0, R_BLEND_ALPHA = 1, R_BLEND_ADDITIVE = 2 };
enum R_DepthFunc { R_DEPTH_LEQUAL = 0, R_DEPTH_LESS = 1, R_DEPTH_ALWAYS = 2 };
enum R_TexEnvMode { R_TEXENV_MODULATE = 0, R_TEXENV_ADD_SIGNED = 1 };
enum R_FilterMode { R_FILTER_NEAREST = 0, R_FILTER_LINEAR = 1 };
enum R_CullMode { R_CULL_NONE = 0, R_CULL_BACK = 1, R_CULL_FRONT = 2 };

#define R_TPAGE_COUNT 52
