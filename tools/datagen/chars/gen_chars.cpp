// Generated characters: models and lighting tables of the ten racers.
//
// Every model is built from boxes, pyramids and bands in model space (1/16 unit, +y up, the
// figure faces -z, feet at y = -560). Polygons are wound so that (b - a) x (c - a) points
// out of the solid in file order. The polygons and vertices the engine addresses by number
// (face expressions, glowing parts, the fixed-UV and forced-page polygons, the tail tube)
// are placed at exactly those numbers; padding bands fill the gaps.
//
// Texture use (texels, 256 x 256 pages; see the report of the character art):
//   PLAYER00 v 208-231: colour swatches, 8 x 8 patterned cells, character c row
//                       208 + 8 (c / 4), columns u = 64 (c % 4) + 8 k, k = 0 skin, 1 body
//                       (the character's HUD colour), 2 second body colour, 3 shoes or
//                       tyres, 4 gloves, 5 accent, 6 dark, 7 light (Gen_CharSwatchColor).
// Each runner has its own outline (quills back or up, horns, armoured shoulders, a hat) and
// each vehicle its own body (hammer car with stacks, low car with a wing, robot on wheels).
//   PLAYER01 u 160-167, v 64-71: the first polygon of character 6.
//   PLAYER01 u 0-7, v 0-31 in the files (moved to u 128-159, v 64-127 by the glow code):
//                       glowing polygons of characters 5, 7 and 8.
//   PLAYER01 u 64-111, v 16-30: polygon 34 of character 3 (fixed UVs).
//   Face polygons take the rectangles of their expression lists.
#include "chars/gen_chars.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "anim/animation.h"
#include "gen_fs.h"
#include "core/kelvax_types.h"
#include "anim/model_load.h"
#include "core/util.h"

namespace {

struct Builder {
    GenModel m;
    int c;

    GenLimb& Cur() { return m.limbs.back(); }
    int Polys() const { return Gen_ModelPolyCount(m); }
    int Verts() const { return Gen_ModelVertexCount(m); }

    void Limb(int role, int jx, int jy, int jz) {
        GenLimb l;
        l.role = role;
        l.jx = jx;
        l.jy = jy;
        l.jz = jz;
        m.limbs.push_back(l);
    }

    int Vert(int x, int y, int z, int nx, int ny, int nz) {
        GenLimb& l = Cur();
        l.verts.push_back({x, y, z, nx, ny, nz});
        return (int)l.verts.size() - 1;
    }

    // Index the next polygon of the current limb gets (triangles precede quads).
    int NextQuadIndex() const { return Polys(); }
    int NextTriIndex() const {
        int n = 0;
        for (size_t i = 0; i + 1 < m.limbs.size(); i++)
            n += (int)(m.limbs[i].tris.size() + m.limbs[i].quads.size());
        return n + (int)m.limbs.back().tris.size();
    }

    // The engine swaps the page meaning for these characters' polygons after the first.
    uint8_t PageByte(bool player01, int polyIndex) const {
        bool swapped = (c == 3 || c == 6 || c == 9) && polyIndex > 0;
        return (uint8_t)((player01 ? 1 : 0) ^ (swapped ? 1 : 0));
    }

    static void Cell(int charId, int k, uint8_t uv[8]) {
        int u = 64 * (charId % 4) + 8 * k, v = 208 + 8 * (charId / 4);
        uint8_t r[8] = {(uint8_t)(u + 1), (uint8_t)(v + 1), (uint8_t)(u + 6), (uint8_t)(v + 1),
                        (uint8_t)(u + 6), (uint8_t)(v + 6), (uint8_t)(u + 1), (uint8_t)(v + 6)};
        for (int i = 0; i < 8; i++)
            uv[i] = r[i];
    }

    // Orders the corners so the face points away from the inside point (ox, oy, oz).
    void Orient(GenPoly& p, int ox, int oy, int oz) {
        const std::vector<GenVertex>& v = Cur().verts;
        const GenVertex &a = v[p.v[0]], &b = v[p.v[1]], &cc = v[p.v[2]];
        long long ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        long long wx = cc.x - a.x, wy = cc.y - a.y, wz = cc.z - a.z;
        long long nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        long long gx = 0, gy = 0, gz = 0;
        for (int i = 0; i < p.count; i++) {
            gx += v[p.v[i]].x;
            gy += v[p.v[i]].y;
            gz += v[p.v[i]].z;
        }
        gx = gx / p.count - ox;
        gy = gy / p.count - oy;
        gz = gz / p.count - oz;
        if (nx * gx + ny * gy + nz * gz < 0) {
            // reverse the winding, keeping each vertex's texel
            int last = p.count - 1;
            for (int i = 1; i <= last / 2 + (p.count == 4 ? 0 : 0); i++) {
                int j = p.count - i;
                if (j <= i)
                    break;
                int t = p.v[i];
                p.v[i] = p.v[j];
                p.v[j] = t;
                for (int k = 0; k < 2; k++) {
                    uint8_t s = p.uv[i * 2 + k];
                    p.uv[i * 2 + k] = p.uv[j * 2 + k];
                    p.uv[j * 2 + k] = s;
                }
            }
        }
    }

    int Quad(int a, int b, int cc, int d, int ox, int oy, int oz, const uint8_t uv[8],
             bool player01, int flags = 0) {
        GenPoly p;
        p.count = 4;
        p.v[0] = a;
        p.v[1] = b;
        p.v[2] = cc;
        p.v[3] = d;
        for (int i = 0; i < 8; i++)
            p.uv[i] = uv[i];
        p.flags = flags;
        Orient(p, ox, oy, oz);
        int index = NextQuadIndex();
        p.page = PageByte(player01, index);
        Cur().quads.push_back(p);
        return index;
    }

    int Tri(int a, int b, int cc, int ox, int oy, int oz, const uint8_t uv[8], bool player01) {
        if (!Cur().quads.empty()) {
            fprintf(stderr, "kelvax-datagen: triangle after quads in a limb of character %d\n", c);
            abort();
        }
        GenPoly p;
        p.count = 3;
        p.v[0] = a;
        p.v[1] = b;
        p.v[2] = cc;
        p.v[3] = 0;
        for (int i = 0; i < 8; i++)
            p.uv[i] = uv[i];
        p.flags = 0;
        Orient(p, ox, oy, oz);
        int index = NextTriIndex();
        p.page = PageByte(player01, index);
        Cur().tris.push_back(p);
        return index;
    }

    // Four corners of one face of a box, flat normal.
    void BoxFace(int cx, int cy, int cz, int hx, int hy, int hz, int axis, int sign,
                 const uint8_t uv[8], bool player01, int flags = 0) {
        int n[3] = {0, 0, 0};
        n[axis] = sign * 4096;
        int ax1 = (axis + 1) % 3, ax2 = (axis + 2) % 3;
        int h[3] = {hx, hy, hz};
        int base[3] = {cx, cy, cz};
        const int sgn[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        int idx[4];
        for (int k = 0; k < 4; k++) {
            int p[3] = {base[0], base[1], base[2]};
            p[axis] += sign * h[axis];
            p[ax1] += sgn[k][0] * h[ax1];
            p[ax2] += sgn[k][1] * h[ax2];
            idx[k] = Vert(p[0], p[1], p[2], n[0], n[1], n[2]);
        }
        Quad(idx[0], idx[1], idx[2], idx[3], cx, cy, cz, uv, player01, flags);
    }

    // A box; the front (-z) face first.
    void Box(int cx, int cy, int cz, int hx, int hy, int hz, int colour, bool frontP01 = false) {
        uint8_t uv[8];
        Cell(c, colour, uv);
        const int faces[6][2] = {{2, -1}, {2, 1}, {0, -1}, {0, 1}, {1, 1}, {1, -1}};
        for (int f = 0; f < 6; f++) {
            uint8_t fuv[8];
            bool p01 = f == 0 && frontP01;
            if (p01) {
                uint8_t r[8] = {161, 65, 166, 65, 166, 70, 161, 70};
                for (int i = 0; i < 8; i++)
                    fuv[i] = r[i];
            } else {
                for (int i = 0; i < 8; i++)
                    fuv[i] = uv[i];
            }
            BoxFace(cx, cy, cz, hx, hy, hz, faces[f][0], faces[f][1], fuv, p01);
        }
    }

    // A four-sided pyramid pointing along direction (dx, dy, dz) from a base square.
    void Pyramid(int cx, int cy, int cz, int half, int dx, int dy, int dz, int colour) {
        uint8_t uv[8];
        Cell(c, colour, uv);
        int tip = Vert(cx + dx, cy + dy, cz + dz, dx, dy, dz);
        int b[4];
        // base square perpendicular to the dominant axis of the direction
        int ax = (std::abs(dx) >= std::abs(dy) && std::abs(dx) >= std::abs(dz)) ? 0
               : (std::abs(dy) >= std::abs(dz)) ? 1 : 2;
        const int sgn[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int k = 0; k < 4; k++) {
            int p[3] = {cx, cy, cz};
            p[(ax + 1) % 3] += sgn[k][0] * half;
            p[(ax + 2) % 3] += sgn[k][1] * half;
            b[k] = Vert(p[0], p[1], p[2], dx, dy, dz);
        }
        for (int k = 0; k < 4; k++)
            Tri(b[k], b[(k + 1) % 4], tip, cx, cy, cz, uv, false);
    }

    // Bands of quads around a vertical axis until the model has `target` polygons.
    void PadTo(int target, int cx, int cy, int cz, int r, int colour) {
        int k = target - Polys();
        if (k < 0) {
            fprintf(stderr, "kelvax-datagen: character %d passes polygon %d\n", c, target);
            abort();
        }
        uint8_t uv[8];
        Cell(c, colour, uv);
        int y = cy;
        while (k >= 3) {
            int seg = k > 12 ? 12 : (k - 12 > 0 ? 12 : k);
            if (k - seg > 0 && k - seg < 3)
                seg = k - 3;
            int first = (int)Cur().verts.size();
            for (int s = 0; s < seg; s++) {
                int ang = (s * 4096 / seg) & ANGLE_MASK;
                int sx = g_sinTable[ang] * r / 16384, cz2 = g_cosTable[ang] * r / 16384;
                int nx = g_sinTable[ang] >> 2, nz = g_cosTable[ang] >> 2;
                Vert(cx + sx, y + 12, cz + cz2, nx, 0, nz);
                Vert(cx + sx, y - 12, cz + cz2, nx, 0, nz);
            }
            for (int s = 0; s < seg; s++) {
                int a = first + 2 * s, b = first + 2 * ((s + 1) % seg);
                Quad(a, b, b + 1, a + 1, cx, y, cz, uv, false);
            }
            k -= seg;
            y -= 28;
            r += 4;
        }
        for (int i = 0; i < k; i++)
            BoxFace(cx - 24 + 48 * i, y, cz - r - 2, 16, 12, 2, 2, -1, uv, false);
    }

    void PadVertsTo(int target, int x, int y, int z) {
        if (Verts() > target) {
            fprintf(stderr, "kelvax-datagen: character %d passes vertex %d\n", c, target);
            abort();
        }
        while (Verts() < target)
            Vert(x, y, z, 0, 4096, 0);
    }

    // Head: a front grid of gx x gy quads first (the face polygons), then the other sides.
    void Head(int cy, int hw, int hh, int hd, int gx, int gy) {
        uint8_t skin[8];
        Cell(c, 0, skin);
        int zf = -hd;
        int first = (int)Cur().verts.size();
        for (int j = 0; j <= gy; j++)
            for (int i = 0; i <= gx; i++)
                Vert(-hw + 2 * hw * i / gx, cy + hh - 2 * hh * j / gy, zf, 0, 0, -4096);
        for (int j = 0; j < gy; j++) {
            for (int i = 0; i < gx; i++) {
                int index = NextQuadIndex() - 0;
                int rel = index - 0;
                int a = first + j * (gx + 1) + i;
                uint8_t uv[8];
                bool p01 = false;
                for (int k = 0; k < 8; k++)
                    uv[k] = skin[k];
                // A face polygon takes its neutral expression picture.
                for (int list = 0; list < 2; list++) {
                    for (int k = 0; k < 4; k++) {
                        int face, flag;
                        uint8_t fu[8];
                        if (!GetFaceListRecord(c, list, k, &face, &flag, fu) || face != rel)
                            continue;
                        // slot 0 = d, 1 = c, 2 = b, 3 = a
                        const int slotOf[4] = {3, 2, 1, 0};
                        for (int vtx = 0; vtx < 4; vtx++) {
                            uv[vtx * 2] = fu[slotOf[vtx] * 2];
                            uv[vtx * 2 + 1] = fu[slotOf[vtx] * 2 + 1];
                        }
                        p01 = flag != 0;
                    }
                }
                Quad(a, a + 1, a + gx + 2, a + gx + 1, 0, cy, 0, uv, p01);
            }
        }
        // The back, sides and crown in the character's own colour (fur, helmet, plating).
        uint8_t shell[8];
        Cell(c, c == CHAR_WENDO_DOLL ? 0 : 1, shell);
        const int faces[5][2] = {{2, 1}, {0, -1}, {0, 1}, {1, 1}, {1, -1}};
        for (int f = 0; f < 5; f++)
            BoxFace(0, cy, 0, hw, hh, hd, faces[f][0], faces[f][1], f == 4 ? skin : shell, false);
    }

    // Glowing polygons: the four sides of a thruster, file texels u 0-7, v 0-31 on PLAYER01.
    void Thruster(int cx, int cy, int cz, int half, int len) {
        const uint8_t glow[8] = {0, 0, 7, 0, 7, 31, 0, 31};
        const int faces[4][2] = {{0, -1}, {0, 1}, {1, -1}, {1, 1}};
        for (int f = 0; f < 4; f++)
            BoxFace(cx, cy, cz, half, half, len, faces[f][0], faces[f][1], glow, true);
    }
};

// Figure proportions per character (model units).
struct Figure {
    int torsoW, torsoH, legW, armW, headW, headH;
};

static const Figure s_figures[10] = {
    {112, 160, 48, 36, 128, 120}, {104, 150, 44, 34, 120, 112}, {150, 170, 60, 48, 136, 120},
    {120, 150, 48, 40, 128, 120}, {0, 0, 0, 0, 0, 0},             {96, 176, 40, 30, 120, 116},
    {84, 110, 40, 30, 168, 150},  {160, 180, 64, 52, 136, 116}, {0, 0, 0, 0, 0, 0},
    {112, 168, 48, 36, 128, 120},
};

static void Legs(Builder& b, const Figure& f) {
    for (int side = -1; side <= 1; side += 2) {
        int x = side * (f.torsoW / 2);
        b.Limb(side < 0 ? LIMB_LEG_L : LIMB_LEG_R, x, -240, 0);
        b.Pyramid(x, -536, -f.legW, f.legW / 2, 0, 0, -48, 3);   // toe
        b.Box(x, -400, 0, f.legW / 2, 160, f.legW / 2, 2);
    }
}

static void Arms(Builder& b, const Figure& f) {
    for (int side = -1; side <= 1; side += 2) {
        int x = side * (f.torsoW + f.armW / 2 + 4);
        b.Limb(side < 0 ? LIMB_ARM_L : LIMB_ARM_R, x, 40, 0);
        b.Box(x, -80, 0, f.armW / 2, 120, f.armW / 2, b.c == CHAR_PEXO || b.c == CHAR_SUPER_PEXO ? 0 : 1);
    }
}

// Fists and shoes, on limbs of their own that swing with the arms and legs.
static void HandsAndFeet(Builder& b, const Figure& f, int fist) {
    for (int side = -1; side <= 1; side += 2) {
        int x = side * (f.torsoW + f.armW / 2 + 4);
        b.Limb(side < 0 ? LIMB_ARM_L : LIMB_ARM_R, x, 40, 0);
        b.Box(x, -200 - fist, 0, fist, fist, fist, 4);
    }
    for (int side = -1; side <= 1; side += 2) {
        int x = side * (f.torsoW / 2);
        b.Limb(side < 0 ? LIMB_LEG_L : LIMB_LEG_R, x, -240, 0);
        b.Box(x, -532, -f.legW / 2, f.legW * 3 / 4, 28, f.legW, 3);
    }
}

// What sets each runner apart at a glance: quills, horns, shoulders, a hat.
static void Silhouette(Builder& b, const Figure& f) {
    const int top = 80 + 2 * f.headH, back = f.headW * 3 / 4, mid = 80 + f.headH;
    b.Limb(LIMB_HEAD, 0, 80, 0);
    switch (b.c) {
    case CHAR_PEXO:   // long quills sweeping back
        for (int k = 0; k < 3; k++)
            b.Pyramid(0, mid + 80 - 70 * k, back, 40, 0, -40 - 20 * k, 220, 1);
        b.Pyramid(-70, mid + 30, back, 32, -30, -40, 180, 1);
        b.Pyramid(70, mid + 30, back, 32, 30, -40, 180, 1);
        break;
    case CHAR_SUPER_PEXO:   // quills standing up like a flame
        for (int k = -2; k <= 2; k++)
            b.Pyramid(k * 48, top, 20, 30, k * 30, 240 - 40 * (k < 0 ? -k : k), 60, 1);
        break;
    case CHAR_METAL_PEXO:   // blades swept far back and a fin on the head
        for (int k = 0; k < 3; k++)
            b.Pyramid(0, mid + 60 - 60 * k, back, 34, 0, -60 - 30 * k, 300, 2);
        b.Pyramid(0, top, 0, 36, 0, 160, 120, 5);
        break;
    case CHAR_BRAKKA:   // a horn over the face and heavy locks behind
        b.Pyramid(0, top, -back / 2, 40, 0, 110, -90, 7);
        for (int k = -1; k <= 1; k += 2)
            b.Pyramid(k * 60, mid, back, 36, k * 40, -160, 120, 1);
        break;
    case CHAR_METAL_BRAKKA:   // two horns and armoured shoulders with spikes
        for (int k = -1; k <= 1; k += 2)
            b.Pyramid(k * 90, top, 0, 30, k * 80, 150, 0, 5);
        for (int side = -1; side <= 1; side += 2) {
            int x = side * (f.torsoW + f.armW / 2 + 4);
            b.Limb(side < 0 ? LIMB_ARM_L : LIMB_ARM_R, x, 40, 0);
            b.Pyramid(x, 104, 0, 34, side * 30, 130, 0, 5);
            b.Box(x, 60, 0, 80, 44, 80, 2);
        }
        break;
    case CHAR_WENDO_DOLL:   // a tall pointed hat and a wide collar
        b.Pyramid(0, top, 0, f.headW, 0, 300, 0, 5);
        b.Limb(LIMB_TORSO, 0, -240, 0);
        b.Box(0, 70, 0, f.torsoW + 40, 14, f.torsoW + 20, 7);
        break;
    default:
        b.Pyramid(0, top, 24, 28, 0, 72, 40, 6);
        break;
    }
}

// Figure on foot. glowAt: first glowing polygon (0 none); faceAt, gx, gy: the face grid.
static void Humanoid(Builder& b, int glowAt, int faceAt, int gx, int gy) {
    const Figure& f = s_figures[b.c];
    b.Limb(LIMB_TORSO, 0, -240, 0);
    b.Box(0, -80, 0, f.torsoW, f.torsoH, f.torsoW * 3 / 4, 1, b.c == CHAR_WENDO_DOLL);
    if (glowAt > 0) {
        b.Limb(LIMB_EXTRA, 0, -80, 0);
        b.PadTo(glowAt, 0, -200, 0, f.torsoW + 10, 2);
        b.Limb(LIMB_GLOW, 0, -80, f.torsoW);
        b.Thruster(0, -40, f.torsoW * 3 / 4 + 48, 32, 40);
        b.Box(0, -40, f.torsoW * 3 / 4 + 16, 48, 64, 16, 6);
    }
    Legs(b, f);
    Arms(b, f);
    if (faceAt > 0) {
        b.Limb(LIMB_EXTRA, 0, -240, 0);
        b.PadTo(faceAt, 0, -200, 0, f.torsoW + 10, 2);
    }
    b.Limb(LIMB_HEAD, 0, 80, 0);
    b.Head(80 + f.headH, f.headW, f.headH, f.headW * 3 / 4, gx, gy);
    HandsAndFeet(b, f, b.c == CHAR_BRAKKA || b.c == CHAR_METAL_BRAKKA ? 56 : 36);
    Silhouette(b, f);
}

// The tail tube: four segments of two rings of six vertices at fixed vertex numbers.
static const int s_tailVerts[4][12] = {
    {175, 176, 178, 179, 177, 174, 187, 181, 180, 193, 195, 188},
    {184, 185, 197, 192, 191, 194, 208, 207, 210, 209, 206, 205},
    {303, 304, 306, 308, 307, 305, 319, 318, 325, 322, 312, 311},
    {320, 321, 326, 314, 315, 323, 334, 338, 339, 337, 336, 335},
};

static void TailLimb(Builder& b, int firstVertex, int seg0, const Figure& f) {
    int root = f.torsoW * 3 / 4;
    b.Limb(LIMB_TAIL, 0, -160, root);
    b.PadVertsTo(firstVertex + 37, 0, -160, root);
    std::vector<GenVertex>& v = b.Cur().verts;
    for (int s = seg0; s < seg0 + 2; s++) {
        for (int ring = 0; ring < 2; ring++) {
            int t = s + ring;
            int cy = -160 + t * 40, cz = root + t * 70, rad = 30 - t * 5;
            for (int e = 0; e < 6; e++) {
                int ang = e * 4096 / 6;
                int local = s_tailVerts[s][ring * 6 + e] - firstVertex;
                GenVertex& gv = v[(size_t)local];
                gv.x = g_sinTable[ang] * rad / 16384;
                gv.y = cy + g_cosTable[ang] * rad / 16384;
                gv.z = cz;
                gv.nx = g_sinTable[ang] >> 2;
                gv.ny = g_cosTable[ang] >> 2;
                gv.nz = 0;
            }
        }
    }
    int t = seg0 + 2;
    b.Box(0, -160 + t * 40, root + t * 70, 20, 20, 20, seg0 == 0 ? 5 : 7);
}

static void Wendo(Builder& b) {
    const Figure& f = s_figures[CHAR_WENDO];
    b.Limb(LIMB_TORSO, 0, -240, 0);
    b.Box(0, -80, 0, f.torsoW, f.torsoH, f.torsoW * 3 / 4, 1);
    Legs(b, f);
    Arms(b, f);
    b.PadVertsTo(174, 0, -80, 0);
    TailLimb(b, 174, 0, f);
    b.PadVertsTo(303, 0, -80, 0);
    TailLimb(b, 303, 2, f);
    b.Limb(LIMB_EXTRA, 0, -240, 0);
    b.PadTo(76, 0, -200, 0, f.torsoW + 10, 2);
    b.Limb(LIMB_HEAD, 0, 80, 0);
    b.Head(80 + f.headH, f.headW, f.headH, f.headW * 3 / 4, 3, 3);
    // ears
    b.Limb(LIMB_HEAD, 0, 80, 0);
    b.Pyramid(-f.headW, 80 + f.headH * 2, 0, 24, -40, 80, 0, 0);
    b.Pyramid(f.headW, 80 + f.headH * 2, 0, 24, 40, 80, 0, 0);
}

static void Chassis(Builder& b, int hx, int hz, int colour) {
    b.Limb(LIMB_TORSO, 0, -360, 0);
    b.Box(0, -360, 0, hx, 100, hz, colour);
    for (int k = 0; k < 4; k++) {
        int x = (k & 1) ? hx + 40 : -hx - 40, z = (k & 2) ? hz - 80 : -hz + 80;
        b.Limb(LIMB_WHEEL, x, -464, z);
        b.Box(x, -464, z, 32, 96, 96, 3);
    }
}

static void Oska(Builder& b) {
    const Figure& f = s_figures[CHAR_OSKA];
    Chassis(b, 240, 480, 1);   // polygons 0-29
    b.Limb(LIMB_EXTRA, 0, -360, 0);
    b.PadTo(34, 0, -300, 0, 260, 2);
    // Emblem on the nose: fixed texels, never culled.
    uint8_t emblem[8] = {64, 16, 111, 16, 111, 30, 64, 30};
    b.BoxFace(0, -330, -486, 80, 40, 4, 2, -1, emblem, true, 2);
    b.Limb(LIMB_TORSO, 0, -260, 120);
    b.Box(0, -160, 120, f.torsoW * 3 / 4, 100, f.torsoW / 2, 2);
    Arms(b, f);
    b.Limb(LIMB_EXTRA, 0, -260, 0);
    b.PadTo(101, 0, -280, 0, 270, 5);
    b.Limb(LIMB_HEAD, 0, 0, 120);
    b.Head(120, f.headW, f.headH, f.headW * 3 / 4, 2, 2);
    b.Limb(LIMB_EXTRA, 0, -260, 0);
    b.PadTo(113, 0, -300, 0, 280, 6);
    // Hammer: polygons 113-116 are the head's four long sides.
    b.Limb(LIMB_HAMMER, 240, -200, -200);
    uint8_t uv[8];
    Builder::Cell(CHAR_OSKA, 6, uv);
    const int faces[6][2] = {{1, -1}, {1, 1}, {2, -1}, {2, 1}, {0, -1}, {0, 1}};
    for (int k = 0; k < 6; k++)
        b.BoxFace(360, -200, -360, 120, 60, 60, faces[k][0], faces[k][1], uv, false);
    b.Box(300, -200, -240, 16, 16, 80, 3);
    // Twin exhaust stacks behind the driver.
    b.Limb(LIMB_EXTRA, 0, -260, 0);
    for (int side = -1; side <= 1; side += 2)
        b.Box(side * 150, -60, 380, 36, 200, 36, 6);
}

static void Dorvo(Builder& b, bool robo) {
    Chassis(b, 280, 560, robo ? 2 : 1);
    if (robo) {
        b.Limb(LIMB_EXTRA, 0, -360, 0);
        b.PadTo(56, 0, -300, 0, 300, 5);
        b.Limb(LIMB_GLOW, 0, -300, 560);
        b.Thruster(-140, -300, 620, 48, 60);
        b.Thruster(140, -300, 620, 48, 60);
        b.Box(0, -300, 580, 220, 40, 20, 6);
        b.Limb(LIMB_TORSO, 0, -260, 100);
        b.Box(0, -120, 100, 140, 140, 100, 1);
        b.Limb(LIMB_HEAD, 0, 20, 100);
        b.Pyramid(0, 220, 100, 30, 0, 80, 0, 5);   // antenna
        b.Box(0, 120, 100, 100, 100, 90, 7);
        // Arms with cannon fists: the robot reads as a figure, not a car.
        for (int side = -1; side <= 1; side += 2) {
            b.Limb(side < 0 ? LIMB_ARM_L : LIMB_ARM_R, side * 200, 0, 100);
            b.Box(side * 200, -80, 100, 40, 100, 40, 2);
            b.Box(side * 200, -200, 40, 44, 44, 90, 6);
        }
    } else {
        b.Limb(LIMB_EXTRA, 0, -360, 0);
        b.Pyramid(-160, -300, 560, 40, 0, 0, 100, 6);   // exhausts
        b.Pyramid(160, -300, 560, 40, 0, 0, 100, 6);
        b.Box(0, -230, 60, 160, 40, 200, 7);            // cockpit
        b.Limb(LIMB_HEAD, 0, -200, 60);
        b.Box(0, -120, 60, 120, 80, 120, 5);            // canopy
        // A wide rear wing on two posts.
        b.Limb(LIMB_EXTRA, 0, -360, 0);
        for (int side = -1; side <= 1; side += 2)
            b.Box(side * 160, -180, 480, 16, 80, 16, 6);
        b.Box(0, -90, 500, 300, 14, 70, 2);
    }
}

}  // namespace

int Gen_ModelPolyCount(const GenModel& m) {
    int n = 0;
    for (const GenLimb& l : m.limbs)
        n += (int)(l.tris.size() + l.quads.size());
    return n;
}

int Gen_ModelVertexCount(const GenModel& m) {
    int n = 0;
    for (const GenLimb& l : m.limbs)
        n += (int)l.verts.size();
    return n;
}

GenModel Gen_BuildCharModel(int c) {
    Builder b;
    b.c = c;
    b.m.charId = c;
    switch (c) {
    case CHAR_PEXO: Humanoid(b, 0, 97, 4, 3); break;
    case CHAR_WENDO: Wendo(b); break;
    case CHAR_BRAKKA: Humanoid(b, 0, 100, 5, 5); break;
    case CHAR_OSKA: Oska(b); break;
    case CHAR_DORVO: Dorvo(b, false); break;
    case CHAR_METAL_PEXO: Humanoid(b, 48, 100, 4, 3); break;
    case CHAR_WENDO_DOLL: Humanoid(b, 0, 0, 2, 2); break;
    case CHAR_METAL_BRAKKA: Humanoid(b, 28, 83, 5, 5); break;
    case CHAR_DORVO_ROBO: Dorvo(b, true); break;
    default: Humanoid(b, 0, 100, 4, 3); break;
    }
    return b.m;
}

static void Put16(std::vector<uint8_t>& out, int v) { Gen_PutLE16(out, v); }

std::vector<uint8_t> Gen_ModelFileBytes(const GenModel& m) {
    std::vector<uint8_t> out;
    for (const GenLimb& l : m.limbs) {
        Gen_PutLE32(out, (int32_t)l.verts.size());
        for (const GenVertex& v : l.verts) {
            Put16(out, v.x - l.jx);
            Put16(out, v.y - l.jy);
            Put16(out, v.z - l.jz);
            Put16(out, v.nx);
            Put16(out, v.ny);
            Put16(out, v.nz);
            Gen_PutU8(out, 128);
            Gen_PutU8(out, 128);
            Gen_PutU8(out, 128);
            Gen_PutU8(out, 0);
        }
        Gen_PutLE32(out, (int32_t)l.tris.size());
        for (const GenPoly& p : l.tris) {
            for (int k = 0; k < 3; k++)
                Put16(out, p.v[k]);
            for (int k = 0; k < 6; k++)
                Gen_PutU8(out, p.uv[k]);
            Gen_PutU8(out, p.page);
            Gen_PutU8(out, 0);
            Put16(out, p.flags);
        }
        Gen_PutLE32(out, (int32_t)l.quads.size());
        for (const GenPoly& p : l.quads) {
            for (int k = 0; k < 4; k++)
                Put16(out, p.v[k]);
            for (int k = 0; k < 8; k++)
                Gen_PutU8(out, p.uv[k]);
            Gen_PutU8(out, p.page);
            Gen_PutU8(out, 0);
            Put16(out, p.flags);
        }
    }
    return out;
}

// Block k: a light that has turned k / 32 of a turn around the figure, from above.
std::vector<uint8_t> Gen_LightingFileBytes(const GenModel& m) {
    std::vector<uint8_t> out;
    int tint[3] = {104, 100, 96};
    for (int k = 0; k < LIGHT_BLOCKS; k++) {
        int ang = (k * 128) & ANGLE_MASK;
        int lx = g_sinTable[ang] >> 2, lz = -(g_cosTable[ang] >> 2), ly = 2048;
        for (const GenLimb& l : m.limbs) {
            for (const GenVertex& v : l.verts) {
                long long d = ((long long)v.nx * lx + (long long)v.ny * ly + (long long)v.nz * lz) >> 12;
                int lit = (int)(d * 40 / 4096);
                if (lit < -16)
                    lit = -16;
                for (int ch = 0; ch < 3; ch++) {
                    int val = tint[ch] + lit;
                    Gen_PutU8(out, (unsigned)(val < 0 ? 0 : val > 255 ? 255 : val));
                }
            }
        }
    }
    return out;
}

// Area of a polygon of a limb, in square model units.
static double PolyArea(const GenLimb& l, const GenPoly& p) {
    double ax = 0, ay = 0, az = 0;
    const GenVertex& o = l.verts[p.v[0]];
    for (int i = 1; i + 1 < p.count; i++) {
        const GenVertex &a = l.verts[p.v[i]], &b = l.verts[p.v[i + 1]];
        double ux = a.x - o.x, uy = a.y - o.y, uz = a.z - o.z;
        double wx = b.x - o.x, wy = b.y - o.y, wz = b.z - o.z;
        ax += uy * wz - uz * wy;
        ay += uz * wx - ux * wz;
        az += ux * wy - uy * wx;
    }
    return 0.5 * sqrt(ax * ax + ay * ay + az * az);
}

int Gen_CharMainSwatch(int c) {
    GenModel m = Gen_BuildCharModel(c);
    double area[8] = {};
    int u0 = 64 * (c % 4), v0 = 208 + 8 * (c / 4);
    for (const GenLimb& l : m.limbs)
        for (const std::vector<GenPoly>* list : {&l.tris, &l.quads})
            for (const GenPoly& p : *list) {
                // Swatch polygons sample one cell of the character's row; faces and glows lie elsewhere.
                int u = p.uv[0], v = p.uv[1];
                if (v < v0 || v >= v0 + 8 || u < u0 || u >= u0 + 64)
                    continue;
                area[(u - u0) / 8] += PolyArea(l, p);
            }
    int best = 1;
    for (int k = 0; k < 8; k++)
        if (area[k] > area[best])
            best = k;
    return best;
}

int Gen_WriteCharacters(const std::string& root) {
    for (int c = 0; c < CHAR_MODEL_COUNT; c++) {
        const CharFileNames* n = GetCharFileNames(c);
        GenModel m = Gen_BuildCharModel(c);
        char rel[160];
        CharFilePath(rel, sizeof(rel), c, n->model);
        if (!Gen_WriteFile(Gen_Path(root, rel), Gen_ModelFileBytes(m)))
            return 0;
        CharFilePath(rel, sizeof(rel), c, n->lighting);
        if (!Gen_WriteFile(Gen_Path(root, rel), Gen_LightingFileBytes(m)))
            return 0;
        for (int k = 0; k < n->animFileCount; k++) {
            char file[32];
            snprintf(file, sizeof(file), "%sAN%d.BIN", n->animPrefix, k + 1);
            CharFilePath(rel, sizeof(rel), c, file);
            if (!Gen_WriteFile(Gen_Path(root, rel), Gen_AnimFileBytes(m, k, n->animFileCount)))
                return 0;
        }
    }
    return 1;
}
