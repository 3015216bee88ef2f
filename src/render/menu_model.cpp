// One model of a loaded scene drawn on its own, in vertex colours, for the menus.
#include "render/menu_model.h"

#include <cstdint>

#include "core/util.h"
#include "anim/model_load.h"
#include "core/vertex_struct.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/r_state.h"
#include "track/track_load.h"

// The channel is shifted down 5 bits and clamped to 0-255. For example, 4096 becomes 128 and a
// negative value becomes 0.
static int Channel8(int c13) {
    int c = c13 >> 5;
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

void RenderMenuModel(int objIndex, int cx, int cy, int scale, int yaw, int pitch) {
    // Returns quietly for an index outside both the loaded count and the array, or when no objects
    // are loaded.
    if (objIndex < 0 || objIndex >= g_totalObjects || objIndex >= MAX_TRACK_OBJECTS || !g_objectStructArray)
        return;
    const TrackObject* o = &g_objectStructArray[objIndex];
    if (o->polygonCount <= 0 || o->firstPolygon < 0)
        return;
    // Yaw is applied about the vertical axis first, then pitch about the horizontal, each product
    // shifted down 14 bits.
    int64_t sy = SinA(yaw), cyw = CosA(yaw), sp = SinA(pitch), cp = CosA(pitch);
    R_SetTexture(-1);
    R_SetTexEnv(R_TEXENV_MODULATE);
    const int viewDepth = 2000;
    for (int k = 0; k < o->polygonCount; k++) {
        TrackPolygon p;
        // A polygon that cannot be read ends the whole model, not just that face.
        if (!ReadStorePolygon(o->firstPolygon + k, &p))
            return;
        // Flag bit 0 marks a quad. The fan draw takes 3 or 4 corners.
        int n = (p.flags & 1) ? 4 : 3;
        RenderVertex rv[4];
        int ok = 1;
        for (int i = 0; i < n; i++) {
            int vi = p.vertex[i];
            if (vi >= VERTEX_STORE_SIZE) {
                ok = 0;
                break;
            }
            const SrcVertex* v = &g_vertexArrayBase[vi];
            // The model is lowered by 100 units before rotating, so turning pivots about a point
            // 100 units up.
            int64_t x = v->posX, y = v->posY - 100, z = v->posZ;
            int64_t x1 = (x * cyw + z * sy) >> 14, z1 = (z * cyw - x * sy) >> 14;
            int64_t y2 = (y * cp - z1 * sp) >> 14, z2 = (z1 * cp + y * sp) >> 14;
            // The model is pushed 2000 units in front of the eye.
            int64_t depth = z2 + viewDepth;
            // Any corner nearer than 100 drops the whole polygon, keeping the divides below well
            // away from zero.
            if (depth < 100) {
                ok = 0;
                break;
            }
            // Darker towards the back so the shape reads without textures.
            int shade = static_cast<int>(192 + (viewDepth - depth) * 64 / 600);
            shade = shade < 96 ? 96 : (shade > 255 ? 255 : shade);
            int r = Channel8(v->colorR) * shade / 255, g = Channel8(v->colorG) * shade / 255,
                b = Channel8(v->colorB) * shade / 255;
            // At depth 2000 and scale 1000, one rotated unit is one screen unit. Screen y grows
            // downward, hence the minus.
            rv[i].sx = static_cast<float>(cx + x1 * scale * viewDepth / 1000 / depth);
            rv[i].sy = static_cast<float>(cy - y2 * scale * viewDepth / 1000 / depth);
            // Depth is normalised by a fixed 200000 range for the depth buffer.
            rv[i].sz = static_cast<float>(depth) / 200000.0f;
            rv[i].rhw = 1.0f / static_cast<float>(depth);
            rv[i].color = 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
                          static_cast<uint32_t>(b);
            rv[i].specular = 0;
            rv[i].u = rv[i].v = 0.0f;
        }
        if (ok)
            R_DrawTriFan(rv, n);
    }
}
