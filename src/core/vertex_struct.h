// SrcVertex: the record of the shared vertex store (character models first, then the track).
#pragma once

#include <cstdint>

struct SrcVertex {
    int32_t screenX, screenY;          // projected position, written per frame
    int32_t colorR, colorG, colorB;    // 13-bit fixed point
    int32_t posX, posY, posZ;          // model or world position
    int32_t spare0, spare1;
    int32_t camX, camY, depth;         // camera space, written per frame
    int32_t normalX, normalY, normalZ; // model normals
};

static_assert(sizeof(SrcVertex) == 64, "SrcVertex is sixteen 32-bit words");

#define VERTEX_STORE_SIZE 32768
