// Track renderer: whole objects culled by a bounding sphere, vertices transformed once per
// object with the integer view matrix, polygons culled by far distance, screen winding and
// viewport overlap, near-plane crossings clipped on the CPU; the depth buffer resolves order.
#include "render/render_track_d3d.h"

#include <cstdint>

#include "render/camera.h"
#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/r_state.h"
#include "render/render_scene.h"
#include "render/gl/texture.h"
#include "track/track_load.h"
#include "core/util.h"
#include "core/collect_effect.h"
#include "physics/ground_collision.h"
#include "render/hud_full.h"
#include "render/render_character_d3d.h"
#include "render/sky_render.h"
#include "render/render_char_sprites.h"
#include "render/logo_render.h"
#include "render/fade_overlay.h"
#include "persist/save.h"
#include "render/render_grid_d3d.h"

// Camera-space values are kept well inside int so that the winding products fit in 64 bits.
#define TRACK_COORD_LIMIT (1 << 28)

// Saturates a 64-bit intermediate to ±TRACK_COORD_LIMIT before it is stored in an int vertex
// field. Every camera-space and screen value this renderer writes goes through it, so later
// differences and winding products stay in range.
static int ClampCoord(int64_t v) {
    if (v > TRACK_COORD_LIMIT)
        return TRACK_COORD_LIMIT;
    if (v < -TRACK_COORD_LIMIT)
        return -TRACK_COORD_LIMIT;
    return static_cast<int>(v);
}

// A polygon is rejected only when every vertex lies beyond the same viewport edge. For example,
// when all screenX values are below g_clipLeft, anyRight stays 0 and the result is 1. A polygon
// that straddles a corner keeps all four flags set and is drawn; the depth buffer and scissoring
// take care of the rest.
int TrackViewportReject(SrcVertex** pv, int n) {
    int anyRight = 0, anyBelow = 0, anyLeft = 0, anyAbove = 0;
    for (int i = 0; i < n; i++) {
        if (pv[i]->screenX >= g_clipLeft)
            anyRight = 1;
        if (pv[i]->screenY >= g_clipTop)
            anyBelow = 1;
        if (pv[i]->screenX <= g_clipRight)
            anyLeft = 1;
        if (pv[i]->screenY <= g_clipBottom)
            anyAbove = 1;
    }
    return !(anyRight && anyBelow && anyLeft && anyAbove);
}

// Takes the integer part of a 16.16 texture coordinate and clamps it to 0..255 so that it can
// index g_uvLUT256. For example, 0x00804000 gives 128, and any negative value gives 0.
static int TexelIndex(int32_t uv) {
    int t = uv >> 16;
    return t < 0 ? 0 : t > 255 ? 255 : t;
}

// Copies the projected vertex and looks up its u/v from corner idx of the face. The idx & 3 keeps
// the index inside the four uv slots of a quad.
void NearClipFillVertTrack(NearClipVert* cv, SrcVertex* v, TrackPolygon* face, int idx) {
    cv->screenX = v->screenX;
    cv->screenY = v->screenY;
    cv->depth = v->depth;
    cv->camX = v->camX;
    cv->camY = v->camY;
    cv->colorR = v->colorR;
    cv->colorG = v->colorG;
    cv->colorB = v->colorB;
    cv->u = g_uvLUT256[TexelIndex(face->uv[idx & 3][0])];
    cv->v = g_uvLUT256[TexelIndex(face->uv[idx & 3][1])];
}

// Interpolates on t = (1 - behindDepth) / (frontDepth - behindDepth), so the result sits exactly
// at depth 1. For example, depths -3 and 5 give t = 4/8 = 0.5, which is halfway in camX, camY, u
// and v. Colour is taken from the behind vertex rather than interpolated.
void NearClipLerp(const NearClipVert* behind, const NearClipVert* front, NearClipVert* out) {
    float span = static_cast<float>(front->depth) - static_cast<float>(behind->depth);
    // Equal depths would divide by zero, so the case falls back to t = 0, which is the behind
    // vertex itself.
    float t = span != 0.0f ? (1.0f - static_cast<float>(behind->depth)) / span : 0.0f;
    float cx = static_cast<float>(behind->camX) + (static_cast<float>(front->camX) - behind->camX) * t;
    float cy = static_cast<float>(behind->camY) + (static_cast<float>(front->camY) - behind->camY) * t;
    out->camX = ClampCoord(static_cast<int64_t>(cx));
    out->camY = ClampCoord(static_cast<int64_t>(cy));
    out->u = behind->u + (front->u - behind->u) * t;
    out->v = behind->v + (front->v - behind->v) * t;
    out->colorR = behind->colorR;
    out->colorG = behind->colorG;
    out->colorB = behind->colorB;
    out->depth = 1;
    // At depth 1 the perspective divide is by one, so the screen position is just the camera
    // coordinate times the projection scale plus the centre.
    out->screenX = ClampCoord(static_cast<int64_t>(out->camX) * g_projScaleXCurrent + g_screenCenterX);
    out->screenY = ClampCoord(g_screenCenterY - static_cast<int64_t>(out->camY) * g_projScaleY);
}

// Between 70 % and 90 % the alpha falls linearly: |(f - 0.9) * 1275| gives 255 at f = 0.7, 127 at
// f = 0.8 and 0 at f = 0.9.
int TrackFogAlpha(int depth, float farSafe) {
    double f = static_cast<double>(depth) / farSafe;
    if (f <= 0.7)
        return 255;
    if (f > 0.9)
        return 0;
    int a = static_cast<int>((f - 0.9) * 1275.0);
    return a < 0 ? -a : a;
}

// Vertex colours are 13-bit fixed point: the optional weather tint is added, the sum is shifted
// down by 13 and clamped to one byte. For example, 0x100020 gives 128.
static uint32_t Channel(int value, int tint) {
    int64_t v = static_cast<int64_t>(value) + (g_colorTintEnable ? tint : 0);
    v >>= 13;
    if (v > 255)
        v = 255;
    if (v < 0)
        v = 0;
    return static_cast<uint32_t>(v);
}

// Depth is clamped to at least 1 for the divide, so vertices created by the near clip at depth 1
// project without a zero divisor. sz is the depth normalised by the far distance for the depth
// buffer, and the fog alpha goes in the top byte of the ARGB colour.
RenderVertex TrackClipEmitVert(const NearClipVert* v, float farSafe) {
    RenderVertex out;
    float z = static_cast<float>(v->depth < 1 ? 1 : v->depth);
    out.sx = static_cast<float>(g_projScaleXCurrent) * static_cast<float>(v->camX) / z + static_cast<float>(g_screenCenterX);
    out.sy = static_cast<float>(g_screenCenterY) - static_cast<float>(g_projScaleY) * static_cast<float>(v->camY) / z;
    out.sz = static_cast<float>(v->depth) / farSafe;
    out.rhw = 1.0f / z;
    uint32_t a = static_cast<uint32_t>(TrackFogAlpha(v->depth, farSafe));
    out.color = (a << 24) | (Channel(v->colorR, g_colorTintR) << 16) | (Channel(v->colorG, g_colorTintG) << 8) |
                Channel(v->colorB, g_colorTintB);
    out.specular = 0;
    out.u = v->u;
    out.v = v->v;
    return out;
}

// Expects one or two vertices behind the plane. With one behind (k), it is replaced by two
// crossing points, giving the quad cross(k,k+1), k+1, k+2, cross(k,k+2). That order keeps the
// input winding for the triangle fan. With two behind, the front vertex and its two crossings form
// a smaller triangle. Zero or three behind return 0.
int TrackClipTri(const NearClipVert* in, NearClipVert* out) {
    int behind[3], nb = 0;
    for (int i = 0; i < 3; i++) {
        behind[i] = in[i].depth < 1;
        nb += behind[i];
    }
    if (nb == 1) {
        int k = behind[0] ? 0 : behind[1] ? 1 : 2;
        const NearClipVert& b = in[k];
        const NearClipVert& f1 = in[(k + 1) % 3];
        const NearClipVert& f2 = in[(k + 2) % 3];
        NearClipLerp(&b, &f1, &out[0]);
        out[1] = f1;
        out[2] = f2;
        NearClipLerp(&b, &f2, &out[3]);
        return 4;
    }
    if (nb == 2) {
        int k = !behind[0] ? 0 : !behind[1] ? 1 : 2;
        const NearClipVert& f = in[k];
        out[0] = f;
        NearClipLerp(&in[(k + 1) % 3], &f, &out[1]);
        NearClipLerp(&in[(k + 2) % 3], &f, &out[2]);
        return 3;
    }
    return 0;
}

// One corner behind yields a pentagon, and two adjacent corners yield a quad. Three corners behind
// leave the triangle cross(j-1,j), j, cross(j+1,j) around the single front corner j. Each output
// keeps the input's rotational order so that a fan from out[0] covers the clipped area.
int TrackClipQuad(const NearClipVert* in, NearClipVert* out) {
    int behind[4], nb = 0;
    for (int i = 0; i < 4; i++) {
        behind[i] = in[i].depth < 1;
        nb += behind[i];
    }
    // The & 3 wraps corner indices such as k + 3 back into 0..3.
    auto Q = [in](int k) -> const NearClipVert* { return &in[k & 3]; };
    if (nb == 1) {
        int k = 0;
        while (!behind[k])
            k++;
        NearClipLerp(Q(k), Q(k + 1), &out[0]);
        out[1] = *Q(k + 1);
        out[2] = *Q(k + 2);
        out[3] = *Q(k + 3);
        NearClipLerp(Q(k), Q(k + 3), &out[4]);
        return 5;
    }
    if (nb == 2) {
        for (int i = 0; i < 4; i++) {
            if (behind[i] && behind[(i + 1) & 3]) {
                NearClipLerp(Q(i + 1), Q(i + 2), &out[0]);
                out[1] = *Q(i + 2);
                out[2] = *Q(i + 3);
                NearClipLerp(Q(i), Q(i + 3), &out[3]);
                return 4;
            }
        }
        // With two diagonal corners behind, no adjacent pair matches and the quad is dropped
        // rather than clipped.
        return 0;   // opposite corners behind
    }
    if (nb == 3) {
        int j = 0;
        while (behind[j])
            j++;
        NearClipLerp(Q(j + 3), Q(j), &out[0]);
        out[1] = *Q(j);
        NearClipLerp(Q(j + 1), Q(j), &out[2]);
        return 3;
    }
    return 0;
}

// This is the 2D cross product of the screen edges; a negative result means back-facing. Mirror
// mode flips x on screen, so the sign is inverted to keep the same faces culled.
static int64_t Winding(int x0, int y0, int x1, int y1, int x2, int y2) {
    int64_t w = static_cast<int64_t>(y0 - y1) * (x2 - x1) - static_cast<int64_t>(x0 - x1) * (y2 - y1);
    return g_mirrorMode ? -w : w;
}

// The object rotation (yaw, pitch, roll) as a 12-bit matrix.
static void ObjectRotation(const TrackObject* o, int L[9]) {
    // The angles are masked to the sine table's range. The table entries are shifted right by 2 so
    // that each product can be brought back to 12-bit fraction with >> 12.
    int Y = o->rotation[0] & ANGLE_MASK, P = o->rotation[1] & ANGLE_MASK, R = o->rotation[2] & ANGLE_MASK;
    int sY = g_sinTable[Y] >> 2, cY = g_cosTable[Y] >> 2;
    int sP = g_sinTable[P] >> 2, cP = g_cosTable[P] >> 2;
    int sR = g_sinTable[R] >> 2, cR = g_cosTable[R] >> 2;
    L[0] = (cR * cP) >> 12;
    L[1] = ((cP * ((-cY * sR) >> 12)) >> 12) + ((sY * sP) >> 12);
    L[2] = ((cY * sP) >> 12) + ((cP * ((sY * sR) >> 12)) >> 12);
    L[3] = sR;
    L[4] = (cY * cR) >> 12;
    L[5] = (-sY * cR) >> 12;
    L[6] = (-cR * sP) >> 12;
    L[7] = ((sY * cP) >> 12) + ((sP * ((cY * sR) >> 12)) >> 12);
    L[8] = ((cY * cP) >> 12) - ((sP * ((sY * sR) >> 12)) >> 12);
}

// Animated objects have their vertices rotated by the object matrix and moved to the pivot. Other
// objects' vertices are used as stored in world space. All vertices are then translated by the
// integer camera position and rotated by the 12-bit view matrix.
static void TransformObjectVertices(const TrackObject* o, int first, int count) {
    const int* m = g_viewMtx;
    int L[9];
    int animated = o->kind == OBJKIND_ANIMATED;
    if (animated)
        ObjectRotation(o, L);
    VertexStoreNoteProjected(first, count);
    for (int i = first; i < first + count; i++) {
        SrcVertex* v = &g_vertexArrayBase[i];
        int64_t px = v->posX, py = v->posY, pz = v->posZ;
        if (animated) {
            int64_t rx = (L[0] * px + L[1] * py + L[2] * pz) >> 12;
            int64_t ry = (L[3] * px + L[4] * py + L[5] * pz) >> 12;
            int64_t rz = (L[6] * px + L[7] * py + L[8] * pz) >> 12;
            px = rx + o->pivot[0];
            py = ry + o->pivot[1];
            pz = rz + o->pivot[2];
        }
        int64_t dx = px - g_camIntX, dy = py - g_camIntY, dz = pz - g_camIntZ;
        v->camX = ClampCoord((m[0] * dx + m[6] * dz) >> 12);
        v->camY = ClampCoord((m[1] * dx + m[4] * dy + m[7] * dz) >> 12);
        v->depth = ClampCoord((m[2] * dx + m[5] * dy + m[8] * dz) >> 12);
        // Only vertices in front of the camera are projected. Vertices at depth 0 or behind keep
        // their old screen fields, and DrawPolygon sends any polygon with such a vertex through
        // the near clip, which recomputes its screen points.
        if (v->depth > 0) {
            v->screenX = ClampCoord(static_cast<int64_t>(v->camX) * g_projScaleXCurrent / v->depth + g_screenCenterX);
            v->screenY = ClampCoord(g_screenCenterY - static_cast<int64_t>(g_projScaleY) * v->camY / v->depth);
        }
    }
}

// Shimmering colour waves of the Emerald track.
static void EmeraldColours(int first, int count) {
    // Vertices behind the camera are skipped because no unclipped polygon uses their colour.
    for (int i = first; i < first + count; i++) {
        SrcVertex* v = &g_vertexArrayBase[i];
        if (v->depth <= 0)
            continue;
        // 0x100020 is about 128 in the 13-bit colour scale, and each channel waves around it with
        // the sine of its coordinate plus a phase that advances every tick.
        v->colorR = g_sinTable[(v->posX + g_emeraldSineOffX) & ANGLE_MASK] * 64 + 0x100020;
        v->colorG = g_sinTable[(v->posY + g_emeraldSineOffY) & ANGLE_MASK] * 64 + 0x100020;
        v->colorB = g_sinTable[(v->posZ + g_emeraldSineOffZ) & ANGLE_MASK] * 64 + 0x100020;
    }
}

// The whole polygon is dropped when its texture page is not ready, a vertex index is out of range,
// any vertex is past farLimit, or every vertex is behind the near plane. Polygons fully in front
// are culled by winding and viewport, then drawn directly. Polygons that cross the plane are
// clipped and drawn as a fan.
static void DrawPolygon(TrackPolygon* face, float farSafe, int farLimit) {
    int tpage = face->tpage;
    if (tpage >= TPAGE_COUNT || g_tpageStateArray[tpage] != TPAGE_READY)
        return;
    int n = (face->flags & POLYFLAG_QUAD) ? 4 : 3;
    SrcVertex* pv[4];
    int nb = 0;
    for (int i = 0; i < n; i++) {
        int idx = face->vertex[i];
        if (idx >= VERTEX_STORE_SIZE)
            return;
        pv[i] = &g_vertexArrayBase[idx];
        if (pv[i]->depth > farLimit)
            return;
        if (pv[i]->depth < 1)
            nb++;
    }
    if (nb == n)
        return;
    int noCull = face->flags & POLYFLAG_NO_CULL;
    RenderVertex rv[5];
    NearClipVert cv[4];
    for (int i = 0; i < n; i++)
        NearClipFillVertTrack(&cv[i], pv[i], face, i);

    if (nb == 0) {
        if (!noCull) {
            int64_t w = Winding(pv[0]->screenX, pv[0]->screenY, pv[1]->screenX, pv[1]->screenY, pv[2]->screenX,
                                pv[2]->screenY);
            // For a double-sided quad whose first triangle (0,1,2) faces away, the other half
            // (0,2,3) is tested, so the quad is kept when either half faces the viewer.
            if (n == 4 && (face->flags & POLYFLAG_DOUBLE_SIDED) && w < 0)
                w = Winding(pv[0]->screenX, pv[0]->screenY, pv[2]->screenX, pv[2]->screenY, pv[3]->screenX,
                            pv[3]->screenY);
            if (w < 0)
                return;
        }
        if (TrackViewportReject(pv, n))
            return;
        for (int i = 0; i < n; i++)
            rv[i] = TrackClipEmitVert(&cv[i], farSafe);
        R_SetTexture(tpage);
        R_SetTexEnv(R_TEXENV_ADD_SIGNED);
        if (n == 4)
            R_DrawQuad(rv);
        else
            R_DrawTri(rv);
        return;
    }

    NearClipVert clipped[5];
    int cn = n == 4 ? TrackClipQuad(cv, clipped) : TrackClipTri(cv, clipped);
    // A clip result below 3 vertices (opposite corners behind) has no area to draw.
    if (cn < 3)
        return;
    if (!noCull) {
        int64_t w = Winding(clipped[0].screenX, clipped[0].screenY, clipped[1].screenX, clipped[1].screenY,
                            clipped[2].screenX, clipped[2].screenY);
        if (w < 0)
            return;
    }
    for (int i = 0; i < cn; i++)
        rv[i] = TrackClipEmitVert(&clipped[i], farSafe);
    R_SetTexture(tpage);
    R_SetTexEnv(R_TEXENV_ADD_SIGNED);
    R_DrawTriFan(rv, cn);
}

// Whether the object's bounding sphere can be seen in the current viewport.
static int ObjectVisible(const TrackObject* o, int objectDepthLimit) {
    // o->flags serves as the sphere radius, in the same units as the coordinates.
    const int* m = g_viewMtx;
    int r = o->flags;
    const int32_t* c = o->kind == OBJKIND_ANIMATED ? o->pivot : o->position;
    int64_t dx = static_cast<int64_t>(c[0]) - g_camIntX;
    int64_t dy = static_cast<int64_t>(c[1]) - g_camIntY;
    int64_t dz = static_cast<int64_t>(c[2]) - g_camIntZ;
    int64_t sum = m[2] * dx + m[5] * dy + m[8] * dz;
    int64_t cz = sum / 4096;
    // Culls when the sphere's near side, divided by 8, is beyond the object depth limit. That
    // matches farLimit being 8 times the same limit. It also culls when the whole sphere is behind
    // the camera (cz < -r).
    if (((cz - r) >> 3) > objectDepthLimit || cz < -r)
        return 0;
    // Centres closer than one unit divide by 1 instead, so a sphere around the camera projects
    // huge and is kept.
    int64_t D = sum >= 4096 ? cz : 1;
    int64_t x = (m[0] * dx + m[3] * dy + m[6] * dz) / 4096 * g_projScaleXCurrent / D + g_screenCenterX;
    int64_t y = g_screenCenterY - (m[1] * dx + m[4] * dy + m[7] * dz) / 4096 * g_projScaleY / D;
    // The projected radius uses the X scale for both axes. For example, r = 100, scale 256 and cz
    // = 512 give 50 pixels.
    int64_t p = static_cast<int64_t>(r) * g_projScaleXCurrent / D;
    if (x - p > g_clipRight || x + p < g_clipLeft || y - p > g_clipBottom || y + p < g_clipTop)
        return 0;
    return 1;
}

// Objects of kind OBJKIND_OBJECT own a run of ring records of four ints each. Runs are clamped to
// the stored count, and a record whose fourth int is 0 is drawn at its position.
static void DrawObjectRings(const TrackObject* o) {
    if (o->kind != OBJKIND_OBJECT || g_raceType == RACE_TIMEATTACK || g_raceSubMode == SUBMODE_TAG ||
        o->ringCount <= 0 || !g_ringSpawnArray)
        return;
    int stored = g_ringStoredCount < MAX_RING_POSITIONS ? g_ringStoredCount : MAX_RING_POSITIONS;
    for (int i = o->firstRing; i < o->firstRing + o->ringCount; i++) {
        if (i < 0 || i >= stored)
            continue;
        const int32_t* ring = &g_ringSpawnArray[i * 4];
        if (ring[3] == 0)
            RenderHiddenSubEntry(ring[0], ring[1], ring[2]);
    }
}

void RenderTrackD3D() {
    if (g_totalObjects <= 0 || !g_objectStructArray || !g_vertexArrayBase || !g_polygonArrayBase)
        return;
    int total = g_totalObjects < MAX_TRACK_OBJECTS ? g_totalObjects : MAX_TRACK_OBJECTS;
    // farLimit is eight times the far clip, matching the float form that InitFarClipAndFog stores.
    // For example, 1023 gives 8184, so fog starts near 5729 and reaches zero past 7366.
    int farLimit = g_farClipDepth > 0 ? 8 * g_farClipDepth : TRACK_DEFAULT_FAR;
    int objectDepthLimit = g_farClipDepth > 0 ? g_farClipDepth : TRACK_DEFAULT_OBJECT_DEPTH;
    float farSafe = g_farClipFloat > 0.0f ? g_farClipFloat : static_cast<float>(TRACK_DEFAULT_FAR);
    int emerald = g_trackId == TRACK_GLIMAR_EMERALD;

    for (int oi = 0; oi < total; oi++) {
        const TrackObject* o = &g_objectStructArray[oi];
        // A radius of -1 marks an object that is never drawn, though its rings are still handled
        // below.
        if (o->flags != -1 && ObjectVisible(o, objectDepthLimit)) {
            g_processedObjectCount++;
            int fv = o->firstVertex, nv = o->vertexCount;
            // Vertex and polygon runs outside the stores are skipped rather than clamped.
            if (fv >= 0 && nv > 0 && fv + nv <= VERTEX_STORE_SIZE) {
                TransformObjectVertices(o, fv, nv);
                if (emerald)
                    EmeraldColours(fv, nv);
            }
            int fp = o->firstPolygon, np = o->polygonCount;
            if (fp >= 0 && np > 0 && fp + np <= MAX_TRACK_POLYGONS)
                for (int pi = fp; pi < fp + np; pi++)
                    DrawPolygon(&g_polygonArrayBase[pi], farSafe, farLimit);
        }
        // This is called for every object whether or not its sphere was visible.
        DrawObjectRings(o);
    }
}

int g_emeraldSineOffX = 123;
int g_emeraldSineOffY = 700;
int g_emeraldSineOffZ = 2011;
int g_farClipDepth = 1023;
int g_farClipTimes8 = 1023 * 8;

// The three far-clip forms are written together so that the integer limits and the float used for
// fog and depth normalisation stay on the same scale.
void InitFarClipAndFog(int farClip) {
    g_farClipDepth = farClip;
    g_farClipTimes8 = farClip * 8;
    g_farClipFloat = static_cast<float>(farClip * 8);
}
