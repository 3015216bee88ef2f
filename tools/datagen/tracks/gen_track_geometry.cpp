// Track geometry files: road, wall and loop strips with rings, scenery at the indices the
// level set-up and the track animation use, and the seven position lists.
#include "tracks/gen_track_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gen_fs.h"

static const double kPi = 3.14159265358979323846;

// Texture page and texel rectangles of the generated track art (page 0 of every track; no
// rectangle the animation registers on that page).
#define TEX_PAGE 0

int Gen_FirstSceneryIndex(int trackId) {
    static const int first[6] = {0, 498, 707, 780, 777, 830};
    return trackId >= 1 && trackId <= 5 ? first[trackId] : 0;
}

int Gen_TotalObjectCount(int trackId) {
    static const int total[6] = {0, 608, 1016, 1007, 985, 892};
    return trackId >= 1 && trackId <= 5 ? total[trackId] : 0;
}

int Gen_GateRung(const GenCourse& c) {
    return static_cast<int>(c.rungs.size() * 35 / 100);
}

// The lifts drift sideways as they ride (781 by +8, 777 by -5 units a tick, for about 170 and
// 160 ticks): the road should lie under the whole drift.
static const double kLiftDrift[2] = {1400.0, -820.0};
static const double kLiftAt[2] = {0.52, 0.9};

static int NearRung(const GenCourse& c, int i, int r, int span) {
    int n = static_cast<int>(c.rungs.size());
    return r >= 0 && (std::abs(i - r) <= span || n - std::abs(i - r) <= span);
}

int Gen_LiftRung(const GenCourse& c, int lift) {
    int n = static_cast<int>(c.rungs.size());
    if (c.trackId != 4 || lift < 0 || lift > 1 || n < 10)
        return -1;
    int pref = static_cast<int>(kLiftAt[lift] * n) % n;
    int best = pref, bestScore = -1;
    for (int d = -n / 10; d <= n / 10; d++) {
        int i = ((pref + d) % n + n) % n;
        const GenRung& g = c.rungs[static_cast<size_t>(i)];
        if (g.layer != c.baseLayer || NearRung(c, i, c.overpassRung, 15) || NearRung(c, i, c.overpassUnderRung, 15) ||
            NearRung(c, i, Gen_GateRung(c), 10) || NearRung(c, i, 0, 10))
            continue;
        int bad = 0;
        for (const GenLoop& l : c.loops)
            bad |= NearRung(c, i, l.rung, 12);
        for (const GenShortcut& sc : c.shortcuts)
            bad |= NearRung(c, i, sc.fromRung, 12) || NearRung(c, i, sc.toRung, 12);
        if (bad)
            continue;
        // The slab stays over the road along its drift: its centre and its sides across.
        int score = 0;
        for (int k = 0; k <= 16; k++) {
            int over = 1;
            for (double side : {-1.0, 0.0, 1.0}) {
                double x = g.x + kLiftDrift[lift] * k / 16 + g.dz * GEN_LIFT_RADIUS * side;
                double h = Gen_RoadHeightAt(c, x, g.z - g.dx * GEN_LIFT_RADIUS * side);
                over &= h >= 0 && std::fabs(h - g.h) <= 40;
            }
            if (!over)
                break;
            score++;
        }
        if (score > bestScore)
            best = i, bestScore = score;
    }
    return best;
}

// Where RUIN's two sets of collapsing pillars stand along the course (set 0 stands by the
// shortcut's door instead when there is one).
static const double kCollapseAt[2] = {0.3, 0.66};

int Gen_RingDoorRung(const GenCourse& c, int door) {
    int n = static_cast<int>(c.rungs.size());
    if (n < 40 || door < 0 || door > 1 || (door == 0 && !c.shortcuts.empty()))
        return -1;
    // About 2,000 units ahead of what it sets off: the racer who opens it arrives as the
    // lift starts to rise (50 ticks on) or the pillars start to tip.
    if (c.trackId == 3)
        return (static_cast<int>(kCollapseAt[door] * n) - 18 + n) % n;
    if (c.trackId == 4)
        return (Gen_LiftRung(c, door) - 17 + n) % n;
    return -1;
}

void Gen_SplineLayout(const GenCourse& c, int* step, int* count) {
    int n = static_cast<int>(c.rungs.size());
    int k = (n + 279) / 280;
    if (k < 1)
        k = 1;
    *step = k;
    *count = (n - 2) / k + 1;
}

// --- drawable records ----------------------------------------------------------------------

struct GVtx {
    double x, h, z;   // world
    int r, g, b;
};

struct GQuadUV {
    int u0, v0, u1, v1;   // texel rectangle
};

struct GObject {
    std::vector<GVtx> v;   // strip: 2k, 2k+1 per step
    int flags;             // file flag byte of every quad
    GQuadUV uv;
    std::vector<GVtx> rings;
    int empty;
};

struct GPoly {
    int idx[4];
    int quad;
    int u[4], v[4];
    int page, flags;
};

struct GScenery {
    double px, h, pz;   // pivot (world) = origin
    int angles[3];
    std::vector<GPoly> polys;
    std::vector<GVtx> v;   // relative to the pivot, world orientation
    int hidden;
};

static int Clamp16(double v) {
    long r = std::lround(v);
    return static_cast<int>(std::max(-32768L, std::min(32767L, r)));
}

static void PutObject(std::vector<uint8_t>& f, const GObject& o) {
    if (o.empty || o.v.empty()) {
        Gen_PutLE32(f, 0), Gen_PutLE32(f, 0), Gen_PutLE32(f, 0), Gen_PutLE32(f, 0);
        Gen_PutLE32(f, 0), Gen_PutLE32(f, 0);
        for (const GVtx& r : o.rings) {
            Gen_PutLE32(f, 0);
            Gen_PutLE32(f, static_cast<int32_t>(std::lround(r.x)));
            Gen_PutLE32(f, static_cast<int32_t>(std::lround(r.h)));
            Gen_PutLE32(f, static_cast<int32_t>(-std::lround(r.z)));
        }
        Gen_PutLE32(f, -1);
        return;
    }
    double cx = 0, ch = 0, cz = 0;
    for (const GVtx& v : o.v)
        cx += v.x, ch += v.h, cz += v.z;
    cx = std::round(cx / o.v.size()), ch = std::round(ch / o.v.size()), cz = std::round(cz / o.v.size());
    double rad = 0;
    for (const GVtx& v : o.v)
        rad = std::max(rad, std::sqrt((v.x - cx) * (v.x - cx) + (v.h - ch) * (v.h - ch) + (v.z - cz) * (v.z - cz)));
    Gen_PutLE32(f, static_cast<int32_t>(cx));
    Gen_PutLE32(f, static_cast<int32_t>(ch));
    Gen_PutLE32(f, static_cast<int32_t>(-cz));
    Gen_PutLE32(f, std::min(32000, static_cast<int>(rad) + 16));
    Gen_PutLE32(f, static_cast<int32_t>(o.v.size()));
    for (const GVtx& v : o.v) {
        Gen_PutLE16(f, Clamp16(v.x - cx));
        Gen_PutLE16(f, Clamp16(v.h - ch));
        Gen_PutLE16(f, Clamp16(-(v.z - cz)));
        Gen_PutLE16(f, v.r), Gen_PutLE16(f, v.g), Gen_PutLE16(f, v.b);
    }
    int quads = static_cast<int>(o.v.size() / 2) - 1;
    Gen_PutLE32(f, quads);
    for (int k = 0; k < quads; k++) {
        const GQuadUV& t = o.uv;
        // UV pairs for slots 0, 3, 2, 1 = vertices 2k, 2k+2, 2k+3, 2k+1.
        int vt = (k & 1) ? t.v1 : t.v0, vb = (k & 1) ? t.v0 : t.v1;
        Gen_PutU8(f, TEX_PAGE), Gen_PutU8(f, 0);
        Gen_PutU8(f, t.u0), Gen_PutU8(f, vt);
        Gen_PutU8(f, t.u0), Gen_PutU8(f, vb);
        Gen_PutU8(f, t.u1), Gen_PutU8(f, vb);
        Gen_PutU8(f, t.u1), Gen_PutU8(f, vt);
        Gen_PutU8(f, o.flags), Gen_PutU8(f, 0);
    }
    for (const GVtx& r : o.rings) {
        Gen_PutLE32(f, 0);
        Gen_PutLE32(f, static_cast<int32_t>(std::lround(r.x)));
        Gen_PutLE32(f, static_cast<int32_t>(std::lround(r.h)));
        Gen_PutLE32(f, static_cast<int32_t>(-std::lround(r.z)));
    }
    Gen_PutLE32(f, -1);
}

static void PutScenery(std::vector<uint8_t>& f, const GScenery& s) {
    double rad = 0;
    for (const GVtx& v : s.v)
        rad = std::max(rad, std::sqrt(v.x * v.x + v.h * v.h + v.z * v.z));
    int32_t px = static_cast<int32_t>(std::lround(s.px)), ph = static_cast<int32_t>(std::lround(s.h));
    int32_t pz = static_cast<int32_t>(-std::lround(s.pz));
    Gen_PutLE32(f, px), Gen_PutLE32(f, ph), Gen_PutLE32(f, pz);
    Gen_PutLE32(f, s.hidden ? 0xFFFF : (s.v.empty() ? 0 : static_cast<int>(rad) + 16));
    Gen_PutLE32(f, px), Gen_PutLE32(f, ph), Gen_PutLE32(f, pz);
    for (int a : s.angles)
        Gen_PutLE16(f, a);
    int tris = 0, quads = 0;
    for (const GPoly& p : s.polys)
        (p.quad ? quads : tris)++;
    Gen_PutLE32(f, tris);
    for (const GPoly& p : s.polys) {
        if (p.quad)
            continue;
        for (int k = 0; k < 3; k++)
            Gen_PutLE16(f, p.idx[k]);
        for (int k = 0; k < 3; k++)
            Gen_PutU8(f, p.u[k]), Gen_PutU8(f, p.v[k]);
        Gen_PutLE32(f, p.page | (p.flags << 16));
    }
    Gen_PutLE32(f, quads);
    for (const GPoly& p : s.polys) {
        if (!p.quad)
            continue;
        for (int k = 0; k < 4; k++)
            Gen_PutLE16(f, p.idx[k]);
        for (int k = 0; k < 4; k++)
            Gen_PutU8(f, p.u[k]), Gen_PutU8(f, p.v[k]);
        Gen_PutLE32(f, p.page | (p.flags << 16));
    }
    Gen_PutLE32(f, static_cast<int32_t>(s.v.size()));
    for (const GVtx& v : s.v) {
        Gen_PutLE16(f, Clamp16(v.x));
        Gen_PutLE16(f, Clamp16(v.h));
        Gen_PutLE16(f, Clamp16(-v.z));
        Gen_PutU8(f, v.r), Gen_PutU8(f, v.g), Gen_PutU8(f, v.b), Gen_PutU8(f, 0);
    }
}

// --- scenery models (file order a, b, c(, d) with (b - a) x (c - a) pointing outward) -----

static GPoly Quad(int a, int b, int c, int d, int u0, int v0, int u1, int v1) {
    GPoly p{};
    p.idx[0] = a, p.idx[1] = b, p.idx[2] = c, p.idx[3] = d;
    p.quad = 1;
    p.u[0] = u0, p.v[0] = v0, p.u[1] = u0, p.v[1] = v1, p.u[2] = u1, p.v[2] = v1, p.u[3] = u1, p.v[3] = v0;
    p.page = TEX_PAGE;
    p.flags = 1;   // never back-face culled: the models are seen from every side
    return p;
}

// A ring of `segments` quads around a vertical axis: a pillar, a drum or (with stacking) an arch.
static void AddDrum(GScenery* s, int segments, int rows, double radius, double height, double y0, int shade) {
    int base = static_cast<int>(s->v.size());
    for (int r = 0; r <= rows; r++)
        for (int k = 0; k < segments; k++) {
            double a = 2 * kPi * k / segments;
            double rr = radius * (1.0 - 0.3 * r / std::max(rows, 1));
            s->v.push_back(GVtx{rr * std::sin(a), y0 + height * r / rows, rr * std::cos(a), shade, shade, shade + 20});
        }
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < segments; k++) {
            int a = base + r * segments + k, b = base + r * segments + (k + 1) % segments;
            s->polys.push_back(Quad(a, a + segments, b + segments, b, 128, 0, 159, 31));
        }
}

// Diamond pick-up (tokens, emeralds, spinners): eight triangles.
static void AddGem(GScenery* s, double size, int r, int g, int b) {
    int base = static_cast<int>(s->v.size());
    const double p[6][3] = {{0, size, 0}, {0, -size, 0}, {size, 0, 0}, {-size, 0, 0}, {0, 0, size}, {0, 0, -size}};
    for (auto& q : p)
        s->v.push_back(GVtx{q[0], q[1], q[2], r, g, b});
    const int tri[8][3] = {{0, 4, 2}, {0, 2, 5}, {0, 5, 3}, {0, 3, 4}, {1, 2, 4}, {1, 5, 2}, {1, 3, 5}, {1, 4, 3}};
    for (auto& t : tri) {
        GPoly q{};
        q.idx[0] = base + t[0], q.idx[1] = base + t[1], q.idx[2] = base + t[2];
        q.u[0] = 160, q.v[0] = 0, q.u[1] = 175, q.v[1] = 15, q.u[2] = 160, q.v[2] = 15;
        q.page = TEX_PAGE;
        q.flags = 1;
        s->polys.push_back(q);
    }
}

// A box of half sizes (hx, hh, hz) around (cx, ch, cz), in one colour: item boxes, crates,
// lintels and platforms.
static void AddBox(GScenery* s, double cx, double ch, double cz, double hx, double hh, double hz, int r, int g,
                   int b) {
    int base = static_cast<int>(s->v.size());
    for (int k = 0; k < 8; k++)
        s->v.push_back(GVtx{cx + ((k & 1) ? hx : -hx), ch + ((k & 2) ? hh : -hh), cz + ((k & 4) ? hz : -hz), r, g, b});
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (auto& f : faces)
        s->polys.push_back(Quad(base + f[0], base + f[1], base + f[2], base + f[3], 128, 0, 159, 31));
}

// A flat round slab whose top lies at height `top`: a lift's platform.
static void AddSlab(GScenery* s, int segments, double radius, double top, double thick, int shade) {
    int base = static_cast<int>(s->v.size());
    for (int r = 0; r < 2; r++)
        for (int k = 0; k < segments; k++) {
            double a = 2 * kPi * (k + 0.5) / segments;
            s->v.push_back(GVtx{radius * std::sin(a), top - thick * r, radius * std::cos(a), shade, shade, shade + 10});
        }
    for (int k = 0; k < segments; k++) {
        int a = base + k, b = base + (k + 1) % segments;
        s->polys.push_back(Quad(a, b, b + segments, a + segments, 128, 0, 159, 31));
    }
    for (int k = 1; k + 1 < segments; k += 2) {
        int c = k + 2 < segments ? k + 2 : k + 1;
        s->polys.push_back(Quad(base, base + k, base + k + 1, base + c, 128, 0, 159, 31));
    }
}

// Moves every vertex added since `from` by (dx, dh, dz).
static void Shift(GScenery* s, size_t from, double dx, double dh, double dz) {
    for (size_t i = from; i < s->v.size(); i++)
        s->v[i].x += dx, s->v[i].h += dh, s->v[i].z += dz;
}

static GScenery SceneryAt(double x, double h, double z) {
    GScenery s{};
    s.px = x, s.h = h, s.pz = z;
    return s;
}

// --- course-derived pieces -----------------------------------------------------------------

static GVtx Edge(const GenRung& g, int right, double lift, int shade) {
    if (right)
        return GVtx{g.rx, g.rh + lift, g.rz, shade, shade, shade};
    return GVtx{g.lx, g.lh + lift, g.lz, shade, shade, shade};
}

static const int kPieceFaces = 8;

static void AddRoadPieces(const std::vector<GenRung>& r, int closed, std::vector<GObject>& out, int ringsEvery) {
    int n = static_cast<int>(r.size());
    int faces = closed ? n : n - 1;
    for (int f0 = 0, piece = 0; f0 < faces; f0 += kPieceFaces, piece++) {
        GObject o{};
        o.flags = 0;
        o.uv = GQuadUV{0, 0, 63, 63};
        int f1 = std::min(faces, f0 + kPieceFaces);
        for (int i = f0; i <= f1; i++) {
            const GenRung& g = r[static_cast<size_t>(i % n)];
            int shade = 96 + ((i / 4) & 1) * 8;
            o.v.push_back(Edge(g, 1, 0, shade));   // vertex 2k on the right: faces up
            o.v.push_back(Edge(g, 0, 0, shade));
        }
        if (ringsEvery && piece % ringsEvery == 0) {
            for (int k = 2; k <= 6; k += 2) {
                int i = f0 + k;
                if (i >= f1)
                    break;
                const GenRung& g = r[static_cast<size_t>(i % n)];
                double side = (k - 4) * 0.3;
                o.rings.push_back(GVtx{g.x + g.dz * g.half * side, g.h + 40, g.z - g.dx * g.half * side, 0, 0, 0});
            }
        }
        out.push_back(o);
    }
}

// Walls drawn along the flagged faces: from the floor (raised road) or the edge up to 60 above.
static void AddWallPieces(const std::vector<GenRung>& r, int closed, std::vector<GObject>& out) {
    int n = static_cast<int>(r.size());
    int faces = closed ? n : n - 1;
    for (int side = 0; side < 2; side++) {
        int i = 0;
        while (i < faces) {
            const GenRung& g = r[static_cast<size_t>(i)];
            if (!(side ? g.wallRight : g.wallLeft)) {
                i++;
                continue;
            }
            int j = i;
            while (j < faces && j - i < kPieceFaces && (side ? r[static_cast<size_t>(j)].wallRight
                                                            : r[static_cast<size_t>(j)].wallLeft))
                j++;
            GObject o{};
            o.flags = 0x02;   // never back-face culled
            o.uv = GQuadUV{64, 0, 127, 31};
            for (int k = i; k <= j; k++) {
                const GenRung& e = r[static_cast<size_t>(k % n)];
                GVtx top = Edge(e, side, 60, 110);
                GVtx bottom = Edge(e, side, 0, 80);
                bottom.h = 0;
                o.v.push_back(bottom);
                o.v.push_back(top);
            }
            out.push_back(o);
            i = j;
        }
    }
}

// Loop ribbon: rows around a vertical circle between the entry and exit faces.
static void AddLoopPiece(const GenCourse& c, std::vector<GObject>& out) {
    for (const GenLoop& l : c.loops) {
        std::vector<GenRung> rows;
        Gen_LoopCells(c, l, &rows);
        for (size_t a = 0; a + 1 < rows.size(); a += kPieceFaces) {
            GObject o{};
            o.flags = 0x02;
            o.uv = GQuadUV{0, 0, 63, 63};
            for (size_t k = a; k <= std::min(rows.size() - 1, a + kPieceFaces); k++) {
                o.v.push_back(Edge(rows[k], 1, 0, 104));
                o.v.push_back(Edge(rows[k], 0, 0, 104));
            }
            out.push_back(o);
        }
    }
}

// Cross-sections of the loop ribbon (shared with the terrain writer): cell k spans rows[k] ->
// rows[k + 1]. Cell 0 is the entry face, the last cell the exit face; between them the road
// runs once round a vertical circle that starts and ends where the two faces meet.
void Gen_LoopCells(const GenCourse& c, const GenLoop& l, std::vector<GenRung>* rows) {
    size_t n = c.rungs.size();
    const GenRung& a = c.rungs[static_cast<size_t>(l.rung) % n];
    const GenRung& b = c.rungs[static_cast<size_t>(l.rung + 1) % n];
    const GenRung& e = c.rungs[static_cast<size_t>(l.rung + 2) % n];
    const int circleRows = 18;
    rows->clear();
    rows->push_back(a);
    for (int k = 0; k <= circleRows; k++) {
        double phi = 2 * kPi * k / circleRows;
        double along = l.radius * std::sin(phi);
        GenRung g = b;
        g.x = b.x + b.dx * along;
        g.z = b.z + b.dz * along;
        g.h = b.h + l.radius * (1 - std::cos(phi));
        double rx = b.dz, rz = -b.dx;
        g.lx = g.x - rx * b.half, g.lz = g.z - rz * b.half;
        g.rx = g.x + rx * b.half, g.rz = g.z + rz * b.half;
        g.lh = g.rh = g.h;
        rows->push_back(k == 0 || k == circleRows ? b : g);
    }
    rows->push_back(e);
}

static GObject Fence(const GenCourse& c, int fromRung, int quads, double offset) {
    GObject o{};
    o.flags = 0x02;
    o.uv = GQuadUV{64, 32, 127, 63};
    size_t n = c.rungs.size();
    for (int k = 0; k <= quads; k++) {
        double u = k * 0.5;
        size_t i = (static_cast<size_t>(fromRung) + static_cast<size_t>(u)) % n;
        const GenRung& g = c.rungs[i];
        double x = g.x + g.dz * (g.half + offset), z = g.z - g.dx * (g.half + offset);
        double along = (u - std::floor(u)) * GEN_RUNG_STEP;
        x += g.dx * along, z += g.dz * along;
        o.v.push_back(GVtx{x, 0, z, 90, 90, 90});
        o.v.push_back(GVtx{x, 40, z, 120, 120, 120});
    }
    return o;
}

// --- position lists ------------------------------------------------------------------------

static void PutList(std::vector<uint8_t>& f, const std::vector<GVtx>& pts, int scale) {
    Gen_PutLE32(f, static_cast<int32_t>(pts.size()));
    for (const GVtx& p : pts) {
        Gen_PutLE32(f, static_cast<int32_t>(std::lround(p.x)) * scale);
        Gen_PutLE32(f, static_cast<int32_t>(std::lround(p.h)) * scale);
        Gen_PutLE32(f, -static_cast<int32_t>(std::lround(p.z)) * scale);
    }
}

static int HeadingOf(double dx, double dz) {
    double a = std::atan2(dx, dz) * 4096.0 / (2 * kPi);
    return static_cast<int>(std::lround(a)) & 4095;
}

static void PutLists(std::vector<uint8_t>& f, const GenCourse& c) {
    size_t n = c.rungs.size();
    std::vector<GVtx> none;
    PutList(f, none, 1);
    // Intro: the camera swings in from high and wide to the chase position (entry 179 = 0).
    std::vector<GVtx> intro;
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < 180; i++) {
            double t = 1.0 - i / 179.0;
            double a = t * 2.4;
            intro.push_back(GVtx{std::sin(a) * 1400 * t, 700 * t * t, std::cos(a) * 900 * t - 900 * t, 0, 0, 0});
        }
    PutList(f, intro, 1);
    double q[4][2];
    Gen_FinishQuad(c, q);
    std::vector<GVtx> fin;
    for (auto& p : q)
        fin.push_back(GVtx{p[0], c.rungs[0].h, p[1], 0, 0, 0});
    PutList(f, fin, 4096);
    int step = 1, count = 0;
    Gen_SplineLayout(c, &step, &count);
    std::vector<GVtx> spline;
    for (int j = 0; j < count; j++) {
        const GenRung& g = c.rungs[static_cast<size_t>(1 + j * step) % n];
        spline.push_back(GVtx{g.x, g.h, g.z, 0, 0, 0});
    }
    PutList(f, spline, 1);
    // Podium places on the road past the line, then the grid row, then the reverse start.
    std::vector<GVtx> pod;
    const GenRung& p = c.rungs[6 % n];
    for (int k = 0; k < 5; k++) {
        double side = (k - 2) * 110.0;
        pod.push_back(GVtx{p.x + p.dz * side, p.h, p.z - p.dx * side, 0, 0, 0});
    }
    const GenRung& g = c.rungs[static_cast<size_t>(c.gridRung)];
    for (int k = 0; k < 5; k++) {
        double side = (k - 2) * 100.0;   // points 5..9 from the left edge to the right
        pod.push_back(GVtx{g.x + g.dz * side, g.h, g.z - g.dx * side, 0, 0, 0});
    }
    const GenRung& rv = c.rungs[2 % n];
    pod.push_back(GVtx{rv.x, rv.h, rv.z, 0, 0, 0});
    PutList(f, pod, 1);
    std::vector<GVtx> cams;
    for (size_t i = 0; i < n; i += 12) {
        const GenRung& e = c.rungs[i];
        double side = (i / 12) % 2 ? 1.0 : -1.0;
        cams.push_back(GVtx{e.x + e.dz * (e.half + 400) * side, e.h + 300, e.z - e.dx * (e.half + 400) * side, 0, 0, 0});
    }
    PutList(f, cams, 1);
    // Gate path: 30 units per tick along the centre line from the gate.
    std::vector<int> gate;
    int from = Gen_GateRung(c);
    double s0 = c.rungs[static_cast<size_t>(from)].s;
    double px = c.rungs[static_cast<size_t>(from)].x, pz = c.rungs[static_cast<size_t>(from)].z;
    size_t at = static_cast<size_t>(from);
    for (int k = 1; k <= 60; k++) {
        double target = s0 + 30.0 * k;
        while (at + 1 < n && c.rungs[at + 1].s < target)
            at++;
        const GenRung& a = c.rungs[at];
        const GenRung& b = c.rungs[(at + 1) % n];
        double seg = std::max(1.0, std::hypot(b.x - a.x, b.z - a.z));
        double u = (target - a.s) / seg;
        double x = a.x + (b.x - a.x) * u, z = a.z + (b.z - a.z) * u;
        int dx = static_cast<int>(std::lround(x - px)), dz = static_cast<int>(std::lround(z - pz));
        px += dx, pz += dz;
        gate.push_back(dx);
        gate.push_back(-dz);
        gate.push_back((6143 - HeadingOf(dx, dz)) & 4095);
    }
    Gen_PutLE32(f, static_cast<int32_t>(gate.size() / 3));
    for (int v : gate)
        Gen_PutLE16(f, v);
}

// --- scenery by index ----------------------------------------------------------------------

struct RoleList {
    int gate;
    std::vector<int> spinners, tokens, emeralds, balloons, doorScenery, boxes, collapse;
    std::vector<std::pair<int, int>> polyNeeds;   // index, polygons needed
};

static RoleList Roles(int trackId) {
    RoleList r{};
    switch (trackId) {
    case 1:
        r.gate = 503;
        r.spinners = {601, 500};
        r.tokens = {606, 607, 502, 604, 605};
        r.emeralds = {498};
        r.balloons = {547, 543, 541, 542, 545, 549, 548, 544, 546};
        r.doorScenery = {603, 501, 602};
        r.boxes = {600, 499};
        break;
    case 2:
        r.gate = 899;
        r.spinners = {992, 991, 707};
        r.tokens = {1015, 1014, 1013, 1012, 898};
        r.emeralds = {896, 897};
        r.balloons = {981, 982, 983, 984, 985, 986, 987, 988, 989};
        r.doorScenery = {894, 1008, 893, 1007, 895, 1009, 1010, 1011};
        r.boxes = {1005, 892};
        break;
    case 3:
        r.gate = 784;
        r.spinners = {780, 981, 982};
        r.tokens = {783, 987, 988, 989, 990};
        r.emeralds = {807, 808};
        r.balloons = {972, 973, 974, 975, 976, 977, 978, 979, 980};
        r.doorScenery = {781, 983, 984, 985, 782, 986};
        r.collapse = {786, 991, 993, 994, 789, 995, 996, 997};
        r.boxes = {797, 1006};
        break;
    case 4:
        r.gate = 780;
        r.spinners = {778, 979, 980};
        r.tokens = {779, 981, 982, 983, 984};
        r.emeralds = {781, 777};
        r.balloons = {838, 839, 840, 841, 842, 843, 844, 845, 846};
        r.doorScenery = {978, 977};
        for (int i = 880; i <= 925; i++)
            r.boxes.push_back(i);
        r.polyNeeds = {{783, 105}, {788, 29}, {789, 37}};
        break;
    case 5:
        r.gate = 830;
        r.balloons = {879, 880, 881, 882, 883, 884, 885, 886, 888};
        r.doorScenery = {890, 891, 889};
        break;
    }
    return r;
}

// Objects (kind 0) the set-up edits by index, with the polygons they need.
static std::vector<std::pair<int, int>> ObjectNeeds(int trackId) {
    switch (trackId) {
    case 1:
        return {{426, 60}, {453, 4}};
    case 2:
        return {{696, 124}};
    case 4:
        return {{774, 4}, {775, 4}, {773, 4}};
    case 5:
        return {{828, 4}, {829, 4}, {827, 4}};
    }
    return {};
}

static void PlaceOnCourse(const GenCourse& c, double frac, double side, double lift, double* x, double* h, double* z) {
    size_t n = c.rungs.size();
    const GenRung& g = c.rungs[static_cast<size_t>(frac * n) % n];
    *x = g.x + g.dz * g.half * side;
    *z = g.z - g.dx * g.half * side;
    *h = g.h + (side > 0 ? (g.rh - g.h) : (g.lh - g.h)) * std::fabs(side) + lift;
}

// A box turned to the road: half sizes across the road (a), up (hh) and along it (d).
static void AddRoadBox(GScenery* s, const GenRung& g, double along, double ch, double ha, double hh, double hd,
                       int shade) {
    size_t from = s->v.size();
    AddBox(s, 0, 0, 0, 1, 1, 1, shade, shade, shade + 10);
    double ax = g.dz, az = -g.dx;
    for (size_t i = from; i < s->v.size(); i++) {
        GVtx& v = s->v[i];
        double a = v.x * ha, d = v.z * hd + along;
        v.h = ch + v.h * hh;
        v.x = ax * a + g.dx * d;
        v.z = az * a + g.dz * d;
    }
}

// The warp gate: two pillars and a lintel across the road (70 quads), a back plate, and the
// sign face as polygon 71, which the track world blinks between its two pictures.
static void GateArch(GScenery* s, const GenRung& g) {
    double ax = g.dz, az = -g.dx, reach = g.half + 40;
    for (int side : {-1, 1}) {
        size_t from = s->v.size();
        AddDrum(s, 8, 4, 30, 300, 0, 110);
        Shift(s, from, side * reach * ax, 0, side * reach * az);
    }
    AddRoadBox(s, g, 0, 315, reach + 30, 15, 15, 130);
    auto corner = [&](double a, double d, double h) {
        s->v.push_back(GVtx{ax * a + g.dx * d, h, az * a + g.dz * d, 200, 200, 200});
        return static_cast<int>(s->v.size()) - 1;
    };
    int b0 = corner(-90, 2, 400), b1 = corner(90, 2, 400), b2 = corner(90, 2, 330), b3 = corner(-90, 2, 330);
    s->polys.push_back(Quad(b1, b0, b3, b2, 96, 0, 127, 31));
    int f0 = corner(-90, -2, 400), f1 = corner(90, -2, 400), f2 = corner(90, -2, 330), f3 = corner(-90, -2, 330);
    GPoly face = Quad(f0, f1, f2, f3, 128, 0, 191, 31);
    // Top-left, top-right, bottom-right, bottom-left as the approaching racer sees it.
    face.u[0] = 128, face.v[0] = 0, face.u[1] = 191, face.v[1] = 0;
    face.u[2] = 191, face.v[2] = 31, face.u[3] = 128, face.v[3] = 31;
    s->polys.push_back(face);
}

// The generated track pages paint the gate sign at u 128-191, v 0-63 of page 0: every other
// scenery texture moves off it (drums to u 96-127, gems to u 96-111 v 32-47).
static void KeepSignRectFree(std::vector<GScenery>& scenery, size_t gate) {
    for (size_t i = 0; i < scenery.size(); i++)
        for (size_t k = 0; k < scenery[i].polys.size(); k++) {
            GPoly& p = scenery[i].polys[k];
            if ((i == gate && k == 71) || p.page != TEX_PAGE)
                continue;
            for (int j = 0; j < 4; j++) {
                if (p.u[j] >= 160) {
                    p.u[j] -= 64;
                    p.v[j] += 32;
                } else if (p.u[j] >= 128) {
                    p.u[j] -= 32;
                }
            }
        }
}

// FACTORY's proximity door: two leaves standing at the road's edges where the course passes
// the door's fixed place (-7130, 3514). Each leaf is a wall of quads facing across the road;
// the run of 11 quads from `run` on shows the door picture (u 0-63, v 128-191) whose cell
// the track world moves as the door opens.
static void FactoryDoorPanel(const GenCourse& c, int side, int polys, int run, GScenery* s) {
    size_t best = 0;
    double bd = 1e18;
    for (size_t i = 0; i < c.rungs.size(); i++) {
        double d = std::hypot(c.rungs[i].x + 7130, c.rungs[i].z - 3514);
        if (d < bd)
            bd = d, best = i;
    }
    const GenRung& g = c.rungs[best];
    double x = g.x + g.dz * (g.half + 30) * side, z = g.z - g.dx * (g.half + 30) * side;
    *s = SceneryAt(x, side < 0 ? g.lh : g.rh, z);
    int cols = 8, rows = (polys + cols - 1) / cols;
    double w = 320, hgt = 240;
    int base = static_cast<int>(s->v.size());
    for (int r = 0; r <= rows; r++)
        for (int k = 0; k <= cols; k++) {
            double d = -w / 2 + w * k / cols;
            s->v.push_back(GVtx{g.dx * d, hgt * r / rows, g.dz * d, 150, 150, 170});
        }
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < cols; k++) {
            int a = base + r * (cols + 1) + k;
            int i = static_cast<int>(s->polys.size());
            int onDoor = i >= run && i < run + 11;
            s->polys.push_back(onDoor ? Quad(a, a + cols + 1, a + cols + 2, a + 1, 0, 128, 63, 191)
                                      : Quad(a, a + cols + 1, a + cols + 2, a + 1, 128, 0, 159, 31));
        }
}

std::vector<uint8_t> Gen_BuildTrackGeometry(const GenCourse& c) {
    int first = Gen_FirstSceneryIndex(c.trackId), total = Gen_TotalObjectCount(c.trackId);
    std::vector<GObject> generic;
    AddRoadPieces(c.rungs, 1, generic, 2);
    AddWallPieces(c.rungs, 1, generic);
    AddLoopPiece(c, generic);
    for (const GenShortcut& sc : c.shortcuts) {
        AddRoadPieces(sc.rungs, 0, generic, 0);
        AddWallPieces(sc.rungs, 0, generic);
        // The ring door across the shortcut.
        const GenRung& d = sc.rungs[static_cast<size_t>(sc.doorRung)];
        GObject door{};
        door.flags = 0x02;
        door.uv = GQuadUV{16, 80, 63, 103};
        for (int k = 0; k <= 4; k++) {
            double side = -1.0 + 0.5 * k;
            double x = d.x + d.dz * d.half * side, z = d.z - d.dx * d.half * side;
            door.v.push_back(GVtx{x, 0, z, 100, 100, 100});
            door.v.push_back(GVtx{x, 120, z, 120, 120, 120});
        }
        generic.push_back(door);
    }

    std::vector<GObject> objects(static_cast<size_t>(first));
    for (GObject& o : objects)
        o.empty = 1;
    std::vector<int> reserved(static_cast<size_t>(first), 0);
    int fenceRung = static_cast<int>(c.rungs.size() / 10);
    for (auto need : ObjectNeeds(c.trackId)) {
        GObject f = Fence(c, fenceRung, need.second, 250);
        if (c.trackId == 2 && need.first == 696) {
            // The slot machine at the fence's end: three tall reel windows (quads 119-121).
            for (size_t k = 119; k <= 122 && 2 * k + 1 < f.v.size(); k++)
                f.v[2 * k + 1].h = 130;
        }
        fenceRung += need.second / 2 + 10;
        objects[static_cast<size_t>(need.first)] = f;
        reserved[static_cast<size_t>(need.first)] = 1;
    }
    size_t slot = 0;
    for (GObject& o : generic) {
        while (slot < objects.size() && reserved[slot])
            slot++;
        if (slot >= objects.size())
            break;
        objects[slot++] = o;
    }

    std::vector<GScenery> scenery(static_cast<size_t>(total - first));
    RoleList roles = Roles(c.trackId);
    auto at = [&](int idx) -> GScenery& { return scenery[static_cast<size_t>(idx - first)]; };
    double x, h, z;
    // Gate: an arch over the road with the blinking sign face as polygon 71 (see GateArch).
    {
        double frac = Gen_GateRung(c) / static_cast<double>(c.rungs.size());
        PlaceOnCourse(c, frac, 0, 0, &x, &h, &z);
        at(roles.gate) = SceneryAt(x, h, z);
        GateArch(&at(roles.gate), c.rungs[static_cast<size_t>(Gen_GateRung(c))]);
    }
    const double tokenAt[5] = {0.12, 0.27, 0.44, 0.62, 0.79};
    for (size_t k = 0; k < roles.tokens.size(); k++) {
        PlaceOnCourse(c, tokenAt[k], 0.4, 40, &x, &h, &z);
        at(roles.tokens[k]) = SceneryAt(x, h, z);
        AddGem(&at(roles.tokens[k]), 24, 160, 140, 40);
    }
    const double emeraldAt[2] = {0.52, 0.9};
    for (size_t k = 0; k < roles.emeralds.size(); k++) {
        if (c.trackId == 4) {
            // FACTORY's emeralds ride the lifts: the pivot lies on the road's centre line at
            // the platform's top, the gem floats above it.
            const GenRung& g = c.rungs[static_cast<size_t>(Gen_LiftRung(c, static_cast<int>(k)))];
            GScenery& lift = at(roles.emeralds[k]);
            // The slab's top lies just above the road everywhere under it.
            double top = g.h;
            for (int a = 0; a < 16; a++)
                for (double r : {0.5, 1.0}) {
                    double x = g.x + GEN_LIFT_RADIUS * r * std::sin(2 * kPi * a / 16);
                    double z = g.z + GEN_LIFT_RADIUS * r * std::cos(2 * kPi * a / 16);
                    top = std::max(top, Gen_RoadHeightAt(c, x, z));
                }
            lift = SceneryAt(g.x, std::ceil(top) + 1, g.z);
            AddGem(&lift, 30, 40, 170, 60);
            Shift(&lift, 0, 0, 45, 0);
            AddSlab(&lift, 8, GEN_LIFT_RADIUS, 0, 14, 150);
            continue;
        }
        PlaceOnCourse(c, emeraldAt[k], -0.4, 40, &x, &h, &z);
        at(roles.emeralds[k]) = SceneryAt(x, h, z);
        AddGem(&at(roles.emeralds[k]), 30, 40, 170, 60);
    }
    // Spinners: an item box on a post, on the racing line where every racer passes.
    const double spinAt[3] = {0.2, 0.56, 0.86};
    for (size_t k = 0; k < roles.spinners.size(); k++) {
        PlaceOnCourse(c, spinAt[k], 0, 40, &x, &h, &z);
        GScenery& sp = at(roles.spinners[k]);
        sp = SceneryAt(x, h, z);
        AddBox(&sp, 0, 0, 0, 20, 20, 20, 230, 190, 40);
        AddDrum(&sp, 4, 1, 4, 20, -40, 90);
    }
    const int* balloons = Gen_BalloonTable(c.trackId);
    for (size_t k = 0; k < roles.balloons.size(); k++) {
        at(roles.balloons[k]) = SceneryAt(balloons[k * 3], balloons[k * 3 + 1], balloons[k * 3 + 2]);
        AddGem(&at(roles.balloons[k]), 20, 200, 60, 60);
    }
    for (size_t k = 0; k < roles.doorScenery.size(); k++) {
        PlaceOnCourse(c, 0.02 + 0.01 * k, 2.2, 0, &x, &h, &z);
        at(roles.doorScenery[k]) = SceneryAt(x, 0, z);
        AddDrum(&at(roles.doorScenery[k]), 4, 1, 60, 160, 0, 96);
    }
    for (size_t k = 0; k < roles.boxes.size(); k++) {
        PlaceOnCourse(c, 0.05 + 0.9 * k / std::max<size_t>(roles.boxes.size(), 1), 1.9, 0, &x, &h, &z);
        at(roles.boxes[k]) = SceneryAt(x, 0, z);
        // Crates and knock-down objects: boxes that fly when a racer breaks through a wall.
        AddBox(&at(roles.boxes[k]), 0, 28, 0, 28, 28, 28, 160, 120, 70);
    }
    // RUIN's collapsing pillars: beside the ring door, where racers going through it see
    // them fall; the second set stands along the course.
    for (size_t k = 0; k < roles.collapse.size(); k++) {
        int set = static_cast<int>(k / 4), corner = static_cast<int>(k % 4);
        double side = (corner & 1) ? 1.35 : -1.35;
        if (set == 0 && !c.shortcuts.empty()) {
            const GenShortcut& sc = c.shortcuts[0];
            size_t i = static_cast<size_t>(sc.doorRung + (corner < 2 ? -2 : 3));
            i = std::min(i, sc.rungs.size() - 1);
            const GenRung& g = sc.rungs[i];
            x = g.x + g.dz * g.half * side, z = g.z - g.dx * g.half * side, h = g.h;
        } else {
            PlaceOnCourse(c, kCollapseAt[set] + 0.004 * corner, side, 0, &x, &h, &z);
        }
        GScenery& p = at(roles.collapse[k]);
        p = SceneryAt(x, h, z);
        AddDrum(&p, 6, 3, 34, 300, 0, 150);
        AddBox(&p, 0, 310, 0, 44, 10, 44, 170, 160, 130);
    }
    for (auto need : roles.polyNeeds) {
        if (need.first == 788 || need.first == 789) {
            FactoryDoorPanel(c, need.first == 788 ? -1 : 1, need.second, need.first == 788 ? 18 : 26,
                             &at(need.first));
            continue;
        }
        PlaceOnCourse(c, 0.3 + 0.05 * (need.first % 7), 2.5, 0, &x, &h, &z);
        GScenery& s = at(need.first);
        s = SceneryAt(x, 0, z);
        int rows = (need.second + 7) / 8;
        AddDrum(&s, 8, rows, 120, 40.0 * rows, 0, 100);
    }
    // Trees on the open ground in the free scenery slots.
    size_t tree = 0;
    for (size_t i = 0; i < scenery.size() && tree < 60; i++) {
        if (!scenery[i].v.empty())
            continue;
        int idx = first + static_cast<int>(i);
        int used = 0;
        for (int b : roles.balloons)
            used |= b == idx;
        if (used)
            continue;
        PlaceOnCourse(c, (tree * 0.61803) - std::floor(tree * 0.61803), (tree & 1) ? 3.2 : -3.2, 0, &x, &h, &z);
        scenery[i] = SceneryAt(x, 0, z);
        AddDrum(&scenery[i], 6, 2, 90, 260, 0, 70);
        tree++;
    }

    KeepSignRectFree(scenery, static_cast<size_t>(roles.gate - first));

    std::vector<uint8_t> f;
    Gen_PutLE32(f, 0);
    Gen_PutLE32(f, static_cast<int32_t>(objects.size()));
    for (const GObject& o : objects)
        PutObject(f, o);
    Gen_PutLE32(f, static_cast<int32_t>(scenery.size()));
    for (const GScenery& s : scenery)
        PutScenery(f, s);
    PutLists(f, c);
    return f;
}

// The menu scene: 24 models at the origin, drawn one at a time by the menus. Entries 0-4
// are the course previews (ruin, factory, island, city, emerald), 5 the time attack, 8 the
// balloon race, 10 the grand prix cup, 21 the link of multiplayer and network, 22 the
// multiplayer race, 23 the options gear; the rest are stage pieces.
static std::vector<uint8_t> BuildMenuScene() {
    std::vector<uint8_t> f;
    Gen_PutLE32(f, 0);
    Gen_PutLE32(f, 0);   // no objects: every entry is a model
    const int models = 24;
    Gen_PutLE32(f, models);
    for (int k = 0; k < models; k++) {
        GScenery s = SceneryAt(0, 0, 0);
        switch (k) {
        case 0:   // ruin: broken columns
            for (int c = 0; c < 3; c++) {
                int base = static_cast<int>(s.v.size());
                AddDrum(&s, 6, 2, 40, 120 + 60 * c, 0, 150);
                for (size_t i = static_cast<size_t>(base); i < s.v.size(); i++)
                    s.v[i].x += (c - 1) * 120;
            }
            break;
        case 1:   // factory: a chimney and a gear
            AddDrum(&s, 8, 3, 60, 320, 0, 90);
            AddDrum(&s, 12, 1, 140, 40, 0, 130);
            break;
        case 2:   // island: a low hill with a gem on top
            AddDrum(&s, 10, 2, 200, 90, 0, 110);
            AddGem(&s, 50, 240, 220, 80);
            for (size_t i = s.v.size() - 6; i < s.v.size(); i++)
                s.v[i].h += 150;
            break;
        case 3:   // city: towers
            for (int c = 0; c < 3; c++) {
                int base = static_cast<int>(s.v.size());
                AddDrum(&s, 4, 3, 50, 180 + 90 * (c & 1) + 40 * c, 0, 120 + 20 * c);
                for (size_t i = static_cast<size_t>(base); i < s.v.size(); i++)
                    s.v[i].x += (c - 1) * 110;
            }
            break;
        case 4:   // emerald: a large gem
            AddGem(&s, 160, 60, 230, 120);
            break;
        case 5:   // time attack: a watch
            AddDrum(&s, 16, 1, 150, 40, 0, 200);
            AddGem(&s, 30, 255, 80, 80);
            break;
        case 8:   // balloon race: a balloon on a string
            AddGem(&s, 110, 230, 50, 50);
            AddDrum(&s, 4, 1, 4, 180, -260, 200);
            break;
        case 10:   // grand prix: a cup
            AddDrum(&s, 12, 3, 120, 180, 60, 220);
            AddDrum(&s, 8, 1, 40, 60, 0, 200);
            break;
        case 21:   // multiplayer and network: two linked gems
            AddGem(&s, 70, 80, 160, 255);
            for (size_t i = s.v.size() - 6; i < s.v.size(); i++)
                s.v[i].x -= 110;
            AddGem(&s, 70, 255, 160, 80);
            for (size_t i = s.v.size() - 6; i < s.v.size(); i++)
                s.v[i].x += 110;
            break;
        case 22:   // multiplayer race: two flags
            AddDrum(&s, 4, 1, 10, 260, 0, 220);
            AddDrum(&s, 3, 1, 70, 60, 180, 160);
            break;
        case 23:   // options: a gear
            AddDrum(&s, 8, 1, 150, 50, 0, 170);
            AddDrum(&s, 8, 1, 60, 50, 0, 90);
            break;
        default:   // stage pieces: columns of growing height
            AddDrum(&s, 6, 2, 60, 200 + 10 * k, 0, 90 + 3 * k);
            break;
        }
        PutScenery(f, s);
    }
    for (int list = 0; list < 7; list++)
        Gen_PutLE32(f, 0);
    return f;
}

std::vector<uint8_t> Gen_BuildSceneGeometry(int which) {
    if (which)
        return BuildMenuScene();
    // The title: a round stage with a ring of columns; every model sits at the origin.
    std::vector<uint8_t> f;
    Gen_PutLE32(f, 0);
    Gen_PutLE32(f, 1);
    GObject stage{};
    stage.flags = 0;
    stage.uv = GQuadUV{0, 0, 63, 63};
    const int seg = which ? 12 : 16;
    for (int k = 0; k <= seg; k++) {
        double a = 2 * kPi * k / seg;
        stage.v.push_back(GVtx{std::sin(a) * 900, 0, std::cos(a) * 900, 100, 100, 110});
        stage.v.push_back(GVtx{std::sin(a) * 500, 0, std::cos(a) * 500, 110, 110, 120});
    }
    std::vector<uint8_t> obj;
    PutObject(obj, stage);
    // The stage's origin is its centre: (0, 0, 0).
    f.insert(f.end(), obj.begin(), obj.end());
    int pieces = which ? 4 : 6;
    Gen_PutLE32(f, pieces);
    for (int k = 0; k < pieces; k++) {
        GScenery s = SceneryAt(0, 0, 0);
        double a = 2 * kPi * k / pieces;
        int base = static_cast<int>(s.v.size());
        AddDrum(&s, 6, 2, 60, 300 + 40 * k, 0, 90 + 5 * k);
        for (size_t i = static_cast<size_t>(base); i < s.v.size(); i++) {
            s.v[i].x += std::sin(a) * 700;
            s.v[i].z += std::cos(a) * 700;
        }
        PutScenery(f, s);
    }
    for (int list = 0; list < 7; list++)
        Gen_PutLE32(f, 0);
    return f;
}
