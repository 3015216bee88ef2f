// Working vertex of the near-plane clipper (ten 32-bit fields).
#pragma once

struct NearClipVert {
    int screenX, screenY;
    int depth;
    int camX, camY;
    int colorR, colorG, colorB;   // 13-bit fixed point
    float u, v;                   // normalised
};

static_assert(sizeof(NearClipVert) == 40, "NearClipVert is ten 32-bit fields");
