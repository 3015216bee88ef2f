// Terrain files: the course as ordered quad strips, walls along flagged edges, the loop, the
// ring doors and the 32 x 32 broad-phase grid, all derived from the course model.
#include "tracks/gen_track_terrain.h"

#include <algorithm>
#include <cmath>

#include "gen_fs.h"
#include "tracks/gen_track_geometry.h"
#include "track/ter_types.h"

static const double kPi = 3.14159265358979323846;

int Gen_DoorCount(int trackId) {
    static const int doors[6] = {0, 2, 3, 2, 3, 2};
    return trackId >= 1 && trackId <= 5 ? doors[trackId] : 0;
}

namespace {

struct TV {
    int x, y, z;
};

struct TF {
    int v[4];   // vertex indices
};

struct TS {
    int faceBase, faceCount, misc, layer;
};

struct TW {
    std::vector<TV> pts;
    int mask, bounce, soft, gate;
    int grid;   // listed in the grid
    int door;   // a ring door's line: its circle is where a racer touches the door
};

// A wall is tested from the cell and against the circle of a racer's new position, which can
// lie a whole tick's travel past the wall: both reach that far beyond the wall's points, or a
// fast racer crossing near a wall's end would slip through between two walls.
const double kWallSweepReach = 160.0;

struct Builder {
    std::vector<TV> verts;
    std::vector<TF> faces;
    std::vector<TS> surfaces;
    std::vector<TW> walls;
};

int R16(double v) {
    return static_cast<int>(std::lround(std::max(-32768.0, std::min(32767.0, v))));
}

int AddVertex(Builder& b, double x, double h, double z) {
    b.verts.push_back(TV{R16(x), R16(-h), R16(z)});
    return static_cast<int>(b.verts.size()) - 1;
}

// Faces of a strip of rungs: corner 0 = right edge of rung i, 1 = left of i, 2 = left of i+1,
// 3 = right of i+1 (clockwise in the plan, x right and z up). Surfaces of up to four faces,
// split where the layer changes and around single-face surfaces asked for in `single`.
void AddStrip(Builder& b, const std::vector<GenRung>& r, int closed, const std::vector<int>& single) {
    int n = static_cast<int>(r.size());
    std::vector<int> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        right[static_cast<size_t>(i)] = AddVertex(b, r[static_cast<size_t>(i)].rx, r[static_cast<size_t>(i)].rh, r[static_cast<size_t>(i)].rz);
        left[static_cast<size_t>(i)] = AddVertex(b, r[static_cast<size_t>(i)].lx, r[static_cast<size_t>(i)].lh, r[static_cast<size_t>(i)].lz);
    }
    int faces = closed ? n : n - 1;
    int base = static_cast<int>(b.faces.size());
    for (int i = 0; i < faces; i++) {
        int j = (i + 1) % n;
        b.faces.push_back(TF{{right[static_cast<size_t>(i)], left[static_cast<size_t>(i)], left[static_cast<size_t>(j)], right[static_cast<size_t>(j)]}});
    }
    int i = 0;
    while (i < faces) {
        int isSingle = std::find(single.begin(), single.end(), i) != single.end();
        int count = 1;
        if (!isSingle)
            while (count < 4 && i + count < faces && r[static_cast<size_t>(i + count)].layer == r[static_cast<size_t>(i)].layer &&
                   std::find(single.begin(), single.end(), i + count) == single.end())
                count++;
        b.surfaces.push_back(TS{base + i, count, 0, r[static_cast<size_t>(i)].layer});
        i += count;
    }
}

void AddWalls(Builder& b, const std::vector<GenRung>& r, int closed, int skipFrom, int skipTo) {
    int n = static_cast<int>(r.size());
    int faces = closed ? n : n - 1;
    for (int side = 0; side < 2; side++) {
        int i = 0;
        while (i < faces) {
            const GenRung& g = r[static_cast<size_t>(i)];
            int on = (side ? g.wallRight : g.wallLeft) && !(i >= skipFrom && i <= skipTo);
            if (!on) {
                i++;
                continue;
            }
            TW w{};
            w.mask = 1 << g.layer;
            w.grid = 1;
            int j = i;
            while (j < faces && j - i < 6) {
                const GenRung& e = r[static_cast<size_t>(j)];
                if (!(side ? e.wallRight : e.wallLeft) || (j >= skipFrom && j <= skipTo) || e.layer != g.layer)
                    break;
                j++;
            }
            // A wall blocks crossings from its left to its right: the left edge runs against
            // the course so that the road lies on the left of both edges.
            for (int q = i; q <= j; q++) {
                int k = side ? q : i + j - q;
                const GenRung& e = r[static_cast<size_t>(k % n)];
                double x = side ? e.rx : e.lx, z = side ? e.rz : e.lz, h = side ? e.rh : e.lh;
                w.pts.push_back(TV{R16(x), R16(-(h + 60)), R16(z)});
            }
            b.walls.push_back(w);
            i = j;
        }
    }
}

// Breakable walls (CITY, FACTORY): short stubs across the outer fifth of the road on its left,
// on straight road of the start layer, where a racer hugging the edge drives into them and the
// racing line passes. CITY gets one at positive x (its knock-down code 2) and one at negative x.
void AddBreakableWalls(Builder& b, const GenCourse& c) {
    if (c.trackId != 2 && c.trackId != 4)
        return;
    size_t n = c.rungs.size();
    const double from[2] = {0.42, 0.74};
    for (int k = 0; k < 2; k++) {
        for (size_t j = 0; j < n / 6; j++) {
            size_t i = (static_cast<size_t>(from[k] * n) + j) % n;
            const GenRung& g = c.rungs[i];
            const GenRung& a = c.rungs[(i + n - 4) % n];
            const GenRung& e = c.rungs[(i + 4) % n];
            if (g.layer != c.baseLayer || a.dx * e.dx + a.dz * e.dz < 0.98)
                continue;
            if (c.trackId == 2 && (k == 0 ? g.x < 800 : g.x > -800))
                continue;
            auto near = [&](int r) {
                return r >= 0 && ((i + n - static_cast<size_t>(r)) % n < 10 || (static_cast<size_t>(r) + n - i) % n < 10);
            };
            if (near(c.overpassRung) || near(c.overpassUnderRung))
                continue;
            TW w{};
            w.mask = 1 << g.layer;
            w.soft = 1;
            w.grid = 1;
            // Left to right across the race direction from the inside out: a racer going the
            // race's way meets the wall's blocking side.
            for (double side : {-0.8, -1.02}) {
                double x = g.x + g.dz * g.half * side, z = g.z - g.dx * g.half * side;
                w.pts.push_back(TV{R16(x), R16(-(g.lh + 60)), R16(z)});
            }
            b.walls.push_back(w);
            break;
        }
    }
}

struct Bounds {
    double x0, z0, x1, z1;
};

Bounds FaceBounds(const Builder& b, const TS& s) {
    Bounds r{1e9, 1e9, -1e9, -1e9};
    for (int f = s.faceBase; f < s.faceBase + s.faceCount; f++)
        for (int k = 0; k < 4; k++) {
            const TV& v = b.verts[static_cast<size_t>(b.faces[static_cast<size_t>(f)].v[k])];
            r.x0 = std::min(r.x0, static_cast<double>(v.x)), r.x1 = std::max(r.x1, static_cast<double>(v.x));
            r.z0 = std::min(r.z0, static_cast<double>(v.z)), r.z1 = std::max(r.z1, static_cast<double>(v.z));
        }
    return r;
}

Bounds WallBounds(const TW& w) {
    Bounds r{1e9, 1e9, -1e9, -1e9};
    for (const TV& v : w.pts) {
        r.x0 = std::min(r.x0, static_cast<double>(v.x)), r.x1 = std::max(r.x1, static_cast<double>(v.x));
        r.z0 = std::min(r.z0, static_cast<double>(v.z)), r.z1 = std::max(r.z1, static_cast<double>(v.z));
    }
    return r;
}

void Circle(const Bounds& bd, const std::vector<TV>& pts, int* cx, int* cz, int32_t* r2, double reach = 0) {
    *cx = R16((bd.x0 + bd.x1) / 2);
    *cz = R16((bd.z0 + bd.z1) / 2);
    double m = 0;
    for (const TV& v : pts)
        m = std::max(m, std::hypot(v.x - *cx, v.z - *cz));
    m += 4 + reach;
    *r2 = static_cast<int32_t>(m * m);
}

}  // namespace

std::vector<uint8_t> Gen_BuildTrackTerrain(const GenCourse& c, GenTerrainInfo* info) {
    Builder b;
    std::vector<int> single;
    for (const GenLoop& l : c.loops) {
        single.push_back(l.rung);
        single.push_back(l.rung + 1);
    }
    AddStrip(b, c.rungs, 1, single);
    int courseSurfaces = static_cast<int>(b.surfaces.size());
    info->courseFaces = static_cast<int>(b.faces.size());
    info->shortcutFaceBase = -1;
    info->shortcutFaces = 0;
    int skipFrom = -1, skipTo = -1;
    if (!c.loops.empty())
        skipFrom = c.loops[0].rung - 1, skipTo = c.loops[0].rung + 2;
    AddWalls(b, c.rungs, 1, skipFrom, skipTo);
    AddBreakableWalls(b, c);
    // The shortcut and the ring door across it.
    int doorWall = -1;
    for (const GenShortcut& sc : c.shortcuts) {
        info->shortcutFaceBase = static_cast<int>(b.faces.size());
        AddStrip(b, sc.rungs, 0, {});
        info->shortcutFaces = static_cast<int>(b.faces.size()) - info->shortcutFaceBase;
        AddWalls(b, sc.rungs, 0, -1, -1);
        const GenRung& d = sc.rungs[static_cast<size_t>(sc.doorRung)];
        TW w{};
        w.mask = 1 << c.baseLayer;
        w.grid = 1;
        w.door = 1;
        double rx = d.dz, rz = -d.dx, reach = d.half + 60;
        w.pts.push_back(TV{R16(d.x - rx * reach), R16(-(d.h + 120)), R16(d.z - rz * reach)});
        w.pts.push_back(TV{R16(d.x + rx * reach), R16(-(d.h + 120)), R16(d.z + rz * reach)});
        doorWall = static_cast<int>(b.walls.size());
        b.walls.push_back(w);
    }
    // Ring doors 0 and 1 on RUIN and FACTORY: lines across the course that no cell lists, so
    // they never stop anybody; a racer with the rings who passes over one opens its door.
    int lineWall[2] = {-1, -1};
    for (int door = 0; door < 2; door++) {
        int rung = Gen_RingDoorRung(c, door);
        if (rung < 0)
            continue;
        const GenRung& d = c.rungs[static_cast<size_t>(rung)];
        TW w{};
        w.mask = 1 << d.layer;
        w.grid = 0;
        w.door = 1;
        w.pts.push_back(TV{R16(d.lx), R16(-(d.lh + 60)), R16(d.lz)});
        w.pts.push_back(TV{R16(d.rx), R16(-(d.rh + 60)), R16(d.rz)});
        lineWall[door] = static_cast<int>(b.walls.size());
        b.walls.push_back(w);
    }
    // A closed door that never opens for every other door group: its wall is tested by no
    // layer and listed in no cell.
    int dummyWall = static_cast<int>(b.walls.size());
    {
        TW w{};
        w.mask = 0;
        w.grid = 0;
        w.door = 1;
        const GenRung& g = c.rungs[0];
        w.pts.push_back(TV{R16(g.x), R16(-(g.h + 1)), R16(g.z)});
        w.pts.push_back(TV{R16(g.x + 1), R16(-(g.h + 1)), R16(g.z)});
        b.walls.push_back(w);
    }

    // Loop cells.
    struct Cell {
        TV corner[4];
        int nx, ny, nz, roll;
    };
    std::vector<Cell> cells;
    struct LoopRec {
        int vtxBase, cellCount, start1, start2, length, width, size, angle;
    };
    std::vector<LoopRec> loops;
    for (const GenLoop& l : c.loops) {
        std::vector<GenRung> rows;
        Gen_LoopCells(c, l, &rows);
        LoopRec rec{};
        rec.vtxBase = static_cast<int>(cells.size());
        rec.cellCount = static_cast<int>(rows.size()) - 1;
        double length = 0;
        for (size_t k = 0; k + 1 < rows.size(); k++) {
            const GenRung &p = rows[k], &q = rows[k + 1];
            Cell cell{};
            // corner 0 right at the start, 1 along (right at the end), 2 left at the end, 3 left at the start.
            cell.corner[0] = TV{R16(p.rx), R16(-p.rh), R16(p.rz)};
            cell.corner[1] = TV{R16(q.rx), R16(-q.rh), R16(q.rz)};
            cell.corner[2] = TV{R16(q.lx), R16(-q.lh), R16(q.lz)};
            cell.corner[3] = TV{R16(p.lx), R16(-p.lh), R16(p.lz)};
            double phi = (k == 0 || k + 2 >= rows.size()) ? 0.0 : 2 * kPi * (static_cast<double>(k) - 0.5) / 18.0;
            // Normal towards the loop's centre; up is -y.
            cell.nx = R16(-std::sin(phi) * 4096 * p.dx);
            cell.ny = R16(-std::cos(phi) * 4096);
            cell.nz = R16(-std::sin(phi) * 4096 * p.dz);
            cell.roll = static_cast<int>(std::lround(phi * 4096 / (2 * kPi))) & 4095;
            cells.push_back(cell);
            length += std::sqrt((q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z) + (q.h - p.h) * (q.h - p.h));
        }
        // Entry and exit surfaces: the single-face surfaces of faces l.rung and l.rung + 1.
        for (int s = 0; s < courseSurfaces; s++) {
            if (b.surfaces[static_cast<size_t>(s)].faceBase == l.rung)
                rec.start1 = s;
            if (b.surfaces[static_cast<size_t>(s)].faceBase == l.rung + 1)
                rec.start2 = s;
        }
        rec.length = static_cast<int>(length);
        rec.width = static_cast<int>(c.rungs[static_cast<size_t>(l.rung)].half * 2);
        rec.size = 1;
        const GenRung& a = c.rungs[static_cast<size_t>(l.rung)];
        rec.angle = static_cast<int>(std::lround(std::atan2(a.dx, a.dz) * 4096 / (2 * kPi))) & 4095;
        loops.push_back(rec);
    }

    // RUIN drops its floors 63, 259 and 303-305 while ring door 1 stands open: those indices
    // hold small patches of floor under the second set of collapsing pillars, and the road
    // surfaces that had them move to the end of the table.
    if (c.trackId == 3) {
        int n = static_cast<int>(c.rungs.size());
        const GenRung& g = c.rungs[static_cast<size_t>((Gen_RingDoorRung(c, 1) + 18) % n)];
        int k = 0;
        for (int idx : {63, 259, 303, 304, 305}) {
            if (idx >= static_cast<int>(b.surfaces.size()))
                continue;
            double side = (k++ & 1) ? 1.35 : -1.35;
            double x = g.x + g.dz * g.half * side, z = g.z - g.dx * g.half * side;
            int v0 = AddVertex(b, x - 8, 0, z - 8), v1 = AddVertex(b, x - 8, 0, z + 8);
            int v2 = AddVertex(b, x + 8, 0, z + 8), v3 = AddVertex(b, x + 8, 0, z - 8);
            b.surfaces.push_back(TS{static_cast<int>(b.faces.size()), 1, 0, 0});
            b.faces.push_back(TF{{v0, v1, v2, v3}});
            int moved = static_cast<int>(b.surfaces.size()) - 1;
            std::swap(b.surfaces[static_cast<size_t>(idx)], b.surfaces.back());
            for (LoopRec& rec : loops) {
                rec.start1 = rec.start1 == idx ? moved : rec.start1;
                rec.start2 = rec.start2 == idx ? moved : rec.start2;
            }
        }
    }

    // Grid over everything with a margin; cells of equal size.
    double x0 = 1e9, z0 = 1e9, x1 = -1e9, z1 = -1e9;
    for (const TV& v : b.verts)
        x0 = std::min(x0, static_cast<double>(v.x)), x1 = std::max(x1, static_cast<double>(v.x)),
        z0 = std::min(z0, static_cast<double>(v.z)), z1 = std::max(z1, static_cast<double>(v.z));
    x0 -= 1000, z0 -= 1000, x1 += 1000, z1 += 1000;
    int cellW = static_cast<int>(std::ceil((x1 - x0) / 32)), cellH = static_cast<int>(std::ceil((z1 - z0) / 32));
    int originX = static_cast<int>(std::floor(x0)), originZ = static_cast<int>(std::floor(z0));
    std::vector<std::vector<int>> grid(1024);
    auto mark = [&](const Bounds& bd, int entry, double margin) {
        int cx0 = std::max(0, static_cast<int>(std::floor((bd.x0 - margin - originX) / cellW)));
        int cx1 = std::min(31, static_cast<int>(std::floor((bd.x1 + margin - originX) / cellW)));
        int cz0 = std::max(0, static_cast<int>(std::floor((bd.z0 - margin - originZ) / cellH)));
        int cz1 = std::min(31, static_cast<int>(std::floor((bd.z1 + margin - originZ) / cellH)));
        for (int cz = cz0; cz <= cz1; cz++)
            for (int cx = cx0; cx <= cx1; cx++)
                grid[static_cast<size_t>(cz * 32 + cx)].push_back(entry);
    };
    for (size_t s = 0; s < b.surfaces.size(); s++)
        mark(FaceBounds(b, b.surfaces[s]), static_cast<int>(s), 60);
    for (size_t w = 0; w < b.walls.size(); w++)
        if (b.walls[w].grid)
            mark(WallBounds(b.walls[w]), TERGRID_WALL | static_cast<int>(w), b.walls[w].door ? 60 : kWallSweepReach);

    // Wall points.
    std::vector<TV> points;
    std::vector<int> wallBase;
    for (const TW& w : b.walls) {
        wallBase.push_back(static_cast<int>(points.size()));
        points.insert(points.end(), w.pts.begin(), w.pts.end());
    }

    // Layout: header, vertices, faces, surfaces, meshes, points, loops, loop cells, grid index,
    // grid lists, doors; every table on a 4-byte boundary.
    std::vector<uint8_t> f(TER_HEADER_BYTES, 0);
    auto align = [&]() {
        while (f.size() % 4)
            f.push_back(0);
    };
    int32_t ofs[10];
    ofs[0] = static_cast<int32_t>(f.size());
    for (const TV& v : b.verts)
        Gen_PutLE16(f, v.x), Gen_PutLE16(f, v.y), Gen_PutLE16(f, v.z);
    align();
    ofs[1] = static_cast<int32_t>(f.size());
    for (const TF& face : b.faces) {
        for (int k = 0; k < 4; k++)
            Gen_PutLE16(f, face.v[k] * TER_VERTEX_BYTES);
        const TV &p0 = b.verts[static_cast<size_t>(face.v[0])], &p1 = b.verts[static_cast<size_t>(face.v[1])],
                 &p3 = b.verts[static_cast<size_t>(face.v[3])];
        // Normal from the two edges; flipped so it points up (negative y).
        double ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
        double bx = p3.x - p0.x, by = p3.y - p0.y, bz = p3.z - p0.z;
        double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        double len = std::max(1e-9, std::sqrt(nx * nx + ny * ny + nz * nz));
        if (ny > 0)
            nx = -nx, ny = -ny, nz = -nz;
        Gen_PutLE16(f, R16(nx / len * 4096)), Gen_PutLE16(f, R16(ny / len * 4096)), Gen_PutLE16(f, R16(nz / len * 4096));
    }
    align();
    ofs[2] = static_cast<int32_t>(f.size());
    for (const TS& s : b.surfaces) {
        Bounds bd = FaceBounds(b, s);
        std::vector<TV> corners;
        for (int fi = s.faceBase; fi < s.faceBase + s.faceCount; fi++)
            for (int k = 0; k < 4; k++)
                corners.push_back(b.verts[static_cast<size_t>(b.faces[static_cast<size_t>(fi)].v[k])]);
        int cx, cz;
        int32_t r2;
        Circle(bd, corners, &cx, &cz, &r2);
        Gen_PutLE16(f, s.faceBase), Gen_PutLE16(f, s.faceCount), Gen_PutLE16(f, cx), Gen_PutLE16(f, cz);
        Gen_PutLE32(f, r2);
        Gen_PutLE16(f, s.misc), Gen_PutLE16(f, s.layer);
    }
    ofs[3] = static_cast<int32_t>(f.size());
    for (size_t w = 0; w < b.walls.size(); w++) {
        const TW& wall = b.walls[w];
        int cx, cz;
        int32_t r2;
        Circle(WallBounds(wall), wall.pts, &cx, &cz, &r2, wall.door ? 0.0 : kWallSweepReach);
        Gen_PutLE16(f, wallBase[w]);
        Gen_PutU8(f, static_cast<unsigned>(wall.pts.size()));
        Gen_PutU8(f, wall.bounce), Gen_PutU8(f, wall.soft), Gen_PutU8(f, wall.gate);
        Gen_PutLE16(f, wall.mask), Gen_PutLE16(f, cx), Gen_PutLE16(f, cz);
        Gen_PutLE32(f, r2);
    }
    ofs[4] = static_cast<int32_t>(f.size());
    for (const TV& v : points)
        Gen_PutLE16(f, v.x), Gen_PutLE16(f, v.y), Gen_PutLE16(f, v.z);
    align();
    ofs[5] = static_cast<int32_t>(f.size());
    for (const LoopRec& l : loops) {
        Gen_PutLE16(f, l.vtxBase), Gen_PutLE16(f, l.cellCount), Gen_PutLE16(f, l.start1), Gen_PutLE16(f, l.start2);
        Gen_PutLE16(f, 0), Gen_PutLE16(f, -4096), Gen_PutLE16(f, 0);
        Gen_PutLE16(f, l.length), Gen_PutLE16(f, l.width), Gen_PutLE16(f, l.size), Gen_PutLE16(f, l.angle);
    }
    align();
    ofs[6] = static_cast<int32_t>(f.size());
    for (const Cell& cell : cells) {
        for (const TV& v : cell.corner)
            Gen_PutLE16(f, v.x), Gen_PutLE16(f, v.y), Gen_PutLE16(f, v.z);
        Gen_PutLE16(f, cell.nx), Gen_PutLE16(f, cell.ny), Gen_PutLE16(f, cell.nz);
        Gen_PutLE16(f, 0), Gen_PutLE16(f, cell.roll);
    }
    align();
    ofs[7] = static_cast<int32_t>(f.size());
    std::vector<int> lists;
    lists.push_back(TERGRID_EMPTY);   // shared empty run
    std::vector<int> index(1024, 0);
    for (int cell = 0; cell < 1024; cell++) {
        const std::vector<int>& run = grid[static_cast<size_t>(cell)];
        if (run.empty())
            continue;
        index[static_cast<size_t>(cell)] = static_cast<int>(lists.size());
        for (size_t k = 0; k < run.size(); k++)
            lists.push_back(run[k] | (k + 1 == run.size() ? TERGRID_LAST : 0));
    }
    for (int v : index)
        Gen_PutLE16(f, v);
    ofs[8] = static_cast<int32_t>(f.size());
    for (int v : lists)
        Gen_PutLE16(f, v);
    align();
    ofs[9] = static_cast<int32_t>(f.size());
    int doors = Gen_DoorCount(c.trackId);
    for (int d = 0; d < doors; d++) {
        int line = d < 2 ? lineWall[d] : -1;
        int mesh = d == 0 && doorWall >= 0 ? doorWall : line >= 0 ? line : dummyWall;
        Gen_PutLE16(f, mesh);
        Gen_PutLE16(f, -1);
        Gen_PutLE16(f, 0), Gen_PutLE16(f, 0);
        Gen_PutLE16(f, 1);
        Gen_PutLE16(f, line >= 0 ? 10 : 20);
    }
    for (int i = 0; i < 10; i++)
        for (int k = 0; k < 4; k++)
            f[static_cast<size_t>(i * 4 + k)] = static_cast<uint8_t>((static_cast<uint32_t>(ofs[i]) >> (8 * k)) & 0xFF);
    auto put = [&](int at, int32_t v) {
        for (int k = 0; k < 4; k++)
            f[static_cast<size_t>(at + k)] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
    };
    put(TERH_LOOPCOUNT, static_cast<int32_t>(loops.size()));
    put(TERH_DOORCOUNT, doors);
    put(TERH_ORIGINX, originX);
    put(TERH_ORIGINZ, originZ);
    put(TERH_CELLW, cellW);
    put(TERH_CELLH, cellH);
    info->surfaces = static_cast<int>(b.surfaces.size());
    info->walls = static_cast<int>(b.walls.size());
    info->doors = doors;
    info->loops = static_cast<int>(loops.size());
    return f;
}
