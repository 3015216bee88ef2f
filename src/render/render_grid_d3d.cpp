// Playfield ground plane: the tile map drawn as a plane at height 0 under the track, so that
// leaving the road shows land, sand, water or city floor and the way back. Tiles whose index
// is flagged off, and the keyed (transparent) texels of water tiles, show the water band.
#include "render/render_grid_d3d.h"

#include <cstring>

#include "core/kelvax_globals.h"
#include "render/camera.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/texture.h"
#include "render/render_scene.h"
#include "render/sky_render.h"
#include "track/track_load.h"

float g_gridUVBuffer[GRID_TILES * 8];
int g_gridTintR = 0, g_gridTintG = 0, g_gridTintB = 0;

// Tile indices that are not drawn: {track, first, last}.
struct GridHole {
    int track, first, last;
};
// Ranges are inclusive: {1, 90, 119} removes tile indices 90 to 119 of track 1, and {2, 0, 0}
// removes only index 0 of track 2.
static constexpr GridHole s_gridHoles[] = {
    {1, 39, 39},   {1, 52, 54},  {1, 90, 119}, {2, 0, 0},    {2, 4, 7},     {2, 77, 78},  {2, 86, 86},
    {2, 88, 88},   {2, 118, 119}, {3, 2, 5},   {3, 91, 119}, {4, 22, 25},   {4, 110, 119},
};

struct GridColorTable {
    unsigned char flags[4 * GRID_TILE_KINDS];
};

// Runs at compile time: every flag starts at 1, then each hole range is cleared in its track's row
// of GRID_TILE_KINDS entries. For example, {2, 4, 7} clears entries 124 to 127, since track 2's
// row starts at 1 * 120.
static constexpr GridColorTable BuildColorTable() {
    GridColorTable t{};
    for (int i = 0; i < 4 * GRID_TILE_KINDS; i++)
        t.flags[i] = 1;
    for (const GridHole& h : s_gridHoles)
        for (int i = h.first; i <= h.last; i++)
            t.flags[(h.track - 1) * GRID_TILE_KINDS + i] = 0;
    return t;
}

static constexpr GridColorTable s_colorTable = BuildColorTable();
const unsigned char* const g_gridColorTable = s_colorTable.flags;

void BuildGridUVTable() {
    // Bits 0-2 of the index pick the column and bits 3-5 the row of an 8 x 8 cell layout, each
    // cell 0.125 wide. Index 10 gives column 2, row 1, so u runs 0.251 to 0.374 and v 0.126 to
    // 0.249. Indices 64 and up reuse the cells of index - 64; the renderer takes them from the
    // second tile page.
    for (int i = 0; i < GRID_TILES; i++) {
        float l = static_cast<float>(i & 7) * 0.125f + 0.001f, r = static_cast<float>(i & 7) * 0.125f + 0.125f - 0.001f;
        float t = static_cast<float>((i >> 3) & 7) * 0.125f + 0.001f;
        float b = static_cast<float>((i >> 3) & 7) * 0.125f + 0.125f - 0.001f;
        float* uv = &g_gridUVBuffer[i * 8];
        // The corner order top-left, top-right, bottom-right, bottom-left matches the order of the
        // four grid points each tile takes in RenderPlayfieldGridD3D.
        uv[0] = l, uv[1] = t;
        uv[2] = r, uv[3] = t;
        uv[4] = r, uv[5] = b;
        uv[6] = l, uv[7] = b;
    }
}

void UpdatePlayfieldGridPositions() {
    float s = g_worldBoundsA;
    // A NaN fails both comparisons and passes through this clamp unchanged, which is why the test
    // below is needed.
    s = s < 20.0f ? 20.0f : s > 30.0f ? 30.0f : s;
    // A bound that is not a number keeps the grid empty rather than spreading NaN.
    if (!(s == s))
        s = 20.0f;
    float B = g_worldBoundsB * s, C = g_worldBoundsC * s, D = g_worldBoundsD * s, E = g_worldBoundsE * s;
    // The four corners go round the rectangle; corner 0 (B, C) and corner 2 (D, E) are the two
    // records RenderHUD passes as the base and upper corners.
    const float corners[4][2] = {{B, C}, {D, C}, {D, E}, {B, E}};
    for (int vp = 0; vp < 4; vp++)
        for (int c = 0; c < 4; c++) {
            // Each viewport owns 48 floats, four 12-float records; only the first two floats of
            // each are set and the rest are cleared.
            float* rec = &g_playfieldVertices[vp * 48 + c * 12];
            memset(rec, 0, 12 * sizeof(float));
            rec[0] = corners[c][0];
            rec[1] = corners[c][1];
        }
}

// Camera-space position of a grid corner.
struct GridPoint {
    float x, y, z;
};

struct GridClipVert {
    float x, y, z, u, v;
};

static GridPoint s_points[(GRID_TILES + 1) * (GRID_TILES + 1)];

// Finds where the edge from behind to front crosses depth 1: with behind.z 0 and front.z 5, t is
// 0.2. A zero span yields t 0, the behind vertex itself, and the result's depth is set to exactly
// 1.
static void GridClipLerp(const GridClipVert& behind, const GridClipVert& front, GridClipVert* out) {
    float span = front.z - behind.z;
    float t = span != 0.0f ? (1.0f - behind.z) / span : 0.0f;
    out->x = behind.x + (front.x - behind.x) * t;
    out->y = behind.y + (front.y - behind.y) * t;
    out->u = behind.u + (front.u - behind.u) * t;
    out->v = behind.v + (front.v - behind.v) * t;
    out->z = 1.0f;
}

// Clips a convex polygon to depth >= 1; returns the new vertex count (at most n + 1).
static int ClipToNearPlane(const GridClipVert* in, int n, GridClipVert* out) {
    int m = 0;
    for (int i = 0; i < n; i++) {
        const GridClipVert& a = in[i];
        const GridClipVert& b = in[(i + 1) % n];
        int aIn = a.z >= 1.0f, bIn = b.z >= 1.0f;
        if (aIn)
            out[m++] = a;
        // An inside vertex is kept, and an edge that crosses depth 1 adds its cut point, always
        // interpolated starting from the behind vertex.
        if (aIn != bIn) {
            GridClipVert cut;
            if (aIn)
                GridClipLerp(b, a, &cut);
            else
                GridClipLerp(a, b, &cut);
            out[m++] = cut;
        }
    }
    return m;
}

static RenderVertex GridVertex(const GridClipVert& p, float farSafe, uint32_t rgb) {
    // Projection uses the depth clamped to at least 1, while the fog and depth values below take
    // the unclamped depth.
    float z = p.z < 1.0f ? 1.0f : p.z;
    // Pushed 64 units away, so a tile under the eye never draws over the track.
    float biased = (p.z + 64.0f) / (farSafe + 64.0f);
    // Alpha is 255 up to a biased depth of 0.7 and falls linearly to 0 at 0.9, since 1275 = 255 /
    // 0.2; biased 0.8 gives 0.1 * 1275, truncated to 127.
    int alpha = biased <= 0.7f ? 255 : biased > 0.9f ? 0 : static_cast<int>((0.9f - biased) * 1275.0f);
    RenderVertex v;
    v.sx = static_cast<float>(g_projScaleXCurrent) * p.x / z + static_cast<float>(g_screenCenterX);
    v.sy = static_cast<float>(g_screenCenterY) - static_cast<float>(g_projScaleY) * p.y / z;
    v.sz = biased;
    v.rhw = 1.0f / z;
    v.color = (static_cast<uint32_t>(alpha) << 24) | rgb;
    v.specular = 0;
    v.u = p.u;
    v.v = p.v;
    return v;
}

static int Overlaps(const RenderVertex* v, int n) {
    int anyRight = 0, anyLeft = 0, anyBelow = 0, anyAbove = 0;
    for (int i = 0; i < n; i++) {
        anyRight |= v[i].sx >= static_cast<float>(g_clipLeft);
        anyLeft |= v[i].sx <= static_cast<float>(g_clipRight);
        anyBelow |= v[i].sy >= static_cast<float>(g_clipTop);
        anyAbove |= v[i].sy <= static_cast<float>(g_clipBottom);
    }
    return anyRight && anyLeft && anyBelow && anyAbove;
}

// Base brightness 224 plus the tint when tinting is on, then clamped: a tint of 50 gives 274, then
// 255, and a tint of -300 gives 0.
static int ChannelWithTint(int tint) {
    int v = 224 + (g_colorTintEnable ? tint : 0);
    return v > 255 ? 255 : v < 0 ? 0 : v;
}

void RenderPlayfieldGridD3D(float* baseVerts, float* upperVerts, RenderCamera* vpConfig) {
    if (!baseVerts || !upperVerts || !vpConfig)
        return;
    if (g_trackId < 1 || g_trackId > 4)
        return;
    float x0 = baseVerts[0], z0 = baseVerts[1];
    // Each tile spans 1/128 of the distance between the two corner records; a NaN step or a plane
    // of zero size draws nothing.
    float dx = (upperVerts[0] - x0) / GRID_TILES, dz = (upperVerts[1] - z0) / GRID_TILES;
    if (!(dx == dx) || !(dz == dz) || (dx == 0.0f && dz == 0.0f))
        return;
    float farSafe = g_farClipFloat > 0.0f ? g_farClipFloat : 88064.0f;
    const float* m = vpConfig->viewMtxF;
    float ex = vpConfig->camFloatX, ez = vpConfig->camFloatZ;
    // The plane lies at height 0, so its height relative to the eye is minus the camera's Y.
    float dh = -vpConfig->camFloatY;
    // Every corner once: neighbouring tiles share them.
    for (int row = 0; row <= GRID_TILES; row++) {
        float pz = z0 + dz * static_cast<float>(row) - ez;
        for (int col = 0; col <= GRID_TILES; col++) {
            float px = x0 + dx * static_cast<float>(col) - ex;
            GridPoint& p = s_points[row * (GRID_TILES + 1) + col];
            p.x = m[0] * px + m[3] * dh + m[6] * pz;
            p.y = m[1] * px + m[4] * dh + m[7] * pz;
            p.z = m[2] * px + m[5] * dh + m[8] * pz;
        }
    }

    uint32_t rgb = (static_cast<uint32_t>(ChannelWithTint(g_gridTintR)) << 16) |
                   (static_cast<uint32_t>(ChannelWithTint(g_gridTintG)) << 8) |
                   static_cast<uint32_t>(ChannelWithTint(g_gridTintB));
    // Depth beyond which the biased fog leaves alpha 0.
    float fogEnd = 0.9f * (farSafe + 64.0f) - 64.0f;
    const unsigned char* drawn = &g_gridColorTable[(g_trackId - 1) * GRID_TILE_KINDS];

    R_PushState();
    // In add-signed mode the vertex colour less one half is added to the texel, so the tint
    // brightens or darkens the ground instead of scaling it.
    R_SetTexEnv(g_colorTintEnable ? R_TEXENV_ADD_SIGNED : R_TEXENV_MODULATE);
    // One pass per tile page keeps the whole plane in two batches.
    for (int pageIdx = 0; pageIdx < 2; pageIdx++) {
        // Tile indices 0-63 are drawn from page g_tpageUIAlt and 64-119 from the next page (t >> 6
        // picks it); a page that is not loaded is skipped along with its tiles.
        int page = g_tpageUIAlt + pageIdx;
        if (page < 0 || page >= TPAGE_COUNT || g_tpageStateArray[page] != TPAGE_READY)
            continue;
        R_SetTexture(page);
        for (int row = 0; row < GRID_TILES; row++) {
            for (int col = 0; col < GRID_TILES; col++) {
                int t = g_tileMap[row * 256 + col];
                if (t >= GRID_TILE_KINDS || (t >> 6) != pageIdx || !drawn[t])
                    continue;
                const GridPoint* c[4] = {
                    &s_points[row * (GRID_TILES + 1) + col],
                    &s_points[row * (GRID_TILES + 1) + col + 1],
                    &s_points[(row + 1) * (GRID_TILES + 1) + col + 1],
                    &s_points[(row + 1) * (GRID_TILES + 1) + col],
                };
                int behind = 0, beyond = 0, fogged = 0;
                for (int i = 0; i < 4; i++) {
                    // A single corner past the far limit drops the whole tile, whereas the near
                    // plane drops a tile only when all four corners are behind it.
                    beyond |= c[i]->z > farSafe;
                    behind += c[i]->z < 1.0f;
                    fogged += c[i]->z > fogEnd;
                }
                // Wholly in the fog, every texel's alpha would be 0: nothing to draw.
                if (beyond || behind == 4 || fogged == 4)
                    continue;
                const float* uv = &g_gridUVBuffer[t * 8];
                GridClipVert q[4];
                for (int i = 0; i < 4; i++)
                    q[i] = {c[i]->x, c[i]->y, c[i]->z, uv[i * 2], uv[i * 2 + 1]};
                // Five slots, because clipping a quad with one corner behind the eye yields five
                // vertices.
                RenderVertex out[5];
                int n = 4;
                if (behind) {
                    GridClipVert clipped[5];
                    n = ClipToNearPlane(q, 4, clipped);
                    if (n < 3)
                        continue;
                    for (int i = 0; i < n; i++)
                        out[i] = GridVertex(clipped[i], farSafe, rgb);
                } else {
                    for (int i = 0; i < 4; i++)
                        out[i] = GridVertex(q[i], farSafe, rgb);
                }
                // The split-screen scissor keeps the tile inside its viewport.
                if (!Overlaps(out, n))
                    continue;
                R_DrawTriFan(out, n);
            }
        }
    }
    R_PopState();
}
