// The environment-mapped 3D logo: seven built-in models (a ring and the letters K, E, L,
// V, A, X as blocks) drawn with a sphere-mapped reflection of the environment page.
#include "render/logo_render.h"

#include <cmath>
#include <cstdint>

#include "core/util.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/r_state.h"
#include "render/gl/texture.h"
#include "render/render_scene.h"

// Per-model caps on vertices and triangles. A letter uses at most 35 pixels x 6 faces x 4 corners
// = 840 vertices and 420 triangles. The ring uses 24 x 8 = 192 vertices and 384 triangles.
#define ENV_MAX_VERTS 1200
#define ENV_MAX_TRIS 1200

// pos and normal are fixed at build time. sx, sy and depth are rewritten on every draw. u and v
// are texels of the environment page and are only valid while uvDone is set for the current draw.
struct EnvVertex {
    int pos[3];
    int normal[3];   // unit normal scaled to 4096
    float sx, sy;
    int depth;
    float u, v;
    int uvDone;
};

struct EnvTri {
    int idx[3];
};

struct EnvModel {
    EnvVertex verts[ENV_MAX_VERTS];
    EnvTri tris[ENV_MAX_TRIS];
    int vertCount, triCount;
    // Rewritten by every RenderEnvMappedModel3D call, then read back by ComputeVertexUV to rotate
    // the normals the same way as the positions.
    int rot[3][3];   // current rotation, 4096 = 1.0
};

// Slot 0 holds the ring and slots 1-6 hold the letters in s_logoLetters order, all filled once by
// BuildEnvModels.
static EnvModel s_envModels[ENV_LOGO_MODELS];
static int s_envBuilt = 0;

// Letters of the name as 5 x 7 pixel rows (bits 4..0 left to right).
static const unsigned char s_logoLetters[6][7] = {
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},   // K
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},   // E
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},   // L
    {0x11, 0x11, 0x11, 0x11, 0x0A, 0x0A, 0x04},   // V
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},   // A
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},   // X
};

// Returns the new vertex index, or -1 once ENV_MAX_VERTS is reached; AddTri then drops any
// triangle using that -1, so an overfull model loses faces instead of overrunning the array.
static int AddVertex(EnvModel* m, double x, double y, double z, double nx, double ny, double nz) {
    if (m->vertCount >= ENV_MAX_VERTS)
        return -1;
    EnvVertex* v = &m->verts[m->vertCount];
    v->pos[0] = static_cast<int>(std::lround(x));
    v->pos[1] = static_cast<int>(std::lround(y));
    v->pos[2] = static_cast<int>(std::lround(z));
    // A zero-length normal keeps len at 1, so it is stored as (0, 0, 0) rather than dividing by
    // zero.
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len <= 0.0)
        len = 1.0;
    v->normal[0] = static_cast<int>(std::lround(nx / len * 4096));
    v->normal[1] = static_cast<int>(std::lround(ny / len * 4096));
    v->normal[2] = static_cast<int>(std::lround(nz / len * 4096));
    return m->vertCount++;
}

static void AddTri(EnvModel* m, int a, int b, int c) {
    if (a < 0 || b < 0 || c < 0 || m->triCount >= ENV_MAX_TRIS)
        return;
    m->tris[m->triCount++] = {{a, b, c}};
}

// A ring around the z axis, tube radius r, ring radius R.
static void BuildRing(EnvModel* m, double R, double r) {
    // Vertices are emitted ring segment by segment, so vertex (i, j) sits at index i * side + j.
    // The index loop below depends on that order.
    const int seg = 24, side = 8;
    for (int i = 0; i < seg; i++)
        for (int j = 0; j < side; j++) {
            double a = 2 * M_PI * i / seg, b = 2 * M_PI * j / side;
            double nx = std::cos(a) * std::cos(b), ny = std::sin(a) * std::cos(b), nz = std::sin(b);
            AddVertex(m, (R + r * std::cos(b)) * std::cos(a), (R + r * std::cos(b)) * std::sin(a), r * std::sin(b),
                      nx, ny, nz);
        }
    for (int i = 0; i < seg; i++)
        for (int j = 0; j < side; j++) {
            // The modulo wraps the last segment and the last tube step back to index 0, closing
            // the torus without seams.
            int a = i * side + j, b = ((i + 1) % seg) * side + j;
            int c = ((i + 1) % seg) * side + (j + 1) % side, d = i * side + (j + 1) % side;
            AddTri(m, a, b, c);
            AddTri(m, a, c, d);
        }
}

// One face of a block: four corners sharing the face normal, two triangles.
static void AddFace(EnvModel* m, const double c[4][3], double nx, double ny, double nz) {
    int k[4];
    for (int i = 0; i < 4; i++)
        k[i] = AddVertex(m, c[i][0], c[i][1], c[i][2], nx, ny, nz);
    AddTri(m, k[0], k[1], k[2]);
    AddTri(m, k[0], k[2], k[3]);
}

// A letter as blocks: each lit pixel a cube, only the faces not hidden by a neighbour.
static void BuildLetter(EnvModel* m, const unsigned char rows[7]) {
    // Each pixel is a 160-unit cube face, and each block spans z from -120 to +120.
    const double s = 160, d = 120;
    // Out-of-grid cells count as unlit, so the outer faces of edge pixels are always emitted.
    auto lit = [&](int col, int row) {
        return col >= 0 && col < 5 && row >= 0 && row < 7 && ((rows[row] >> (4 - col)) & 1);
    };
    for (int row = 0; row < 7; row++)
        for (int col = 0; col < 5; col++) {
            if (!lit(col, row))
                continue;
            // The 5 x 7 grid is centred on the origin with row 0 at the top. For example, column
            // 0, row 0 gives x from -400 to -240 and y from 400 to 560.
            double x0 = (col - 2.5) * s, x1 = x0 + s;
            double y1 = (3.5 - row) * s, y0 = y1 - s;
            double z0 = -d, z1 = d;
            // The corners of every face run the same way round as seen from outside the block. The
            // screen-space winding test in RenderEnvMappedModel3D relies on this.
            const double front[4][3] = {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
            AddFace(m, front, 0, 0, 1);
            const double back[4][3] = {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}};
            AddFace(m, back, 0, 0, -1);
            if (!lit(col - 1, row)) {
                const double f[4][3] = {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}};
                AddFace(m, f, -1, 0, 0);
            }
            if (!lit(col + 1, row)) {
                const double f[4][3] = {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}};
                AddFace(m, f, 1, 0, 0);
            }
            if (!lit(col, row - 1)) {
                const double f[4][3] = {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}};
                AddFace(m, f, 0, 1, 0);
            }
            if (!lit(col, row + 1)) {
                const double f[4][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}};
                AddFace(m, f, 0, -1, 0);
            }
        }
}

static void BuildEnvModels() {
    if (s_envBuilt)
        return;
    // The flag is set before building, so the models are filled only once, by whichever of the
    // three public functions calls first.
    s_envBuilt = 1;
    BuildRing(&s_envModels[0], 900, 160);
    for (int k = 0; k < 6; k++)
        BuildLetter(&s_envModels[k + 1], s_logoLetters[k]);
}

int EnvModelTriangleCount(int modelIdx) {
    BuildEnvModels();
    return modelIdx >= 0 && modelIdx < ENV_LOGO_MODELS ? s_envModels[modelIdx].triCount : 0;
}

int EnvModelVertexCount(int modelIdx) {
    BuildEnvModels();
    return modelIdx >= 0 && modelIdx < ENV_LOGO_MODELS ? s_envModels[modelIdx].vertCount : 0;
}

// r is 2(n.v)n - v in unit length. It is mapped onto the 128-texel circle as 64 + 64 * r / |r +
// (0,0,1)|.
void EnvMapReflectUV(const int n[3], const int v[3], float* u, float* vOut) {
    int64_t ndotv = static_cast<int64_t>(n[0]) * v[0] + static_cast<int64_t>(n[1]) * v[1] +
                    static_cast<int64_t>(n[2]) * v[2];
    double r[3];
    // ndotv / 4096 is the cosine of the angle between the two directions at 4096 scale. Below
    // -4095 they are within a fraction of a degree of opposite. The point then goes on the circle
    // of radius 64 around (64, 64), or to the centre when v has no x or y part.
    if (ndotv / 4096 < -4095) {
        // Facing away: the point goes on the rim, in the direction opposite the view.
        double len = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1]);
        if (len <= 0.0)
            len = 1.0;
        *u = static_cast<float>(64.0 - 64.0 * v[0] / len + 1.0 / 128);
        *vOut = static_cast<float>(64.0 + 64.0 * v[1] / len + 1.0 / 128);
        return;
    }
    // The dividers undo the three 4096 scales and double the dot product, giving unit-length
    // components.
    for (int k = 0; k < 3; k++)
        r[k] = (static_cast<double>(n[k]) * static_cast<double>(ndotv) / 2048.0 / 4096.0 - v[k]) / 4096.0;
    // Example: r = (0, 0, 1) gives m = 2 and the texel (64, 64). r = (1, 0, 0) gives m = 1.414 and
    // u = 109.25. The 1e-6 floor only matters when r nears (0, 0, -1).
    double m = std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1.0) * (r[2] + 1.0));
    if (m < 1e-6)
        m = 1e-6;
    *u = static_cast<float>(64.0 + 64.0 * r[0] / m);
    *vOut = static_cast<float>(64.0 - 64.0 * r[1] / m);
}

static void ComputeVertexUV(EnvModel* m, EnvVertex* vx, int camX, int camY) {
    int n[3];
    // The y column is negated because RenderEnvMappedModel3D negates model y before rotating, so
    // normals stay consistent with the transformed positions.
    for (int i = 0; i < 3; i++)
        n[i] = (m->rot[i][0] * vx->normal[0] - m->rot[i][1] * vx->normal[1] + m->rot[i][2] * vx->normal[2]) / 4096;
    double len = std::sqrt(static_cast<double>(camX) * camX + static_cast<double>(camY) * camY +
                           static_cast<double>(vx->depth) * vx->depth);
    if (len <= 0.0)
        len = 1.0;
    // The view direction runs from the eye to the vertex in camera space, normalised to 4096.
    int v[3] = {static_cast<int>(camX / len * 4096), static_cast<int>(camY / len * 4096),
                static_cast<int>(vx->depth / len * 4096)};
    EnvMapReflectUV(n, v, &vx->u, &vx->v);
    vx->uvDone = 1;
}

void RenderEnvMappedModel3D(int xOff, int yOff, int zBase, int rotA, int rotB, int rotC, int modelIdx,
                            int zNearBias) {
    int tp = g_tpageParallax2;
    // Nothing is drawn for a bad model index or an environment page that is not loaded with
    // pixels.
    if (modelIdx < 0 || modelIdx >= ENV_LOGO_MODELS || tp < 0 || tp >= TPAGE_COUNT ||
        g_tpageStateArray[tp] != TPAGE_READY || !GL_TpageHasPixels(tp))
        return;
    BuildEnvModels();
    EnvModel* m = &s_envModels[modelIdx];
    int64_t sa = SinA(rotA) >> 2, ca = CosA(rotA) >> 2;
    int64_t sb = SinA(rotB) >> 2, cb = CosA(rotB) >> 2;
    int64_t sc = SinA(rotC) >> 2, cc = CosA(rotC) >> 2;
    const int64_t one = 4096;
    // The angle products are divided by one after each multiplication so the entries stay at 4096
    // = 1.0. Nested products such as ca * cb / one * sc are divided again once the third factor is
    // in.
    m->rot[0][0] = static_cast<int>(cb * cc / one);
    m->rot[0][1] = static_cast<int>(-sc);
    m->rot[0][2] = static_cast<int>(sb * cc / one);
    m->rot[1][0] = static_cast<int>((sa * sb + ca * cb / one * sc) / one);
    m->rot[1][1] = static_cast<int>(ca * cc / one);
    m->rot[1][2] = static_cast<int>((ca * sb / one * sc - sa * cb) / one);
    m->rot[2][0] = static_cast<int>((sa * cb / one * sc - sb * ca) / one);
    m->rot[2][1] = static_cast<int>(sa * cc / one);
    m->rot[2][2] = static_cast<int>((cb * ca + sa * sb / one * sc) / one);
    // These are static so the camera-space x and y of each vertex survive until the lazy UV step
    // in the triangle loop. They are sized for the largest model.
    static int camX[ENV_MAX_VERTS], camY[ENV_MAX_VERTS];
    for (int i = 0; i < m->vertCount; i++) {
        EnvVertex* v = &m->verts[i];
        // Model units are scaled down by 8, so the ring radius 900 becomes 112, and y is flipped
        // so model-up becomes screen-up.
        int64_t p[3] = {v->pos[0] / 8, -v->pos[1] / 8, v->pos[2] / 8};
        int64_t c[3];
        for (int r = 0; r < 3; r++)
            c[r] = (m->rot[r][0] * p[0] + m->rot[r][1] * p[1] + m->rot[r][2] * p[2]) / one;
        camX[i] = static_cast<int>(c[0] + xOff);
        camY[i] = static_cast<int>(c[1] + yOff);
        v->depth = static_cast<int>(c[2] + zBase);
        // Clearing uvDone each draw means UVs are computed only for vertices of triangles that
        // pass the tests below, and only once even when shared.
        v->uvDone = 0;
        // Vertices at or behind the eye keep their previous sx and sy. Any triangle using them is
        // rejected by the depth test below before those values are read.
        if (v->depth > 0) {
            v->sx = static_cast<float>(g_dispCenterX + static_cast<int64_t>(camX[i]) * g_dispProjScaleX / v->depth);
            v->sy = static_cast<float>(g_dispCenterY + static_cast<int64_t>(camY[i]) * g_dispProjScaleY / v->depth);
        }
    }
    int pw, ph;
    TpageSize(tp, &pw, &ph);
    // A non-positive far clip falls back to 88064 so the depth divide below stays positive.
    float far = g_farClipFloat > 0.0f ? g_farClipFloat : 88064.0f;
    R_SetTexture(tp);
    R_SetTexEnv(R_TEXENV_MODULATE);
    for (int t = 0; t < m->triCount; t++) {
        EnvVertex* v[3];
        int ok = 1;
        for (int k = 0; k < 3; k++) {
            v[k] = &m->verts[m->tris[t].idx[k]];
            // All three vertices must be in front of the eye both with and without zNearBias.
            ok &= v[k]->depth + zNearBias > 0 && v[k]->depth > 0;
        }
        if (!ok)
            continue;
        // This is the sign of the screen-space cross product, which skips triangles wound the
        // back-facing way.
        if ((v[2]->sy - v[1]->sy) * (v[0]->sx - v[1]->sx) < (v[2]->sx - v[1]->sx) * (v[0]->sy - v[1]->sy))
            continue;
        float minX = v[0]->sx, maxX = v[0]->sx, minY = v[0]->sy, maxY = v[0]->sy;
        for (int k = 1; k < 3; k++) {
            minX = v[k]->sx < minX ? v[k]->sx : minX;
            maxX = v[k]->sx > maxX ? v[k]->sx : maxX;
            minY = v[k]->sy < minY ? v[k]->sy : minY;
            maxY = v[k]->sy > maxY ? v[k]->sy : maxY;
        }
        // The screen bounding box is tested against the display clip rectangle, and triangles
        // entirely outside it are skipped.
        if (maxX < g_dispClipLeft || minX > g_dispClipRight || maxY < g_dispClipTop || minY > g_dispClipBottom)
            continue;
        RenderVertex rv[3];
        for (int k = 0; k < 3; k++) {
            int vi = m->tris[t].idx[k];
            // camX and camY are indexed by the model vertex index, not by the corner k.
            if (!v[k]->uvDone)
                ComputeVertexUV(m, v[k], camX[vi], camY[vi]);
            float dz = static_cast<float>(v[k]->depth + zNearBias);
            rv[k].sx = v[k]->sx;
            rv[k].sy = v[k]->sy;
            // Depth is mapped to 0-1 against the far clip shifted by the same bias.
            rv[k].sz = dz / (zNearBias + far);
            rv[k].rhw = 1.0f / dz;
            // The colour is opaque white under modulate, so the environment texture shows at full
            // brightness.
            rv[k].color = 0xFFFFFFFFu;
            rv[k].specular = 0;
            // Texel coordinates are divided by the actual page size to give 0-1 texture
            // coordinates.
            rv[k].u = v[k]->u / pw;
            rv[k].v = v[k]->v / ph;
        }
        R_DrawTri(rv);
    }
}
