// Character renderer.
#include "render/render_character_d3d.h"

#include <cmath>
#include <cstring>

#include "anim/animation.h"
#include "anim/animation_player.h"
#include "persist/ghost.h"
#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "anim/model_load.h"
#include "core/player_struct.h"
#include "render/gl/r_gl_backend.h"
#include "persist/save.h"
#include "render/gl/texture.h"
#include "track/track_load.h"
#include "core/util.h"
#include "render/render_scene.h"
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "sound/sound.h"
#include "render/sky_render.h"
#include "render/camera.h"
#include "render/render_char_sprites.h"
#include "render/render_track_d3d.h"

// Vertex indices of the tail, relative to the model's first vertex, one row per segment. Entries
// 0-5 form one ring and 6-11 the next. DrawTail joins vertex q and q+1 (wrapping at 6) of the
// first ring to the same two of the second ring, and skips any index at or past the model's vertex
// count.
const int g_tailFaceMap[4][12] = {
    {175, 176, 178, 179, 177, 174, 187, 181, 180, 193, 195, 188},
    {184, 185, 197, 192, 191, 194, 208, 207, 210, 209, 206, 205},
    {303, 304, 306, 308, 307, 305, 319, 318, 325, 322, 312, 311},
    {320, 321, 326, 314, 315, 323, 334, 338, 339, 337, 336, 335},
};

namespace {

// Limbs with more vertices than this are taken as damaged and skipped.
const int kLimbVertexMax = 512;
// The lightning tint never pushes a channel past this.
const int kColourMax = 0x1FFFFF;

// Fixed-point 3x3 matrix with 12 fraction bits, so 4096 stands for 1.0, as the middle row of
// TurnMatrix and Identity show.
struct Mat3 {
    int m[3][3];
};

// Sine at the same 4096 = 1.0 scale as Mat3. The angle is masked first, so negative or oversized
// angles wrap into the table.
int Sin12(int a) {
    return g_sinTable[a & ANGLE_MASK] >> 2;
}

int Cos12(int a) {
    return g_cosTable[a & ANGLE_MASK] >> 2;
}

// Rows (c, 0, -s), (0, 1, 0), (s, 0, c) for angle a.
Mat3 TurnMatrix(int a) {
    int c = Cos12(a), s = Sin12(a);
    return {{{c, 0, -s}, {0, 4096, 0}, {s, 0, c}}};
}

// In every row, (m[i], m[j]) <- (c m[i] - s m[j], s m[i] + c m[j]).
void RotateColumns(Mat3* m, int i, int j, int a) {
    int c = Cos12(a), s = Sin12(a);
    for (int r = 0; r < 3; r++) {
        int64_t x = m->m[r][i], y = m->m[r][j];
        m->m[r][i] = static_cast<int>((c * x - s * y) >> 12);
        m->m[r][j] = static_cast<int>((s * x + c * y) >> 12);
    }
}

// Matrix product at 12 fraction bits. Each sum of three products is kept in 64 bits before the
// shift, so large entries do not overflow.
Mat3 Mul(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            int64_t sum = 0;
            for (int k = 0; k < 3; k++)
                sum += static_cast<int64_t>(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = static_cast<int>(sum >> 12);
        }
    return r;
}

// Row vector times matrix, unshifted (12 fraction bits more than p).
void Apply(const int64_t p[3], const Mat3& m, int64_t out[3]) {
    for (int j = 0; j < 3; j++)
        out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j];
}

// Copies the row-major camera matrix into a Mat3 with the same 12-bit scale.
Mat3 ViewMatrix() {
    Mat3 v;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            v.m[r][c] = g_viewMtx[r * 3 + c];
    return v;
}

Mat3 Identity() {
    return {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
}

// Falls back to 88064, which is eight times the 11008 object default, while no far clip is set.
float FarFloat() {
    return g_farClipFloat > 0.0f ? g_farClipFloat : 88064.0f;
}

// Far limit for a whole racer. RenderCharacterD3D compares it with the sphere's near depth divided
// by 8.
int FarObjectDepth() {
    return g_farClipDepth > 0 ? g_farClipDepth : 11008;
}

// Far limit per vertex, eight times the object limit and in the same units as vertex depth.
int FarPolygonDepth() {
    return g_farClipDepth > 0 ? 8 * g_farClipDepth : 88064;
}

// Fog alpha from the fraction f of the far distance: opaque to 70 %, gone beyond 90 %.
uint32_t FogAlpha(double f) {
    if (f <= 0.7)
        return 255;
    if (f > 0.9)
        return 0;
    int a = static_cast<int>((f - 0.9) * 1275.0);
    return static_cast<uint32_t>(a < 0 ? -a : a);
}

// ARGB from 21-bit channels. Shifting by 13 keeps the top 8 bits, so kColourMax (0x1FFFFF) maps to
// 0xFF.
uint32_t Colour13(int r, int g, int b, uint32_t alpha) {
    return (alpha << 24) | ((static_cast<uint32_t>(r >> 13) & 0xFF) << 16) |
           ((static_cast<uint32_t>(g >> 13) & 0xFF) << 8) | (static_cast<uint32_t>(b >> 13) & 0xFF);
}

// A 13-bit channel with the lightning tint, kept inside the colour range.
int TintedChannel(int c, int tint) {
    int64_t v = static_cast<int64_t>(c) + tint;
    return static_cast<int>(v < 0 ? 0 : v > kColourMax ? kColourMax : v);
}

// Checks only the index range. Callers that need a loaded page also check g_tpageStateArray.
bool PageUsable(int tpage) {
    return tpage >= 0 && tpage < TPAGE_COUNT;
}

// How a model is placed: in the race (camera space in units, near clipping) or at a fixed
// camera-space placement (podium and credits: sixteenths of a unit, no clipping).
struct Placement {
    // Chooses the vertex shift in TransformLimb (12 or 16), the depth scale and fog in EmitVertex,
    // and whether polygons reaching behind the eye are dropped or clipped.
    bool fixed;
    Mat3 body;        // model axes to the placement (the racer's pose, or the fixed angles)
    Mat3 view;        // the camera (identity for the fixed placements)
    int64_t origin[3];   // body origin relative to the eye, sixteenths of a unit
    bool far;            // level of detail: small limbs left out
};

// Working vertex of the near clipper.
struct ClipVert {
    float camX, camY, depth;
    int r, g, b;
    float u, v;
};

// Texture coordinates come from bits 16-23 of each uv word. Race drawing maps them through
// g_uvLUT256, and the fixed placements divide by 256 instead.
ClipVert ClipVertOf(const SrcVertex& s, const TrackPolygon& poly, int k, bool halfTexel) {
    ClipVert c;
    c.camX = static_cast<float>(s.camX);
    c.camY = static_cast<float>(s.camY);
    c.depth = static_cast<float>(s.depth);
    c.r = s.colorR;
    c.g = s.colorG;
    c.b = s.colorB;
    int tu = (poly.uv[k][0] >> 16) & 0xFF, tv = (poly.uv[k][1] >> 16) & 0xFF;
    c.u = halfTexel ? g_uvLUT256[tu] : static_cast<float>(tu) / 256.0f;
    c.v = halfTexel ? g_uvLUT256[tv] : static_cast<float>(tv) / 256.0f;
    return c;
}

// The near-plane point between a vertex behind and one in front; it keeps the colour of the
// vertex behind.
ClipVert NearLerp(const ClipVert& behind, const ClipVert& front) {
    float t = (1.0f - behind.depth) / (front.depth - behind.depth);
    ClipVert o = behind;
    o.camX = static_cast<float>(static_cast<int>(behind.camX + (front.camX - behind.camX) * t));
    o.camY = static_cast<float>(static_cast<int>(behind.camY + (front.camY - behind.camY) * t));
    o.u = behind.u + (front.u - behind.u) * t;
    o.v = behind.v + (front.v - behind.v) * t;
    o.depth = 1.0f;
    return o;
}

// Emits a racer vertex: projected from the true depth, stored with the 32-unit bias.
RenderVertex EmitVertex(const ClipVert& c, bool fixed) {
    float z = c.depth < 1.0f ? 1.0f : c.depth;
    RenderVertex v;
    v.sx = static_cast<float>(g_projScaleXCurrent) * c.camX / z + static_cast<float>(g_screenCenterX);
    v.sy = static_cast<float>(g_screenCenterY) - static_cast<float>(g_projScaleY) * c.camY / z;
    float farClip = FarFloat();
    float units = fixed ? c.depth / 16.0f : c.depth;
    float f = units < 33.0f ? 1.0f : units - CHAR_DEPTH_BIAS;
    v.sz = f / farClip;
    v.rhw = 1.0f / f;
    uint32_t alpha = fixed ? FogAlpha(units / farClip) : 255;
    v.color = Colour13(c.r, c.g, c.b, alpha);
    v.specular = 0;
    v.u = c.u;
    v.v = c.v;
    return v;
}

// True only when every vertex lies past the same viewport edge. A polygon whose vertices lie past
// different edges is kept.
bool Outside(const SrcVertex* const* pv, int n) {
    bool left = true, up = true, right = true, down = true;
    for (int i = 0; i < n; i++) {
        if (pv[i]->screenX >= g_clipLeft)
            left = false;
        if (pv[i]->screenY >= g_clipTop)
            up = false;
        if (pv[i]->screenX <= g_clipRight)
            right = false;
        if (pv[i]->screenY <= g_clipBottom)
            down = false;
    }
    return left || up || right || down;
}

// Transforms the limb's vertices into camera space and projects those in front.
void TransformLimb(int first, int count, const Mat3& m, const int64_t originCam[3], bool fixed) {
    // The limb's vertex range is registered with the store before its camera fields are rewritten.
    VertexStoreNoteProjected(first, count);
    for (int i = first; i < first + count; i++) {
        SrcVertex& s = g_vertexArrayBase[i];
        int64_t p[3] = {s.posX, s.posY, s.posZ};
        int64_t o[3];
        Apply(p, m, o);
        // Race placements carry 12 matrix bits plus 4 bits of sixteenths, so 16 bits are removed
        // to give units. Fixed placements remove only the matrix bits and keep sixteenths.
        int shift = fixed ? 12 : 16;
        int64_t cam[3];
        for (int k = 0; k < 3; k++)
            cam[k] = (o[k] + originCam[k]) >> shift;
        s.camX = static_cast<int32_t>(cam[0]);
        s.camY = static_cast<int32_t>(cam[1]);
        s.depth = static_cast<int32_t>(cam[2]);
        // Vertices at depth below 1 are not projected, and their screen fields are not written.
        if (s.depth >= 1) {
            s.screenX = static_cast<int32_t>(g_screenCenterX + static_cast<int64_t>(g_projScaleXCurrent) * s.camX / s.depth);
            s.screenY = static_cast<int32_t>(g_screenCenterY - static_cast<int64_t>(g_projScaleY) * s.camY / s.depth);
        }
    }
}

// Screen winding of A, B, C: drawn when not positive (not negative in mirror mode).
bool FacesCamera(int64_t w) {
    return g_mirrorMode ? w >= 0 : w <= 0;
}

// Draws the limb's polygons; returns how many were drawn.
int DrawLimbPolygons(int firstVertex, int vertexCount, int firstPoly, int polyCount, bool fixed) {
    int drawn = 0;
    // Fixed placements hold depth in sixteenths of a unit, so the limit is scaled to match.
    int farLimit = fixed ? FarPolygonDepth() * 16 : FarPolygonDepth();
    for (int pi = firstPoly; pi < firstPoly + polyCount; pi++) {
        TrackPolygon poly;
        if (!ReadStorePolygon(pi, &poly))
            continue;
        bool quad = (poly.flags & POLYFLAG_QUAD) != 0;
        int n = quad ? 4 : 3;
        const SrcVertex* pv[4];
        bool inLimb = true;
        for (int k = 0; k < n; k++) {
            int idx = poly.vertex[k];
            // A polygon is drawn only if all its vertices lie in this limb's range, because only
            // those vertices were transformed for this limb.
            if (idx < firstVertex || idx >= firstVertex + vertexCount) {
                inLimb = false;
                break;
            }
            pv[k] = &g_vertexArrayBase[idx];
        }
        if (!inLimb || poly.tpage >= TPAGE_COUNT)
            continue;
        // Dropped when the first three vertices are all beyond the limit, or, for a quad, when
        // vertices 0 and 3 both are.
        if (pv[0]->depth > farLimit && pv[1]->depth > farLimit && pv[2]->depth > farLimit)
            continue;
        if (quad && pv[0]->depth > farLimit && pv[3]->depth > farLimit)
            continue;
        if (!(poly.flags & POLYFLAG_NO_CULL)) {
            int64_t xA = pv[0]->screenX, yA = pv[0]->screenY;
            // Signed area of screen triangle A, B, C. Its sign decides the facing, which mirror
            // mode reverses.
            int64_t w = (pv[1]->screenY - yA) * (pv[2]->screenX - xA) - (pv[1]->screenX - xA) * (pv[2]->screenY - yA);
            if (!FacesCamera(w)) {
                // A double-sided quad that fails the first test gets a second chance on triangle
                // A, D, C.
                if (!(quad && (poly.flags & POLYFLAG_DOUBLE_SIDED)))
                    continue;
                int64_t w2 = (pv[3]->screenX - xA) * (pv[2]->screenY - yA) - (pv[3]->screenY - yA) * (pv[2]->screenX - xA);
                if (!FacesCamera(w2))
                    continue;
            }
        }
        int behind = 0;
        for (int k = 0; k < n; k++)
            if (pv[k]->depth < 1)
                behind++;
        if (behind == n)
            continue;
        // The fixed placements drop what reaches behind the eye instead of clipping it.
        if (fixed && behind)
            continue;
        ClipVert in[4];
        for (int k = 0; k < n; k++)
            in[k] = ClipVertOf(*pv[k], poly, k, !fixed);
        // Clips against the plane depth = 1 one edge at a time. Each edge adds at most two
        // vertices, so eight is enough. Example: a triangle with one vertex behind comes out with
        // four vertices.
        ClipVert out[8];
        int m = 0;
        for (int k = 0; k < n; k++) {
            const ClipVert& a = in[k];
            const ClipVert& b = in[(k + 1) % n];
            bool aIn = a.depth >= 1.0f, bIn = b.depth >= 1.0f;
            if (aIn)
                out[m++] = a;
            if (aIn != bIn)
                out[m++] = aIn ? NearLerp(b, a) : NearLerp(a, b);
        }
        if (m < 3)
            continue;
        RenderVertex rv[8];
        for (int k = 0; k < m; k++)
            rv[k] = EmitVertex(out[k], fixed);
        // Each surviving polygon is drawn as one triangle fan with its own texture page and the
        // add-signed texture mode.
        R_SetTexture(poly.tpage);
        R_SetTexEnv(R_TEXENV_ADD_SIGNED);
        R_DrawTriFan(rv, m);
        drawn++;
    }
    return drawn;
}

// Model 1's tail: four segments of six quadrilaterals between fixed vertices of the model.
void DrawTail(const ModelMeta& meta, bool fixed) {
    if (!PageUsable(g_tpageCharacters))
        return;
    float farClip = FarFloat();
    float depthMax = fixed ? farClip * 16.0f : farClip;
    for (int s = 0; s < 4; s++) {
        // Even segments take texels 192-199 across and odd segments take 0-7. All segments take
        // rows 128-135.
        float u0 = s & 1 ? g_uvLUT256[0] : g_uvLUT256[192];
        float u1 = s & 1 ? g_uvLUT256[7] : g_uvLUT256[199];
        float v0 = g_uvLUT256[128], v1 = g_uvLUT256[135];
        const float us[4] = {u0, u1, u1, u0};
        const float vs[4] = {v0, v1, v0, v1};
        for (int q = 0; q < 6; q++) {
            // Corners go around the quad: q and q+1 on the first ring, then q+1 and q on the
            // second ring.
            int e[4] = {q, (q + 1) % 6, 6 + (q + 1) % 6, 6 + q};
            const SrcVertex* pv[4];
            bool ok = true;
            for (int k = 0; k < 4 && ok; k++) {
                int rel = g_tailFaceMap[s][e[k]];
                if (rel >= meta.vertexCount) {
                    ok = false;
                    break;
                }
                pv[k] = &g_vertexArrayBase[meta.vertexStart + rel];
                if (pv[k]->depth < 1 || static_cast<float>(pv[k]->depth) > depthMax)
                    ok = false;
            }
            if (!ok || Outside(pv, 4))
                continue;
            RenderVertex rv[4];
            for (int k = 0; k < 4; k++) {
                ClipVert c = {static_cast<float>(pv[k]->camX), static_cast<float>(pv[k]->camY),
                              static_cast<float>(pv[k]->depth), pv[k]->colorR, pv[k]->colorG, pv[k]->colorB,
                              us[k], vs[k]};
                rv[k] = EmitVertex(c, fixed);
                float units = fixed ? c.depth / 16.0f : c.depth;
                // The tail fades with fog in both placements, replacing the opaque alpha
                // EmitVertex gives race vertices.
                rv[k].color = (rv[k].color & 0x00FFFFFFu) | (FogAlpha(units / farClip) << 24);
            }
            R_SetTexture(g_tpageCharacters);
            R_SetTexEnv(R_TEXENV_ADD_SIGNED);
            R_DrawTriFan(rv, 4);
        }
    }
}

// The limbs of model m in the given placement; returns polygons drawn.
int DrawModel(int model, int animFrameIdx, const Placement& pl) {
    const ModelMeta& meta = g_modelMeta[model];
    if (!g_vertexArrayBase || !g_polygonArrayBase)
        return 0;
    if (meta.limbStart < 0 || meta.limbCount <= 0 || meta.limbStart + meta.limbCount > MODEL_LIMB_CAP)
        return 0;
    int frameRecords = meta.limbCount;
    // One animation record per limb per frame. Example: 15 limbs, frame 2, base 300 uses records
    // 330-344. A negative frame counts as frame 0.
    int64_t base = static_cast<int64_t>(frameRecords) * (animFrameIdx < 0 ? 0 : animFrameIdx) + meta.animFrameBase;
    int drawn = 0;
    for (int k = 0; k < meta.limbCount; k++) {
        int32_t* limb = g_limbMetaTable[meta.limbStart + k];
        int first = limb[0], count = limb[1], firstPoly = limb[2], polys = limb[3];
        if (count < 1 || count > kLimbVertexMax || first < 0 || first + count > VERTEX_STORE_SIZE)
            continue;
        // At distance, limbs with three or fewer polygons are left out.
        if (pl.far && polys <= 3)
            continue;
        int64_t rec = base + k;
        static const int32_t kRest[6] = {0, 0, 0, 0, 0, 0};
        // A record outside the animation table falls back to an all-zero rest pose.
        const int32_t* a = rec >= 0 && rec < ANIM_FRAME_CAP ? g_animFrameData[rec] : kRest;
        // Angles from the frame file are 12-bit: reduced before the quarter turn is added.
        Mat3 l = TurnMatrix((a[4] & ANGLE_MASK) + 1024);
        RotateColumns(&l, 1, 2, a[5]);
        for (int r = 0; r < 3; r++)
            l.m[r][2] = -l.m[r][2];
        RotateColumns(&l, 0, 1, a[3]);
        // The model's y offset is in units, so it is scaled by 16 to match the sixteenths of the
        // frame offsets and the origin.
        int64_t o[3] = {a[0], static_cast<int64_t>(meta.modelYOffset) * 16 + a[1], -static_cast<int64_t>(a[2])};
        int64_t ob[3];
        Apply(o, pl.body, ob);
        int64_t lo[3];
        for (int j = 0; j < 3; j++)
            lo[j] = (ob[j] >> 12) + pl.origin[j];
        int64_t originCam[3];
        Apply(lo, pl.view, originCam);
        if (pl.fixed)
            for (int j = 0; j < 3; j++)
                originCam[j] = lo[j] * 4096;
        // Row vectors pass through the limb, then the body, then the camera.
        Mat3 m = Mul(Mul(l, pl.body), pl.view);
        limb[5] = 1;
        TransformLimb(first, count, m, originCam, pl.fixed);
        drawn += DrawLimbPolygons(first, count, firstPoly, polys, pl.fixed);
    }
    // The tail is drawn only for model 1, and only when at least one of its limb polygons was
    // drawn.
    if (model == 1 && drawn > 0)
        DrawTail(meta, pl.fixed);
    return drawn;
}

// The racer's body matrix: heading, then roll, then pitch.
Mat3 BodyMatrix(int heading, int roll, int pitch) {
    Mat3 b = TurnMatrix((heading & ANGLE_MASK) + 1024);
    RotateColumns(&b, 0, 1, roll);
    RotateColumns(&b, 1, 2, pitch);
    return b;
}

bool ValidModel(int m) {
    return m >= 0 && m < CHAR_MODEL_COUNT;
}

// The time-attack ghost (racer 1) flickers: hidden on frames of the blink phase.
bool GhostHidden(int i) {
    return i == 1 && g_raceType == RACE_TIMEATTACK &&
           (g_raceSubMode == SUBMODE_NORMAL || g_raceSubMode == SUBMODE_REVERSE) && g_ghostTotalFrames > 0 &&
           g_ghostToggle == 1 && g_raceOrder[2] != 0;
}

// Angle of (x, y) at 4096 per full turn, rounded. Example: atan2(1, 0) = pi / 2 gives 1024.
int Atan12(double y, double x) {
    return static_cast<int>(std::lround(std::atan2(y, x) * 4096.0 / (2.0 * M_PI)));
}

// Podium and credits share this path. It uses the identity camera, converts the offsets to
// sixteenths, has no culling sphere and no level of detail, and sets the lighting up before the
// model is drawn.
void FixedPlacement(int xOff, int yOff, int zOffset, int angleC, int angleD, int angleE, Player* player) {
    if (!player || !ValidModel(player->displayCharId))
        return;
    Placement pl;
    pl.fixed = true;
    pl.far = false;
    pl.body = BodyMatrix(angleC, angleD, angleE);
    pl.view = Identity();
    pl.origin[0] = static_cast<int64_t>(xOff) * 16;
    pl.origin[1] = static_cast<int64_t>(yOff) * 16;
    pl.origin[2] = static_cast<int64_t>(zOffset) * 16;
    UpdateVertexLightingPhase(player);
    DrawModel(player->displayCharId, player->animFrameIdx, pl);
}

}  // namespace

// Returns before any work for a missing player, an invalid model or no vertex store.
void UpdateVertexLightingPhase(Player* player) {
    if (!player || !ValidModel(player->displayCharId) || !g_vertexArrayBase)
        return;
    int m = player->displayCharId;
    // Relative heading in 32 sectors of 128 angle units. Example: yaw 0 and global phase 0 give 47
    // & 31 = 15; yaw 1024 gives (47 - 8) & 31 = 7.
    int phase = (47 - ((player->angleYaw - g_lightingPhaseGlobal * 4095 / 3328) >> 7)) & 31;
    CopyLightingBlock(m, phase);
    // The tint is added after the block copy and is skipped on Glimar Emerald or while tinting is
    // off.
    if (g_trackId == TRACK_GLIMAR_EMERALD || !g_colorTintEnable)
        return;
    const ModelMeta& meta = g_modelMeta[m];
    if (meta.vertexStart < 0 || meta.vertexCount <= 0 || meta.vertexStart + meta.vertexCount > MODEL_VERTEX_CAP)
        return;
    for (int i = meta.vertexStart; i < meta.vertexStart + meta.vertexCount; i++) {
        SrcVertex& v = g_vertexArrayBase[i];
        int64_t r = static_cast<int64_t>(v.colorR) + g_colorTintR;
        int64_t g = static_cast<int64_t>(v.colorG) + g_colorTintG;
        int64_t b = static_cast<int64_t>(v.colorB) + g_colorTintB;
        // Only the upper bound is enforced here. A negative tint can leave a channel below 0.
        v.colorR = static_cast<int32_t>(r > kColourMax ? kColourMax : r);
        v.colorG = static_cast<int32_t>(g > kColourMax ? kColourMax : g);
        v.colorB = static_cast<int32_t>(b > kColourMax ? kColourMax : b);
    }
}

// Only models 5, 7 and 8 have a stored previous level. Other models and an empty or out-of-range
// glow polygon range return without change.
void AnimateCharacterGlow(Player* player) {
    if (!player)
        return;
    int m = player->displayCharId;
    int* prev = m == 5 ? &g_glowPrevChar5 : m == 7 ? &g_glowPrevChar7 : m == 8 ? &g_glowPrevChar8 : nullptr;
    if (!prev)
        return;
    int first = 0;
    int count = GetGlowPolygons(m, &first);
    const ModelMeta& meta = g_modelMeta[m];
    if (count == 0 || first + count > meta.polyCount)
        return;
    // Example: speed 0x8000 gives k = 16, so the level is (96 - 16) << 16 when race order entry 3
    // is set, and (96 - 8) << 16 otherwise. A racer not moving forward gets 96 << 16.
    int k = player->forwardSpeed >> 11;
    k = k < 0 ? 0 : k > 32 ? 32 : k;
    int level;
    if (player->forwardSpeed < 1)
        level = 0x600000;
    else if (g_raceOrder[3] != 0)
        level = (96 - k) << 16;
    else
        level = (96 - k / 2) << 16;
    // The last argument cycles through four values with the frame counter. The new level is stored
    // so the next call passes it as the previous one.
    RelocateModelVertices(meta.polyStart + first, count, level, *prev, ((g_totalFrames & 3) | 16) << 19);
    *prev = level;
}

// Returns the number of polygons drawn, or 0 when the racer is culled or invalid.
int RenderCharacterD3D(Player* player) {
    if (!player || !ValidModel(player->displayCharId))
        return 0;
    int m = player->displayCharId;
    const ModelMeta& meta = g_modelMeta[m];
    Mat3 view = ViewMatrix();
    // Culling sphere around the point 35 units above the feet.
    int64_t d[3] = {(static_cast<int64_t>(player->posX) - g_camOrientX) >> 12,
                    (static_cast<int64_t>(CHAR_CENTRE_RAISE) - player->posY - g_camOrientY) >> 12,
                    (static_cast<int64_t>(player->posZ) - g_camOrientZ) >> 12};
    int64_t cam[3];
    Apply(d, view, cam);
    int64_t cz = cam[2] / 4096;
    int64_t r = meta.boundRadius;
    // Rejected when the sphere's nearest depth, divided by 8, is past the far object limit, or
    // when the whole sphere is behind the eye.
    if (((cz - r) >> 3) > FarObjectDepth() || cz < -r)
        return 0;
    int64_t depth = cz < 1 ? 1 : cz;
    int64_t sx = g_screenCenterX + cam[0] / 4096 * g_projScaleXCurrent / depth;
    int64_t sy = g_screenCenterY - cam[1] / 4096 * g_projScaleY / depth;
    // Projected radius for a screen-edge test. It is conservative because the sphere's depth is
    // clamped to at least 1.
    int64_t pr = r * g_projScaleXCurrent / depth;
    if (sx - pr > g_clipRight || sx + pr < g_clipLeft || sy - pr > g_clipBottom || sy + pr < g_clipTop)
        return 0;
    // Widths under 320 count as 1.
    int screenScale = g_screenWidth / 320 > 0 ? g_screenWidth / 320 : 1;

    // Face UVs, lighting and glow change the model data that DrawModel reads, so they run before
    // it.
    DispatchFaceUVAnimation(player);
    UpdateVertexLightingPhase(player);
    if (m == 5 || m == 7 || m == 8)
        AnimateCharacterGlow(player);

    Placement pl;
    pl.fixed = false;
    // Example: a 640-wide screen gives scale 2, so limbs are dropped from a depth of 2056 onward.
    pl.far = (cz >> 3) * screenScale > 512;
    int heading = static_cast<int>((static_cast<int64_t>(player->angleYaw) + player->pitchCombo) & ANGLE_MASK);
    pl.body = BodyMatrix(heading, player->angleRoll, player->anglePitch);
    pl.view = view;
    pl.origin[0] = (static_cast<int64_t>(player->posX) - g_camOrientX) >> 8;
    // A positive yOffset lifts the model above its feet. Shifting by 8 turns 12 fraction bits into
    // sixteenths.
    pl.origin[1] = (static_cast<int64_t>(CHAR_CENTRE_RAISE) - player->yOffset - player->posY - g_camOrientY) >> 8;
    pl.origin[2] = (static_cast<int64_t>(player->posZ) - g_camOrientZ) >> 8;
    return DrawModel(m, player->animFrameIdx, pl);
}

// Draws the racer's ground shadow: a rectangle centred on the ground under the racer, turned to
// its heading and tilted by the two angles taken from the surface normal.
void SetupCharacterShadowQuad(Player* player) {
    if (!player || !PageUsable(g_tpageCharBase) || g_tpageStateArray[g_tpageCharBase] != TPAGE_READY)
        return;
    if (!ValidModel(player->charId))
        return;
    double nx = player->surfNormX, ny = player->surfNormY, nz = player->surfNormZ;
    int a = Atan12(nz, -ny);
    double cA1 = Cos12(-a - 1), sA1 = Sin12(-a - 1);
    int b = Atan12(nx, (cA1 * -ny - sA1 * nz) / 4096.0);
    int bb = -b - 1;
    int h = player->pitchCombo + player->angleYaw;
    int64_t cH = Cos12(h), sH = Sin12(h), cB = Cos12(bb), sB = Sin12(bb), cA = Cos12(a), sA = Sin12(a);
    int64_t U[3] = {cH * cB >> 12, (cA * cH >> 12) * sB / 4096 + (sA * sH >> 12),
                    (sA * cH >> 12) * sB / 4096 - (cA * sH >> 12)};
    int64_t W[3] = {sH * cB >> 12, (cA * sH >> 12) * sB / 4096 - (sA * cH >> 12),
                    (cA * cH >> 12) + (sA * sH >> 12) * sB / 4096};
    // The model's lightGroup value is the half size across U. For character 3 the half size along
    // W is a third larger, so 30 becomes 40.
    int64_t o = g_modelMeta[player->charId].lightGroup;
    int64_t e = player->charId == 3 ? o * 4 / 3 : o;
    int64_t c[3] = {(static_cast<int64_t>(player->posX) - g_camOrientX) >> 12,
                    (-static_cast<int64_t>(player->groundHeight) - g_camOrientY) >> 12,
                    (static_cast<int64_t>(player->posZ) - g_camOrientZ) >> 12};
    // The sign pairs walk around the rectangle, so the corners form a fan in order.
    static const int signs[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    Mat3 view = ViewMatrix();
    int64_t farLimit = FarPolygonDepth();
    SrcVertex corner[4];
    std::memset(corner, 0, sizeof(corner));
    for (int k = 0; k < 4; k++) {
        int64_t p[3];
        for (int j = 0; j < 3; j++)
            p[j] = c[j] + (signs[k][0] * e * W[j] + signs[k][1] * o * U[j]) / 4096;
        int64_t cam[3];
        Apply(p, view, cam);
        int64_t depth = cam[2] >> 12;
        // One corner nearer than 25 units or beyond the far limit drops the whole shadow, because
        // it is not clipped.
        if (depth < 25 || depth > farLimit)
            return;
        corner[k].camX = static_cast<int32_t>(cam[0] >> 12);
        corner[k].camY = static_cast<int32_t>(cam[1] >> 12);
        corner[k].depth = static_cast<int32_t>(depth);
        corner[k].screenX = static_cast<int32_t>(g_screenCenterX + static_cast<int64_t>(g_projScaleXCurrent) * corner[k].camX / depth);
        corner[k].screenY = static_cast<int32_t>(g_screenCenterY - static_cast<int64_t>(g_projScaleY) * corner[k].camY / depth);
    }
    const SrcVertex* pv[4] = {&corner[0], &corner[1], &corner[2], &corner[3]};
    if (Outside(pv, 4))
        return;
    int64_t w = static_cast<int64_t>(corner[0].screenY - corner[1].screenY) * (corner[2].screenX - corner[1].screenX) -
                static_cast<int64_t>(corner[0].screenX - corner[1].screenX) * (corner[2].screenY - corner[1].screenY);
    // The winding sign that rejects the shadow flips in mirror mode.
    if (g_mirrorMode ? w > 0 : w < 0)
        return;
    float su = 0.0f, sv = 0.1875f;
    if (player->charId == 3 || player->charId == 8) {
        su = 0.875f;
        sv = 0.6875f;
    }
    // Above this height the texture cell cycles through eight columns. Example: animation frame 5
    // gives u = 160 / 256 = 0.625.
    if (player->yOffset > 0x2FFFF) {
        su = static_cast<float>((g_emeraldAnimFrame1 & 7) * 32) / 256.0f;
        sv = 0.0625f;
    }
    const float us[4] = {su, su + 0.125f, su + 0.125f, su};
    const float vs[4] = {sv, sv, sv + 0.125f, sv + 0.125f};
    float farClip = FarFloat();
    RenderVertex rv[4];
    for (int k = 0; k < 4; k++) {
        float z = static_cast<float>(corner[k].depth);
        float f = z - 24.0f;
        rv[k].sx = static_cast<float>(g_projScaleXCurrent) * corner[k].camX / z + static_cast<float>(g_screenCenterX);
        rv[k].sy = static_cast<float>(g_screenCenterY) - static_cast<float>(g_projScaleY) * corner[k].camY / z;
        // A 24-unit bias pulls the shadow in front of the ground it lies on.
        rv[k].sz = f / (farClip - 24.0f);
        rv[k].rhw = 1.0f / f;
        double frac = z / farClip;
        // The shadow is 192 alpha up to 70 % of the far distance, then fades with fog.
        uint32_t alpha = frac <= 0.7 ? 192 : FogAlpha(frac);
        rv[k].color = (alpha << 24) | 0xFFFFFFu;
        rv[k].specular = 0;
        rv[k].u = us[k];
        rv[k].v = vs[k];
    }
    R_SetTexture(g_tpageCharBase);
    R_SetTexEnv(R_TEXENV_MODULATE);
    R_DrawTriFan(rv, 4);
}

// Handles at most five racers. Per racer the order is: shadow, sprite, item and water effects,
// model, item effect.
void RenderAllCharacterModels(int numPlayers) {
    if (!g_playerBase)
        return;
    int n = numPlayers < 0 ? 0 : numPlayers > 5 ? 5 : numPlayers;
    for (int i = 0; i < n; i++) {
        Player* p = &g_playerBase[i];
        // At height 0x60000 the shadow is drawn but the model is not.
        if (p->yOffset == 0 || p->yOffset == 0x60000)
            SetupCharacterShadowQuad(p);
        int c = p->charId;
        if ((c == 0 || c == 1 || c == 2 || c == 9) && p->animId == 1 && p->renderEnabled && g_raceOrder[3] != 0)
            SubmitCharacterSprite(p, -0x29000, c);
        if (g_raceType != RACE_TIMEATTACK) {
            // A height or effect value of 0x0FFFFFFF turns the sprite or effect off.
            if (p->itemEffectId && p->itemHeightMod != 0x0FFFFFFF)
                RenderItemSprite(p, p->displayCharId, p->itemEffectId);
            if (p->gatePathPos || p->gateTrailLen)
                RenderAirWaterEffect(i);
        }
        // Placed after the shadow and effects, so the blink hides only the ghost's model and item
        // effect.
        if (GhostHidden(i))
            continue;
        if (p->yOffset != 0x60000)
            RenderCharacterD3D(p);
        if (g_raceType != RACE_TIMEATTACK && p->itemEffectState && p->effectYMod != 0x0FFFFFFF)
            RenderPlayerItemEffect(p, -0x29000, p->itemEffectState, p->effectYMod);
    }
    if (g_isNetworkGame || g_netSessionActive)
        RenderNetworkPlayers();
}

// Draws a track object's model from three angles and a camera-space offset. Vertices must all lie
// between depth 1 and the far limit, as there is no near clipping.
void Draw3DModelD3D(int xOffset, int yOffset, int zBase, int angleA, int rotation, int angleC,
                    TrackObject* objPtr, int scale) {
    if (!objPtr || !g_vertexArrayBase || objPtr->polygonCount <= 0 || objPtr->vertexCount <= 0)
        return;
    int firstV = objPtr->firstVertex, countV = objPtr->vertexCount;
    int firstP = objPtr->firstPolygon, countP = objPtr->polygonCount;
    if (firstV < 0 || firstV + countV > VERTEX_STORE_SIZE || firstP < 0 || firstP + countP > MAX_TRACK_POLYGONS)
        return;
    int64_t cR = Cos12(rotation), sR = Sin12(rotation), cC = Cos12(angleC), sC = Sin12(angleC);
    int64_t cA = Cos12(angleA), sA = Sin12(angleA);
    // Rows: camera x, camera y, depth; columns: vertex x, y, z (12-bit).
    const int64_t rot[3][3] = {
        {cR * cC >> 12, -sC, sR * cC >> 12},
        {(sR * sA >> 12) + ((cR * sC >> 12) * cA >> 12), cC * cA >> 12, (-cR * sA >> 12) + ((sR * sC >> 12) * cA >> 12)},
        {(-sR * cA >> 12) + ((cR * sC >> 12) * sA >> 12), cC * sA >> 12, (cR * cA >> 12) + ((sR * sC >> 12) * sA >> 12)},
    };
    const int64_t add[3] = {xOffset, yOffset, zBase};
    VertexStoreNoteProjected(firstV, countV);
    for (int i = firstV; i < firstV + countV; i++) {
        SrcVertex& v = g_vertexArrayBase[i];
        int64_t p[3] = {v.posX, v.posY, v.posZ};
        // Scenery is turned about its pivot and other non-animated objects about their position.
        // Animated vertices are used as stored.
        if (objPtr->kind != OBJKIND_ANIMATED) {
            const int32_t* ref = objPtr->kind == OBJKIND_SCENERY ? objPtr->pivot : objPtr->position;
            for (int k = 0; k < 3; k++)
                p[k] -= ref[k];
        }
        // Positions are divided by a non-zero scale. 0 leaves them unchanged.
        if (scale != 0)
            for (int k = 0; k < 3; k++)
                p[k] /= scale;
        int64_t c[3];
        for (int r = 0; r < 3; r++)
            c[r] = ((rot[r][0] * p[0] + rot[r][1] * p[1] + rot[r][2] * p[2]) >> 12) + add[r];
        v.camX = static_cast<int32_t>(c[0]);
        v.camY = static_cast<int32_t>(c[1]);
        v.depth = static_cast<int32_t>(c[2]);
        if (v.depth > 0) {
            v.screenX = static_cast<int32_t>(g_screenCenterX + static_cast<int64_t>(g_projScaleXCurrent) * v.camX / v.depth);
            v.screenY = static_cast<int32_t>(g_screenCenterY - static_cast<int64_t>(g_projScaleY) * v.camY / v.depth);
        }
    }
    float farClip = FarFloat();
    int farLimit = FarPolygonDepth();
    bool tint = g_colorTintEnable != 0;
    for (int pi = firstP; pi < firstP + countP; pi++) {
        TrackPolygon poly;
        if (!ReadStorePolygon(pi, &poly))
            continue;
        // Polygons whose texture page is out of range or not ready are skipped.
        if (poly.tpage >= TPAGE_COUNT || g_tpageStateArray[poly.tpage] != TPAGE_READY)
            continue;
        bool quad = (poly.flags & POLYFLAG_QUAD) != 0;
        int n = quad ? 4 : 3;
        const SrcVertex* pv[4];
        bool ok = true;
        for (int k = 0; k < n && ok; k++) {
            int idx = poly.vertex[k];
            if (idx < firstV || idx >= firstV + countV) {
                ok = false;
                break;
            }
            pv[k] = &g_vertexArrayBase[idx];
            ok = pv[k]->depth >= 1 && pv[k]->depth <= farLimit;
        }
        if (!ok)
            continue;
        if (!(poly.flags & POLYFLAG_NO_CULL)) {
            int64_t x0 = pv[0]->screenX, y0 = pv[0]->screenY, x1 = pv[1]->screenX, y1 = pv[1]->screenY;
            int64_t x2 = pv[2]->screenX, y2 = pv[2]->screenY;
            // Front when the cross product is not negative. A double-sided quad retries with
            // triangle C, D, A.
            bool front = (y0 - y1) * (x2 - x1) >= (y2 - y1) * (x0 - x1);
            if (!front && quad && (poly.flags & POLYFLAG_DOUBLE_SIDED)) {
                int64_t x3 = pv[3]->screenX, y3 = pv[3]->screenY;
                front = (y2 - y3) * (x0 - x3) >= (y0 - y3) * (x2 - x3);
            }
            if (!front)
                continue;
        }
        if (Outside(pv, n))
            continue;
        RenderVertex rv[4];
        for (int k = 0; k < n; k++) {
            const SrcVertex& v = *pv[k];
            float z = static_cast<float>(v.depth);
            rv[k].sx = static_cast<float>(g_projScaleXCurrent) * v.camX / z + static_cast<float>(g_screenCenterX);
            rv[k].sy = static_cast<float>(g_screenCenterY) - static_cast<float>(g_projScaleY) * v.camY / z;
            // Unlike racer vertices, no depth bias is applied and the alpha is opaque.
            rv[k].sz = z / farClip;
            rv[k].rhw = 1.0f / z;
            // The tint is clamped at both ends per vertex here, and the stored colours are left
            // unchanged.
            rv[k].color = Colour13(TintedChannel(v.colorR, tint ? g_colorTintR : 0),
                                   TintedChannel(v.colorG, tint ? g_colorTintG : 0),
                                   TintedChannel(v.colorB, tint ? g_colorTintB : 0), 255);
            rv[k].specular = 0;
            rv[k].u = g_uvLUT256[(poly.uv[k][0] >> 16) & 0xFF];
            rv[k].v = g_uvLUT256[(poly.uv[k][1] >> 16) & 0xFF];
        }
        R_SetTexture(poly.tpage);
        R_SetTexEnv(R_TEXENV_ADD_SIGNED);
        R_DrawTriFan(rv, n);
    }
}

void RenderCharacterOnPodium(int xOff, int yOff, int zOffset, int angleC, int angleD, int angleE, Player* player) {
    FixedPlacement(xOff, yOff, zOffset, angleC, angleD, angleE, player);
}

void RenderCharacterCredits(int angleA, int angleB, int zOffset, int angleC, int angleD, int angleE,
                            Player* player) {
    // The first two arguments are used as the camera-space x and y offsets.
    FixedPlacement(angleA, angleB, zOffset, angleC, angleD, angleE, player);
}

// Exports BodyMatrix row-major at 12 fraction bits.
void CharacterBodyMatrix(int heading, int roll, int pitch, int out[9]) {
    Mat3 b = BodyMatrix(heading, roll, pitch);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[r * 3 + c] = b.m[r][c];
}
