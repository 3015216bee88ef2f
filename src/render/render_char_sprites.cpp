// Effect sprites and shadows: every decoration projects a point or a few with the integer view
// matrix, rejects early, picks a texel rectangle, fades with the distance fog and draws one quad,
// its depth pulled a little towards the camera so that the surface it sits on does not hide it.
#include "render/render_char_sprites.h"

#include <cmath>
#include <cstring>

#include "core/balloon_set.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "anim/animation_player.h"
#include "net/net_protocol.h"
#include "net/network.h"
#include "physics/ground_collision.h"
#include "render/camera.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/texture.h"
#include "render/hud_full.h"
#include "render/particle_draw.h"
#include "render/render_character_d3d.h"
#include "render/render_grid_d3d.h"
#include "render/render_scene.h"
#include "render/render_track_d3d.h"
#include "track/track_load.h"

// Texture page of each balloon quadrilateral, indexed like kBalloonQuads; a quad whose page is not
// ready is skipped.
uint8_t g_balloonPolyTpage[BALLOON_POLY_COUNT];
// Four world-unit corners (x, y, z) per pickup shadow, read three values per corner by
// SubmitGroundShadow.
int32_t g_pickupShadowVerts[PICKUP_SHADOW_QUADS][12];
// Per track id, pairs of (object index, shadow quad) ended by a negative object index; each list
// starts out empty because its first entry is -1.
int16_t g_pickupShadowList[6][2 * PICKUP_SHADOW_QUADS + 1] = {{-1}, {-1}, {-1}, {-1}, {-1}, {-1}};
// Two object indices whose moving shadows the KORBEL_FACTORY track draws; -1 means none.
int g_factoryShadowObjects[2] = {-1, -1};
// Per player (five), GATE_HISTORY_ENTRIES records of 32 values; the ribbon reads elements 5, 6 and
// 7 of each as a world position.
int32_t g_gateHistoryBuf[5][GATE_HISTORY_ENTRIES][32];

// ---- shared helpers ----

void SpriteToCamera(int64_t dx, int64_t dy, int64_t dz, int64_t out[3]) {
    // Each output is the dot product of the offset with one column of the view matrix, where 4096
    // stands for 1; with the identity matrix (0, 0, 100) stays (0, 0, 100). The division truncates
    // toward zero.
    for (int j = 0; j < 3; j++)
        out[j] = (dx * g_viewMtx[j] + dy * g_viewMtx[3 + j] + dz * g_viewMtx[6 + j]) / 4096;
}

int SpriteScreenRect(const int64_t cam[3], int64_t depth, int hw, int hh, float rect[4]) {
    // Depth below 1 is refused before the divisions. Half sizes scale by the projection factor
    // over depth, so doubling the depth halves the rectangle; screen y grows downward, hence the
    // subtraction.
    if (depth < 1)
        return 0;
    int64_t x0 = g_screenCenterX + (cam[0] - hw) * g_projScaleXCurrent / depth;
    int64_t x1 = g_screenCenterX + (cam[0] + hw) * g_projScaleXCurrent / depth;
    int64_t y0 = g_screenCenterY - (cam[1] + hh) * g_projScaleY / depth;
    int64_t y1 = g_screenCenterY - (cam[1] - hh) * g_projScaleY / depth;
    // Only rectangles wholly outside the clip window are refused; partly visible ones are returned
    // unclipped.
    if (x1 < g_clipLeft || x0 > g_clipRight || y1 < g_clipTop || y0 > g_clipBottom)
        return 0;
    rect[0] = static_cast<float>(x0);
    rect[1] = static_cast<float>(y0);
    rect[2] = static_cast<float>(x1);
    rect[3] = static_cast<float>(y1);
    return 1;
}

// Keeps indices into the 256-entry g_uvLUT256 in range.
static int ClampTexel(int t) {
    return t < 0 ? 0 : t > 255 ? 255 : t;
}

static void SpriteDrawUV(const float rect[4], float sz, float rhw, uint32_t color, float u0, float v0, float u1,
                         float v1) {
    RenderVertex q[4];
    // Corners run top-left, top-right, bottom-right, bottom-left; all four share one depth, rhw
    // and colour.
    const float xs[4] = {rect[0], rect[2], rect[2], rect[0]};
    const float ys[4] = {rect[1], rect[1], rect[3], rect[3]};
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v0, v0, v1, v1};
    for (int k = 0; k < 4; k++)
        q[k] = {xs[k], ys[k], sz, rhw, color, 0, us[k], vs[k]};
    R_DrawQuad(q);
}

void SpriteDrawTexels(const float rect[4], float sz, float rhw, uint32_t alpha, int u, int v, int w, int h) {
    // u + w - 1 is the last texel inclusive: u = 96, w = 48 reads texels 96 to 143. The alpha goes
    // into the top byte over white.
    SpriteDrawUV(rect, sz, rhw, (alpha << 24) | 0xFFFFFFu, g_uvLUT256[ClampTexel(u)],
                 g_uvLUT256[ClampTexel(v)], g_uvLUT256[ClampTexel(u + w - 1)], g_uvLUT256[ClampTexel(v + h - 1)]);
}

int SpriteFogAlpha(double q, int m, double factor) {
    // Full m up to 0.7, 0 beyond 0.9, and in between |(q - 0.9) * factor| capped at 255,
    // independent of m: with factor 1275, q = 0.75 gives 191; with 960, q = 0.8 gives 96.
    if (q <= 0.7)
        return m;
    if (q > 0.9)
        return 0;
    int a = static_cast<int>((q - 0.9) * factor);
    a = a < 0 ? -a : a;
    return a > 255 ? 255 : a;
}

float SpriteFar() {
    // A far clip of zero or below falls back to 88064, as in SpriteFarTimes8.
    return g_farClipFloat > 0.0f ? g_farClipFloat : 88064.0f;
}

int64_t SpriteFarTimes8() {
    return g_farClipTimes8 > 0 ? g_farClipTimes8 : 88064;
}

int SpritePageReady(int tpage) {
    // Pages outside the table count as not ready.
    return tpage >= 0 && tpage < TPAGE_COUNT && g_tpageStateArray[tpage] == TPAGE_READY;
}

namespace {

// One row of the camera-facing sprite table.
struct FacingSprite {
    // Half width and height in units, scaled by the anchor's depth.
    int hw, hh;
    // Nearest depth drawn, and the pull subtracted from the depth before fog, z and rhw are
    // derived.
    int nearLimit, bias;
    float farAdjust;      // added to the far distance of the fog and depth fractions
    // Passed as m to SpriteFogAlpha: the alpha up to 0.7 of the far distance.
    int maxAlpha;
    double fogFactor;
};

// Projects, rejects, fogs and draws one camera-facing sprite whose anchor is (dx, dy, dz) units
// from the eye; returns 1 when it was drawn.
int DrawFacing(int64_t dx, int64_t dy, int64_t dz, const FacingSprite& s, int tpage, float u0, float v0, float u1,
               float v1, uint32_t rgb = 0xFFFFFFu) {
    int64_t cam[3];
    SpriteToCamera(dx, dy, dz, cam);
    int64_t depth = cam[2];
    // Every rejection comes before any state change, so a refused sprite leaves the bound texture
    // untouched.
    if (depth <= 0 || depth > SpriteFarTimes8() || depth < s.nearLimit)
        return 0;
    float rect[4];
    if (!SpriteScreenRect(cam, depth, s.hw, s.hh, rect) || !SpritePageReady(tpage))
        return 0;
    // Example for a character sprite (bias 24, farAdjust -24) at depth 1000 with the default far:
    // bd = 976, bf = 88040, so z is about 0.0111 and alpha is the full 255.
    float bd = static_cast<float>(depth - s.bias);
    float bf = SpriteFar() + s.farAdjust;
    // A pulled depth under 1 would push rhw above 1 or divide by zero, and a far sum of zero or
    // less would break the fractions.
    if (bd < 1.0f || bf <= 0.0f)
        return 0;
    int alpha = SpriteFogAlpha(bd / bf, s.maxAlpha, s.fogFactor);
    if (alpha == 0)
        return 0;
    R_SetTexture(tpage);
    SpriteDrawUV(rect, bd / bf, 1.0f / bd, (static_cast<uint32_t>(alpha) << 24) | rgb, u0, v0, u1, v1);
    return 1;
}

float Texel(int t) {
    return g_uvLUT256[ClampTexel(t)];
}

// Anchor of a racer raised by `raise` (20.12, negative is up), relative to the eye in units.
void RacerAnchor(const Player* p, int raise, int64_t d[3]) {
    // Player positions are 20.12; the camera orient is subtracted at that precision and the result
    // shifted to units. Y is negated and the raise subtracted, so a raise of -0x64000 lifts the
    // anchor 0x64 = 100 units.
    d[0] = (static_cast<int64_t>(p->posX) - g_camOrientX) >> 12;
    d[1] = (-static_cast<int64_t>(p->posY) - raise - g_camOrientY) >> 12;
    d[2] = (static_cast<int64_t>(p->posZ) - g_camOrientZ) >> 12;
}

// A projected corner: screen position and camera depth (units).
struct Corner {
    float sx, sy;
    int64_t camX, camY, depth;
};

void ProjectWorld(int64_t x, int64_t y, int64_t z, Corner* c) {
    int64_t cam[3];
    // Arguments are world units. The screen position is always computed, dividing by at least 1,
    // while the stored depth keeps the true camera z so callers can reject corners behind the eye.
    SpriteToCamera(x - g_camIntX, y - g_camIntY, z - g_camIntZ, cam);
    c->camX = cam[0];
    c->camY = cam[1];
    c->depth = cam[2];
    int64_t d = cam[2] < 1 ? 1 : cam[2];
    c->sx = static_cast<float>(g_screenCenterX) + static_cast<float>(cam[0] * g_projScaleXCurrent) / d;
    c->sy = static_cast<float>(g_screenCenterY) - static_cast<float>(cam[1] * g_projScaleY) / d;
}

// 1 when every corner lies beyond one and the same edge of the viewport.
bool CornersOutside(const Corner* c, int n) {
    // A quad is refused only when all corners pass the same edge; corners split between, say, the
    // left and top edges keep it.
    bool left = true, up = true, right = true, down = true;
    for (int i = 0; i < n; i++) {
        left = left && c[i].sx < g_clipLeft;
        up = up && c[i].sy < g_clipTop;
        right = right && c[i].sx > g_clipRight;
        down = down && c[i].sy > g_clipBottom;
    }
    return left || up || right || down;
}

// Winding of three projected corners: 1 when they face the camera (mirror-aware).
bool FacesCamera(const Corner& a, const Corner& b, const Corner& c) {
    // Signed area of the projected triangle, where zero counts as facing; mirror mode flips the
    // test because a mirrored screen reverses the winding.
    double w = static_cast<double>(a.sy - b.sy) * (c.sx - b.sx) - static_cast<double>(a.sx - b.sx) * (c.sy - b.sy);
    return g_mirrorMode ? w <= 0 : w >= 0;
}

// A quad from projected corners, each with its own depth pull and alpha.
void DrawCornerQuad(const Corner* c, float pull, float farUsed, const int alpha[4], const float u[4], const float v[4],
                    uint32_t rgb = 0xFFFFFFu) {
    RenderVertex q[4];
    for (int k = 0; k < 4; k++) {
        // Each corner's depth is pulled and clamped to at least 1 before z = bd / farUsed and rhw
        // = 1 / bd; a negative pull pushes the quad away.
        float bd = static_cast<float>(c[k].depth) - pull;
        if (bd < 1.0f)
            bd = 1.0f;
        q[k] = {c[k].sx, c[k].sy, bd / farUsed, 1.0f / bd, (static_cast<uint32_t>(alpha[k]) << 24) | rgb, 0, u[k], v[k]};
    }
    R_DrawQuad(q);
}

// Texels 0-32 across and 48-80 down of the 256-texel page: 0.125 * 256 = 32, 0.1875 * 256 = 48,
// 0.3125 * 256 = 80.
const float kShadowU[4] = {0.0f, 0.125f, 0.125f, 0.0f};
const float kShadowV[4] = {0.1875f, 0.1875f, 0.3125f, 0.3125f};

}  // namespace

// ---- camera-facing sprites ----

void SubmitCharacterSprite(Player* player, int yOffset, int charId) {
    if (!player || charId < 0 || charId >= CHAR_COUNT)
        return;
    // 40-unit half sizes, nothing nearer than 25, pulled 24 toward the eye with the fog far
    // distance shortened by the same 24.
    static const FacingSprite s = {40, 40, 25, 24, -24.0f, 255, 1275.0};
    int64_t d[3];
    RacerAnchor(player, yOffset, d);
    // 48-texel cells along v = 48 starting at u = 96, so charId 2 reads texels 192-239; id 9 has
    // its own cell at (192, 96).
    int u = charId == 9 ? 192 : 48 * charId + 96, v = charId == 9 ? 96 : 48;
    R_SetTexEnv(R_TEXENV_MODULATE);
    DrawFacing(d[0], d[1], d[2], s, g_tpageCharBase, Texel(u), Texel(v), Texel(u + 47), Texel(v + 47));
}

void RenderItemSprite(Player* player, int modelId, int itemType) {
    (void)modelId;   // every character shows the same icon
    if (!player || itemType < 1 || itemType > 8)
        return;
    static const FacingSprite s = {32, 16, 73, 72, -72.0f, 255, 1275.0};
    int64_t d[3];
    RacerAnchor(player, player->itemHeightMod, d);
    // Four 64 by 32 icons per row from v = 144: itemType 6 gives u = (5 % 4) * 64 = 64, v = 144 +
    // (5 / 4) * 32 = 176.
    int u = ((itemType - 1) % 4) * 64, v = 144 + ((itemType - 1) / 4) * 32;
    R_SetTexEnv(R_TEXENV_MODULATE);
    DrawFacing(d[0], d[1], d[2], s, g_tpageCharBase, Texel(u), Texel(v), Texel(u + 63), Texel(v + 31));
}

void RenderPlayerItemEffect(Player* player, int yOffset, int effectState, int effectYMod) {
    if (!player)
        return;
    if (effectState >= 1 && effectState <= 59 && g_raceOrder[2] != 0)
        return;   // the magnet blinks while it runs out
    // effectYMod is clamped to plus or minus 48 and trades width for height: mod 16 gives half
    // width 32 and half height 64.
    int mod = effectYMod < -48 ? -48 : effectYMod > 48 ? 48 : effectYMod;
    FacingSprite s = {48 - mod, 48 + mod, 73, 72, -24.0f, 128, 1275.0};
    int tpage = g_tpageCharBase, u = 128, v = 176;
    // A non-negative state shows an eight-frame animation, four 64-texel frames per row on
    // g_tpagePlayfield2 (phase 5: u = 64, v = 64); a negative state shows the fixed cell (128,
    // 176) of the character page.
    if (effectState >= 0) {
        int p = g_itemEffectAnimPhase & 7;
        tpage = g_tpagePlayfield2;
        u = (p % 4) * 64;
        v = (p / 4) * 64;
    }
    int64_t d[3];
    RacerAnchor(player, yOffset, d);
    // Depth writes are off between the push and the pop, so this half-transparent sprite does not
    // hide later draws.
    R_PushState();
    R_SetDepthWrite(0);
    R_SetTexEnv(R_TEXENV_MODULATE);
    DrawFacing(d[0], d[1], d[2], s, tpage, Texel(u), Texel(v), Texel(u + 63), Texel(v + 63));
    R_PopState();
}

void RenderHiddenSubEntry(int x, int h, int z) {
    static const FacingSprite s = {12, 12, 1, 0, 0.0f, 255, 1275.0};
    // Arguments are world units; the ring turns through 16 frames, each 1/16 of the page wide,
    // along its top row.
    float u0 = static_cast<float>(g_ringAnimFrame & 15) / 16.0f;
    R_SetTexEnv(R_TEXENV_MODULATE);
    DrawFacing(static_cast<int64_t>(x) - g_camIntX, static_cast<int64_t>(h) - g_camIntY,
               static_cast<int64_t>(z) - g_camIntZ, s, g_tpageCharBase, u0, 0.0f, u0 + 1.0f / 16.0f, 1.0f / 16.0f);
}

void DrawItemBoxD3D() {
    for (int i = 0; i < RING_CHASE_COUNT; i++) {
        const int32_t* r = g_ringChaseArray[i];
        // Only entries whose seventh value is positive are drawn; positions go from 1/256 units to
        // units, with Y negated before the shift.
        if (r[6] > 0)
            RenderHiddenSubEntry(r[0] >> 8, -r[1] >> 8, r[2] >> 8);
    }
}

void DrawCollectEffectsD3D(CollectEffect* buf) {
    if (!buf)
        return;
    // additive records whether a pushed additive state is open, so blend state changes only where
    // a run of additive effects starts or ends; the pop after the loop closes a run that reaches
    // the last entry.
    int additive = 0;
    R_SetTexEnv(R_TEXENV_MODULATE);
    for (int i = 0; i < COLLECT_EFFECT_COUNT; i++) {
        const CollectEffect& e = buf[i];
        if (e.lifetime == 0)
            continue;
        // Additive when bit 5 of halfW is set and bit 4 is not.
        int add = !(e.halfW & 0x10) && (e.halfW & 0x20);
        if (add != additive) {
            if (add) {
                R_PushState();
                R_SetBlendMode(R_BLEND_ADDITIVE);
            } else {
                R_PopState();
            }
            additive = add;
        }
        int size = e.billboardSize < 0 ? 0 : e.billboardSize;
        // Alpha cap 128 for bit 4, 192 when additive, else 255, with fog factor 960; a negative
        // billboard size is drawn as 0.
        FacingSprite s = {size, size, 73, 72, 16.0f, (e.halfW & 0x10) ? 128 : add ? 192 : 255, 960.0};
        // A zero animDiv stays on frame 0 instead of dividing by zero. u wraps to the page: base
        // 192, span 32 and frame 3 give 288 & 0xFF = 32.
        int frame = e.animDiv ? e.timer / e.animDiv : 0;
        int u = frame * e.uvSpan + e.uvBaseX, v = e.uvBaseY;
        DrawFacing(static_cast<int64_t>(e.posX >> 8) - g_camIntX, static_cast<int64_t>(-e.posY >> 8) - g_camIntY,
                   static_cast<int64_t>(e.posZ >> 8) - g_camIntZ, s, e.tpage, Texel(u & 0xFF), Texel(v),
                   Texel((u & 0xFF) + e.uvSpan - 1), Texel(v + e.uvSpan - 1));
    }
    if (additive)
        R_PopState();
}

// ---- shadows on the ground ----

void SubmitGroundShadow(const int32_t* quad) {
    if (!quad || !SpritePageReady(g_tpageCharBase))
        return;
    Corner c[4];
    for (int k = 0; k < 4; k++)
        ProjectWorld(quad[3 * k], quad[3 * k + 1], quad[3 * k + 2], &c[k]);
    int farDepth = g_farClipDepth > 0 ? g_farClipDepth : TRACK_DEFAULT_OBJECT_DEPTH;
    // Mean depth of corners 0 and 2 divided by 8, plus 11, must stay under the object far depth:
    // depths 4000 and 4400 give (8400 >> 4) + 11 = 536.
    if (c[0].depth < 1 || c[2].depth < 1 || ((c[0].depth + c[2].depth) >> 4) + 11 >= farDepth)
        return;
    if (c[1].depth < 1 || c[3].depth < 1 || CornersOutside(c, 4) || !FacesCamera(c[0], c[1], c[2]))
        return;
    float farF = SpriteFar() - 20.0f;
    int alpha[4], any = 0;
    for (int k = 0; k < 4; k++) {
        // Each corner must be at least 21 deep so its depth after the 20-unit pull stays at least
        // 1; fog uses that pulled depth over a far distance also shortened by 20.
        if (c[k].depth < 21)
            return;
        alpha[k] = SpriteFogAlpha((c[k].depth - 20) / farF, 128, 1275.0);
        any |= alpha[k];
    }
    // Nothing is drawn when all four corners are fully fogged.
    if (!any)
        return;
    R_SetTexture(g_tpageCharBase);
    R_SetTexEnv(R_TEXENV_MODULATE);
    DrawCornerQuad(c, 20.0f, farF, alpha, kShadowU, kShadowV);
}

void GroundSquareCorners(int worldX, int worldY, int worldZ, int half, int32_t quad[12]) {
    // Ground under the point, searched from its height down (terrain Y points down).
    int32_t ground = QueryTerrainHeight(Wrap32(static_cast<int64_t>(worldX) * 4096),
                                        Wrap32(static_cast<int64_t>(worldZ) * 4096),
                                        Wrap32(-static_cast<int64_t>(worldY) * 4096));
    // The ground height comes back in 20.12 with Y down; negated and shifted, it becomes a unit
    // height with Y up.
    int64_t gy = -static_cast<int64_t>(ground) >> 12;
    // A flat normal is the default, kept whenever no usable face is found.
    int64_t nx = 0, ny = -4096, nz = 0;
    // The face hit is numbered within its surface.
    const TerSurface* surf =
        g_trackSurfaceData && g_qtSurfIdx >= 0 && g_qtSurfIdx < g_terSurfaceCount ? &g_trackSurfaceData[g_qtSurfIdx] : nullptr;
    // The surface and face indices are read from the globals the terrain query leaves behind, each
    // checked against its table before use.
    int face = surf && g_qtEdgeIdx >= 0 && g_qtEdgeIdx < surf->faceCount ? surf->faceBase + g_qtEdgeIdx : -1;
    if (g_terFaceTable && face >= 0 && face < g_terFaceCount) {
        const TerFace& f = g_terFaceTable[face];
        // Only faces whose normal Y is below -256 (of 4096) tilt the square; steeper faces keep it
        // flat, which also keeps the divisor below away from zero.
        if (f.normalY < -256) {
            nx = f.normalX;
            ny = f.normalY;
            nz = f.normalZ;
        }
    }
    // The square lies in the ground's plane: its height follows the slope under each corner.
    static const int signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int k = 0; k < 4; k++) {
        int64_t dx = signs[k][0] * static_cast<int64_t>(half), dz = signs[k][1] * static_cast<int64_t>(half);
        // With nx = 1024, ny = -4096, nz = 0 and the corner at dx = -32, dy = (1024 * -32) / -4096
        // = 8.
        int64_t dy = (nx * dx + nz * dz) / ny;
        quad[3 * k] = Wrap32(worldX + dx);
        quad[3 * k + 1] = Wrap32(gy + dy);
        quad[3 * k + 2] = Wrap32(worldZ + dz);
    }
}

void DrawMovingPickupShadow(int worldX, int worldY, int worldZ, int scale) {
    if (!SpritePageReady(g_tpageCharBase))
        return;
    int32_t quad[12];
    GroundSquareCorners(worldX, worldY, worldZ, scale, quad);
    Corner c[4];
    for (int k = 0; k < 4; k++) {
        ProjectWorld(quad[3 * k], quad[3 * k + 1], quad[3 * k + 2], &c[k]);
        if (c[k].depth < 1)
            return;
    }
    int farDepth = g_farClipDepth > 0 ? g_farClipDepth : TRACK_DEFAULT_OBJECT_DEPTH;
    if (((c[0].depth + c[2].depth) >> 4) + 11 >= farDepth || CornersOutside(c, 4) || !FacesCamera(c[0], c[1], c[2]))
        return;
    float farF = SpriteFar();
    int alpha[4];
    for (int k = 0; k < 4; k++)
        alpha[k] = SpriteFogAlpha(c[k].depth / farF, 128, 1275.0);
    R_SetTexture(g_tpageCharBase);
    R_SetTexEnv(R_TEXENV_MODULATE);
    DrawCornerQuad(c, 16.0f, farF, alpha, kShadowU, kShadowV);
}

void DrawPickupShadows() {
    // Only tracks with ids from BALMIR_ISLAND through KORBEL_FACTORY have pickup shadows, and only
    // once the object array exists.
    if (g_trackId < TRACK_BALMIR_ISLAND || g_trackId > TRACK_KORBEL_FACTORY || !g_objectStructArray)
        return;
    int total = g_totalObjects < MAX_TRACK_OBJECTS ? g_totalObjects : MAX_TRACK_OBJECTS;
    if (g_trackId == TRACK_KORBEL_FACTORY) {
        for (int idx : g_factoryShadowObjects) {
            if (idx < 0 || idx >= total || g_objectStructArray[idx].flags == -1)
                continue;
            const TrackObject& o = g_objectStructArray[idx];
            // The search for ground starts 32 units off the pivot height; the shadow is a square
            // of half side 32.
            DrawMovingPickupShadow(o.pivot[0], o.pivot[1] + 32, o.pivot[2], 32);
        }
    }
    const int16_t* list = g_pickupShadowList[g_trackId];
    // Walks (object, quad) pairs until a negative object index; the k + 1 bound keeps both reads
    // inside the row.
    for (int k = 0; k + 1 < 2 * PICKUP_SHADOW_QUADS + 1 && list[k] >= 0; k += 2) {
        int obj = list[k], quad = list[k + 1];
        // A pair naming an object past the clamped total, a bad quad or a removed object (flags
        // -1) is skipped without ending the list.
        if (obj >= total || quad < 0 || quad >= PICKUP_SHADOW_QUADS || g_objectStructArray[obj].flags == -1)
            continue;
        SubmitGroundShadow(g_pickupShadowVerts[quad]);
    }
}

void DrawFootShadows() {
    if (!SpritePageReady(g_tpageCharBase))
        return;
    int64_t far8 = SpriteFarTimes8();
    float farF = SpriteFar() - 28.0f;
    // A 32-texel square at texel (0, 48).
    const float us[4] = {g_uvLUT256[0], g_uvLUT256[31], g_uvLUT256[31], g_uvLUT256[0]};
    const float vs[4] = {g_uvLUT256[48], g_uvLUT256[48], g_uvLUT256[79], g_uvLUT256[79]};
    R_PushState();
    R_SetDepthWrite(0);
    R_SetTexture(g_tpageCharBase);
    R_SetTexEnv(R_TEXENV_MODULATE);
    for (int s = 0; s < FOOT_SHADOW_SLOTS; s++) {
        // Only slots whose fourth control value is non-zero carry a shadow.
        if (!g_footShadowCtrl[s][3])
            continue;
        Corner c[4];
        bool ok = true;
        for (int k = 0; k < 4 && ok; k++) {
            SrcVertex& v = g_footShadowVerts[s][k];
            ProjectWorld(v.posX, v.posY, v.posZ, &c[k]);
            // Depth 29 keeps the 28-unit pull at least 1. Screen position and pulled depth are
            // written back into each tested vertex; a failing corner stops the loop, so later
            // corners keep their old values.
            ok = c[k].depth >= 29 && c[k].depth <= far8;
            v.screenX = static_cast<int32_t>(c[k].sx);
            v.screenY = static_cast<int32_t>(c[k].sy);
            v.depth = static_cast<int32_t>(c[k].depth - 28);
        }
        if (!ok || !FacesCamera(c[0], c[1], c[2]) || CornersOutside(c, 4))
            continue;
        int alpha[4];
        for (int k = 0; k < 4; k++)
            alpha[k] = SpriteFogAlpha((c[k].depth - 28) / farF, 192, 960.0);
        DrawCornerQuad(c, 28.0f, farF, alpha, us, vs);
    }
    R_PopState();
}

// ---- water splashes ----

void DrawGroundParticlesD3D(int vpIdx) {
    // The page check is kept apart from the view test, so slots are still freed while the texture
    // is not ready.
    int ready = SpritePageReady(g_tpageParallax1);
    int64_t farDepth = g_farClipDepth > 0 ? g_farClipDepth : TRACK_DEFAULT_OBJECT_DEPTH;
    float farF = SpriteFar() + 16.0f;
    for (int s = 0; s < RIPPLE_SLOT_COUNT; s++) {
        if (!g_renderStateBlock[s])
            continue;
        Corner c[4];
        bool inView = true;
        for (int k = 0; k < 4; k++) {
            // On the water plane at height 0, seen from the eye's height.
            ProjectWorld(g_particleSlots[s][2 * k], 0, g_particleSlots[s][2 * k + 1], &c[k]);
            // Corner depths are compared with the object far depth, not with SpriteFarTimes8.
            inView = inView && c[k].depth >= 1 && c[k].depth <= farDepth;
        }
        // Any other viewport only skips the slot, so a ripple stays alive until its owner loses
        // sight of it.
        if (!inView) {
            if (g_particleOwner[s] == vpIdx)
                g_renderStateBlock[s] = 0;   // out of its owner's view: the slot is free again
            continue;
        }
        if (!ready || CornersOutside(c, 4))
            continue;
        // Eight 32-texel rows, one step every two ages: age 5 gives row 64, and age 16 wraps 256
        // to 0. u from 0.875 to 1 covers texels 224-256.
        int row = ((g_particleAge[s] >> 1) * 32) & 0xFF;
        const float us[4] = {0.875f, 1.0f, 1.0f, 0.875f};
        const float vs[4] = {row / 256.0f, row / 256.0f, (row + 32) / 256.0f, (row + 32) / 256.0f};
        const int alpha[4] = {0x80, 0x80, 0x80, 0x80};
        R_SetTexture(g_tpageParallax1);
        R_SetTexEnv(R_TEXENV_MODULATE);
        // The negative pull pushes the ripple 16 units away, and the far distance grows by 16 to
        // match.
        DrawCornerQuad(c, -16.0f, farF, alpha, us, vs);
    }
}

// ---- warp-gate ribbon ----

void RenderAirWaterEffect(int playerIdx) {
    if (!g_playerBase || playerIdx < 0 || playerIdx >= 5 || !SpritePageReady(g_tpageCharBase))
        return;
    int n = g_playerBase[playerIdx].gateTrailShown;
    if (n < 2)
        return;   // a quad needs two entries
    if (n > GATE_HISTORY_ENTRIES)
        n = GATE_HISTORY_ENTRIES;
    int64_t far8 = SpriteFarTimes8();
    float farF = SpriteFar();
    Corner bottom[GATE_HISTORY_ENTRIES], top[GATE_HISTORY_ENTRIES];
    for (int k = 0; k < n; k++) {
        const int32_t* e = g_gateHistoryBuf[playerIdx][k];
        ProjectWorld(e[5], e[6], e[7], &bottom[k]);
        // The top edge rises 101 - k * (100 / n) units above each entry, tapering the ribbon: n =
        // 5 gives 101, 81, 61, 41, 21, and n = 3 gives 101, 68, 35.
        ProjectWorld(e[5], static_cast<int64_t>(e[6]) + 101 - k * (100 / n), e[7], &top[k]);
    }
    R_PushState();
    R_SetTexture(g_tpageCharBase);
    // Signed-add texturing, with grey 0x808080 as the vertex colour.
    R_SetTexEnv(R_TEXENV_ADD_SIGNED);
    for (int k = 0; k + 1 < n; k++) {
        Corner q[4] = {bottom[k], top[k], top[k + 1], bottom[k + 1]};
        bool ok = true;
        for (const Corner& c : q)
            ok = ok && c.depth >= 1 && c.depth <= far8;
        if (!ok || CornersOutside(q, 4))
            continue;
        int alpha[4];
        for (int j = 0; j < 4; j++) {
            double frac = q[j].depth / farF;
            // Only the two corners of the first entry fade with SpriteFogAlpha; every other corner
            // is 128 up to 0.7 of the far distance and 0 past it.
            int first = (k == 0 && (j == 0 || j == 1));
            alpha[j] = first ? SpriteFogAlpha(frac, 128, 1275.0) : frac <= 0.7 ? 128 : 0;
        }
        // Eight 16-texel columns repeat along the ribbon: k = 9 gives 144 & 0x70 = 16.
        float u0 = static_cast<float>((k * 16) & 0x70) / 256.0f;
        const float us[4] = {u0, u0, u0 + 1.0f / 16.0f, u0 + 1.0f / 16.0f};
        const float vs[4] = {1.0f, 0.9411765f, 0.9411765f, 1.0f};
        DrawCornerQuad(q, 0.0f, farF, alpha, us, vs, 0x808080u);
    }
    R_PopState();
}

// ---- name tags over the other racers of a network race ----

// Glyph x and width of letters (ids 0-25) and digits (26-35) on the name-tag rows.
static const uint8_t kTagGlyphs[36][2] = {
    {0, 6},   {6, 6},   {12, 5},  {17, 6},  {23, 6},  {29, 5},  {34, 6},  {40, 6},  {46, 3},
    {49, 5},  {54, 6},  {60, 5},  {65, 9},  {74, 6},  {80, 6},  {86, 6},  {92, 6},  {98, 5},
    {103, 6}, {109, 5}, {114, 6}, {120, 6}, {126, 9}, {135, 6}, {141, 6}, {147, 6}, {0, 6},
    {6, 5},   {11, 6},  {17, 6},  {23, 6},  {29, 6},  {35, 6},  {41, 6},  {47, 6},  {53, 6},
};

// Glyph id of a name character: letters 0-25, digits 26-35, anything else -1.
int NameTagGlyph(char ch) {
    // Letters map case-insensitively.
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a';
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    if (ch >= '0' && ch <= '9')
        return 26 + ch - '0';
    return -1;
}

// Column of the platform icon for a platform name and region (224: the "none" icon).
int NameTagPlatformColumn(const char* platform, int region) {
    // Only the first character of the platform name matters, and a null name gives the none icon;
    // for 'd' the region picks column 32 (region 1), 64 (region 3) or 0.
    switch (platform ? platform[0] : 0) {
    case 'd':
        return region == 1 ? 32 : region == 3 ? 64 : 0;
    case 'l':
        return 96;
    case 'm':
        return 128;
    case 'w':
        return 160;
    default:
        return 224;
    }
}

void RenderNetworkPlayers() {
    if (!g_playerBase || !(g_isNetworkGame || g_netSessionActive))
        return;
    // Only slots 0-3 are tagged, and the local player's own slot is skipped.
    int local = g_localPlayerIndex & 3;
    int64_t far8 = SpriteFarTimes8();
    float farF = SpriteFar();
    for (int i = 0; i < 4; i++) {
        if (i == local)
            continue;
        const char* name = net_get_slot_name(i);
        if (!name || !name[0])
            continue;
        const Player* p = &g_playerBase[i];
        int64_t d[3], cam[3];
        RacerAnchor(p, -0x64000 + p->yOffset, d);
        SpriteToCamera(d[0], d[1], d[2], cam);
        int64_t depth = cam[2];
        // A racer closer than 97 is skipped so the tag's depth, pulled 96 units, stays at least 1.
        if (depth < 1 || depth > far8 || depth - 96 < 1)
            continue;
        // A fixed projection of 512 over depth around screen point (312, 220), not the viewport's
        // scale and centre.
        int x = static_cast<int>(cam[0] * 512 / depth), y = static_cast<int>(cam[1] * 512 / depth);
        float z = static_cast<float>(depth - 96);
        uint32_t color = (static_cast<uint32_t>(SpriteFogAlpha(depth / farF, 255, 1275.0)) << 24) | 0xFFFFFFu;
        if (!(color >> 24))
            continue;
        // A 16 by 20 icon from an 8 by 10 texel cell, with the name starting 20 pixels to its
        // right at x + 332.
        DrawTexturedQuad(x + 312, 220 - y, z, 16, 20, g_tpageParallax1, 64, 157, 8, 10, color);
        int pen = x + 332;
        // At most 32 characters; a character without a glyph is skipped without moving the pen.
        // Glyphs draw at twice their texel width and 22 pixels tall from 11 texels.
        for (const char* c = name; *c && c - name < 32; c++) {
            int g = NameTagGlyph(*c);
            if (g < 0)
                continue;
            // Letters come from row 189, digits from row 167, their x offsets shifted by 64.
            int row = g < 26 ? 189 : 167;
            int w = kTagGlyphs[g][1];
            DrawTexturedQuad(pen, 234 - y, z, 2 * w, 22, g_tpageParallax1, kTagGlyphs[g][0] + 64, row, w, 11, color);
            pen += 2 * w;
        }
        int col = NameTagPlatformColumn(net_get_slot_platform(i), net_get_slot_region(i));
        // Platform icon: 26 pixels square from a 32-texel cell at row 0, or at (224, 224) for the
        // none icon.
        DrawTexturedQuad(pen + 2, 232 - y, z, 26, 26, 51, col, col == 224 ? 224 : 0, 32, 32, color);
    }
}

// ---- balloons ----

namespace {

struct BalloonVertex {
    int8_t x, y, z;
    int32_t n;   // brightness
};

// Model vertices in units; n scales the light colour for that vertex in BalloonChannel.
const BalloonVertex kBalloonVerts[BALLOON_VERTEX_COUNT] = {
    {-1, -36, -1, 146432},  {-9, -24, -15, 191488},  {-18, -24, 0, 551936},  {-1, -36, 0, 416768},
    {34, -4, 0, 895488},    {17, -4, 30, 1484969},   {19, 18, 33, 1950548},  {38, 18, 0, 1426772},
    {18, -24, 0, 596992},   {9, -24, 16, 782848},    {14, 36, 24, 2008745},  {27, 36, 0, 1905492},
    {1, 45, 1, 2068820},    {-14, 36, 24, 1950548},  {-1, 45, 1, 2031273},   {-9, -24, 16, 638292},
    {-1, -36, 1, 520020},   {-17, -4, 30, 886100},   {-19, 18, 33, 1680212}, {1, 45, 0, 2053801},
    {1, -36, 1, 535040},    {-35, -4, 0, 886100},    {-38, 18, 0, 1432404},  {-27, 36, 0, 1882964},
    {1, 45, -1, 1973076},   {14, 36, -24, 1792852},  {1, -36, 0, 506880},    {-17, -4, -30, 294740},
    {-19, 18, -33, 1439913}, {-14, 36, -24, 1973076}, {-1, 45, -1, 1905492}, {9, -24, -15, 287232},
    {1, -36, -1, 309760},   {17, -4, -30, 281600},   {19, 18, -33, 1239040}, {-1, 45, 0, 1963689},
    {-1, -36, 0, 1567572},  {1, -36, 0, 1567572},    {5, -44, 0, 1552553},   {-5, -44, 0, 1545044},
    {0, -36, -1, 1111380},  {0, -36, 2, 1111380},    {0, -44, 5, 1111380},   {0, -44, -5, 1088852},
    {0, -44, -5, 1291604},  {0, -44, 5, 1336660},    {0, -36, 2, 1314132},   {0, -36, -1, 1314132},
    {-5, -44, 0, 931156},   {5, -44, 0, 931156},     {1, -36, 0, 953684},    {-1, -36, 0, 953684},
};

// Corner vertices and flags (3: either half may face the camera) of the quadrilaterals.
const uint8_t kBalloonQuads[BALLOON_POLY_COUNT][5] = {
    {3, 2, 1, 0, 3},     {7, 6, 5, 4, 1},     {9, 8, 4, 5, 1},     {11, 10, 6, 7, 1},   {14, 13, 10, 12, 1},
    {16, 15, 2, 3, 3},   {6, 18, 17, 5, 1},   {15, 9, 5, 17, 1},   {10, 13, 18, 6, 1},  {12, 10, 11, 19, 3},
    {20, 9, 15, 16, 1},  {18, 22, 21, 17, 1}, {2, 15, 17, 21, 1},  {13, 23, 22, 18, 1}, {19, 11, 25, 24, 3},
    {26, 8, 9, 20, 3},   {22, 28, 27, 21, 1}, {1, 2, 21, 27, 1},   {23, 29, 28, 22, 1}, {24, 25, 29, 30, 1},
    {32, 31, 8, 26, 3},  {28, 34, 33, 27, 1}, {31, 1, 27, 33, 1},  {29, 25, 34, 28, 1}, {30, 29, 23, 35, 3},
    {0, 1, 31, 32, 1},   {34, 7, 4, 33, 1},   {8, 31, 33, 4, 1},   {25, 11, 7, 34, 1},  {35, 23, 13, 14, 3},
    {39, 38, 37, 36, 1}, {43, 42, 41, 40, 1}, {47, 46, 45, 44, 1}, {51, 50, 49, 48, 1},
};

int BalloonChannel(int light, int n) {
    // light * n / 256 plus 0x80000, saturating at 0x1FFFFF: c = 0 gives 64 after the caller's >>
    // 13, and light 256 with n 0x100000 gives 0x100000 + 0x80000 = 0x180000, which is 192.
    int64_t c = static_cast<int64_t>(light) * n / 256;
    return c >= 0x180000 ? 0x1FFFFF : static_cast<int>(c + 0x80000);
}

// The balloon with its centre at camera-relative offset `rel` (units) and view matrix `view`
// (row-major, 4096 = 1; the identity for the results screen).
void DrawBalloon(const int64_t rel[3], const int view[9], int pitch, int yaw, int roll, int lr, int lg, int lb) {
    // Depth of the centre in 20.12: the dot product of rel with the view matrix's third column.
    int64_t raw = (rel[0] * view[2] + rel[1] * view[5] + rel[2] * view[8]);
    int64_t depth = raw >> 12;
    int farDepth = g_farClipDepth > 0 ? g_farClipDepth : TRACK_DEFAULT_OBJECT_DEPTH;
    // Refused when the centre's depth less 95, over 8, passes the object far depth, or when the
    // centre is more than 0x5FFFF / 4096, about 96 units, behind the eye.
    if (((depth - 95) >> 3) > farDepth || raw < -0x5FFFF)
        return;
    int64_t cx = (rel[0] * view[0] + rel[1] * view[3] + rel[2] * view[6]) >> 12;
    int64_t cy = (rel[0] * view[1] + rel[1] * view[4] + rel[2] * view[7]) >> 12;
    int64_t pd = depth < 1 ? 1 : depth;
    int64_t sx = g_screenCenterX + cx * g_projScaleXCurrent / pd, sy = g_screenCenterY - cy * g_projScaleY / pd;
    // A screen radius of 95 units at the centre's depth; the balloon is refused when that square
    // misses the clip window.
    int64_t pr = 95 * g_projScaleXCurrent / pd;
    if (sx + pr < g_clipLeft || sx - pr > g_clipRight || sy + pr < g_clipTop || sy - pr > g_clipBottom)
        return;
    int body[9];
    CharacterBodyMatrix(yaw, roll, pitch, body);
    Corner c[BALLOON_VERTEX_COUNT];
    uint32_t rgb[BALLOON_VERTEX_COUNT];
    int flash = g_colorTintEnable != 0;
    for (int i = 0; i < BALLOON_VERTEX_COUNT; i++) {
        const BalloonVertex& v = kBalloonVerts[i];
        int64_t p[3];
        for (int j = 0; j < 3; j++)
            p[j] = rel[j] + ((v.x * body[j] + v.y * body[3 + j] + v.z * body[6 + j]) >> 12);
        int64_t cam[3];
        for (int j = 0; j < 3; j++)
            cam[j] = (p[0] * view[j] + p[1] * view[3 + j] + p[2] * view[6 + j]) >> 12;
        c[i].camX = cam[0];
        c[i].camY = cam[1];
        // The stored depth is pulled 32 units toward the eye, while the screen position uses the
        // true depth.
        c[i].depth = cam[2] - 32;
        int64_t d = cam[2] < 1 ? 1 : cam[2];
        c[i].sx = static_cast<float>(g_screenCenterX) + static_cast<float>(cam[0] * g_projScaleXCurrent) / d;
        c[i].sy = static_cast<float>(g_screenCenterY) - static_cast<float>(cam[1] * g_projScaleY) / d;
        int ch[3] = {BalloonChannel(lr, v.n) >> 13, BalloonChannel(lg, v.n) >> 13, BalloonChannel(lb, v.n) >> 13};
        // With the colour tint on, the ground plane's lightning tint is added to each channel
        // before the cap at 255.
        if (flash) {
            ch[0] += g_gridTintR;
            ch[1] += g_gridTintG;
            ch[2] += g_gridTintB;
        }
        for (int& x : ch)
            x = x > 255 ? 255 : x;
        rgb[i] = (static_cast<uint32_t>(ch[0]) << 16) | (static_cast<uint32_t>(ch[1]) << 8) | static_cast<uint32_t>(ch[2]);
    }
    float farF = SpriteFar() + 32.0f;
    // All quads read the same 8 by 8 texel cell (128-135, 192-199); the shading comes from the
    // vertex colours.
    const float us[4] = {g_uvLUT256[128], g_uvLUT256[135], g_uvLUT256[135], g_uvLUT256[128]};
    const float vs[4] = {g_uvLUT256[192], g_uvLUT256[192], g_uvLUT256[199], g_uvLUT256[199]};
    R_PushState();
    R_SetTexEnv(R_TEXENV_ADD_SIGNED);
    for (int q = 0; q < BALLOON_POLY_COUNT; q++) {
        const uint8_t* f = kBalloonQuads[q];
        Corner k[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
        bool ok = true;
        for (const Corner& x : k)
            ok = ok && x.depth >= 1 && x.depth <= farF;
        if (!ok)
            continue;
        bool faces = FacesCamera(k[0], k[1], k[2]) || ((f[4] & 2) && FacesCamera(k[2], k[3], k[0]));
        if (!faces || CornersOutside(k, 4) || !SpritePageReady(g_balloonPolyTpage[q]))
            continue;
        RenderVertex rv[4];
        for (int j = 0; j < 4; j++) {
            float bd = static_cast<float>(k[j].depth);
            uint32_t a = static_cast<uint32_t>(SpriteFogAlpha(bd / farF, 255, 1275.0));
            // Alpha is fogged per vertex with cap 255, and the colour is taken by the corner's
            // vertex index.
            rv[j] = {k[j].sx, k[j].sy, bd / farF, 1.0f / bd, (a << 24) | rgb[f[j]], 0, us[j], vs[j]};
        }
        R_SetTexture(g_balloonPolyTpage[q]);
        R_DrawQuad(rv);
    }
    R_PopState();
}

}  // namespace

void RenderBalloonModelForRace(int posX, int posY, int posZ, int pitchAngle, int yawAngle, int rollAngle, int lightX,
                               int lightY, int lightZ) {
    // World units relative to the integer camera, turned by the race view matrix.
    int64_t rel[3] = {static_cast<int64_t>(posX) - g_camIntX, static_cast<int64_t>(posY) - g_camIntY,
                      static_cast<int64_t>(posZ) - g_camIntZ};
    int view[9];
    for (int i = 0; i < 9; i++)
        view[i] = g_viewMtx[i];
    DrawBalloon(rel, view, pitchAngle, yawAngle, rollAngle, lightX, lightY, lightZ);
}

void RenderBalloonModelForResultsScreen(int xOff, int yOff, int zOff, int pitchAngle, int yawAngle, int rollAngle,
                                        int lightX, int lightY, int lightZ) {
    // The identity view treats the offsets as camera space already.
    static const int identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    int64_t rel[3] = {xOff, yOff, zOff};
    DrawBalloon(rel, identity, pitchAngle, yawAngle, rollAngle, lightX, lightY, lightZ);
}

// The balloon set of a balloon race: each present balloon bobs and turns over its shadow.
void AnimateBalloons() {
    int t = g_totalFrames;
    // Each index times its step sweeps 4096 angle steps, so bob, pitch and yaw repeat every 64,
    // 128 and 256 frames.
    int bob = SinA((t & 63) * 64) >> 10;
    int pitch = (SinA((t & 127) * 32) >> 6) & ANGLE_MASK;
    int yaw = (SinA((t & 255) * 16) >> 6) & ANGLE_MASK;
    for (int i = 0; i < BALLOON_COUNT; i++) {
        const BalloonRecord& b = g_balloonArray[i];
        // A negative state marks a balloon that is not present.
        if (b.state < 0)
            continue;
        RenderBalloonModelForRace(b.posX, b.posY + bob, b.posZ, pitch, yaw, 0, b.colorR, b.colorG, b.colorB);
        // A ground shadow is drawn only where the balloon has a shadow quad.
        if (g_collectVertexPtrs[i])
            SubmitGroundShadow(g_collectVertexPtrs[i]);
    }
}
