// Course model: control points through the track's balloons and its start straight, smoothed
// into a closed centre line and cut into rungs; loops, the overpass and the shortcut are marked.
#include "tracks/gen_track_course.h"

#include <algorithm>
#include <cmath>

#include "core/balloon_set.h"

static const double kPi = 3.14159265358979323846;

// The engine's built-in balloon positions (x, h, z), 17 per track: every course passes under
// them.
const int* Gen_BalloonTable(int trackId) {
    const int32_t(*table)[3] = CollectPosTable(trackId);
    return table ? &table[0][0] : nullptr;
}

// FACTORY's ring dispenser tests racers within ~660 of (7309, 944, -3829): the laid-out
// course is drawn to within 200 of it, at the height it has there. (The proximity door's
// circle, ~1080 around (-7130, 3514), already takes in the road's edge beside balloon 3.)
static const int kFactoryStops[1][4] = {{7309, 0, -3829, 0}};

int Gen_CourseAnchors(int trackId, int out[][4]) {
    const int* b = Gen_BalloonTable(trackId);
    int n = 0;
    for (int i = 0; b && i < 17; i++, n++) {
        for (int k = 0; k < 3; k++)
            out[n][k] = b[i * 3 + k];
        out[n][3] = 1;
    }
    if (trackId == 4)
        for (const auto& s : kFactoryStops) {
            for (int k = 0; k < 4; k++)
                out[n][k] = s[k];
            n++;
        }
    return n;
}

const char* Gen_TrackDir(int trackId) {
    static const char* dirs[6] = {"", "ISLAND", "CITY", "RUIN", "FACTORY", "EMERALD"};
    return trackId >= 1 && trackId <= 5 ? dirs[trackId] : "";
}

struct Ctrl {
    double x, z, h;
    int flat;   // hold the height flat around this point (balloons)
};

static double Dist(const Ctrl& a, const Ctrl& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Tour cost of a link: climbing is expensive so neighbours on the course differ little in height.
static double Cost(const Ctrl& a, const Ctrl& b) {
    double d = Dist(a, b);
    return d + 30.0 * std::max(0.0, std::fabs(a.h - b.h) - 0.25 * d);
}

// Nearest-neighbour tour then 2-opt: a closed polygon through the points without crossings.
static std::vector<Ctrl> Tour(std::vector<Ctrl> pts, int startAt) {
    std::vector<Ctrl> t;
    std::vector<int> used(pts.size(), 0);
    int cur = startAt;
    used[static_cast<size_t>(cur)] = 1;
    t.push_back(pts[static_cast<size_t>(cur)]);
    for (size_t k = 1; k < pts.size(); k++) {
        int best = -1;
        for (size_t i = 0; i < pts.size(); i++)
            if (!used[i] && (best < 0 || Cost(pts[cur], pts[i]) < Cost(pts[cur], pts[static_cast<size_t>(best)])))
                best = static_cast<int>(i);
        used[static_cast<size_t>(best)] = 1;
        t.push_back(pts[static_cast<size_t>(best)]);
        cur = best;
    }
    size_t n = t.size();
    for (int pass = 0; pass < 50; pass++) {
        int improved = 0;
        for (size_t i = 0; i + 1 < n; i++)
            for (size_t j = i + 2; j < n; j++) {
                if (i == 0 && j == n - 1)
                    continue;
                const Ctrl &a = t[i], &b = t[i + 1], &c = t[j], &d = t[(j + 1) % n];
                if (Cost(a, c) + Cost(b, d) < Cost(a, b) + Cost(c, d) - 1e-6) {
                    std::reverse(t.begin() + static_cast<long>(i) + 1, t.begin() + static_cast<long>(j) + 1);
                    improved = 1;
                }
            }
        if (!improved)
            break;
    }
    // Any two links that still cross are uncrossed (each swap shortens the tour, so it ends).
    auto side = [](const Ctrl& a, const Ctrl& b, const Ctrl& p) {
        return (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
    };
    for (int pass = 0; pass < 200; pass++) {
        int swapped = 0;
        for (size_t i = 0; i + 1 < n && !swapped; i++)
            for (size_t j = i + 2; j < n && !swapped; j++) {
                if (i == 0 && j == n - 1)
                    continue;
                const Ctrl &a = t[i], &b = t[i + 1], &c = t[j], &d = t[(j + 1) % n];
                if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0) {
                    std::reverse(t.begin() + static_cast<long>(i) + 1, t.begin() + static_cast<long>(j) + 1);
                    swapped = 1;
                }
            }
        if (!swapped)
            break;
    }
    return t;
}

// Centripetal Catmull-Rom through closed control points, densely sampled.
static std::vector<Ctrl> Smooth(const std::vector<Ctrl>& p, int perSeg) {
    std::vector<Ctrl> out;
    size_t n = p.size();
    for (size_t i = 0; i < n; i++) {
        const Ctrl& p0 = p[(i + n - 1) % n];
        const Ctrl& p1 = p[i];
        const Ctrl& p2 = p[(i + 1) % n];
        const Ctrl& p3 = p[(i + 2) % n];
        double t0 = 0, t1 = t0 + std::sqrt(std::max(Dist(p0, p1), 1.0));
        double t2 = t1 + std::sqrt(std::max(Dist(p1, p2), 1.0)), t3 = t2 + std::sqrt(std::max(Dist(p2, p3), 1.0));
        for (int k = 0; k < perSeg; k++) {
            double t = t1 + (t2 - t1) * k / perSeg;
            auto lerp = [](const Ctrl& a, const Ctrl& b, double ta, double tb, double tt) {
                double u = (tt - ta) / (tb - ta);
                return Ctrl{a.x + (b.x - a.x) * u, a.z + (b.z - a.z) * u, a.h + (b.h - a.h) * u, 0};
            };
            Ctrl a1 = lerp(p0, p1, t0, t1, t), a2 = lerp(p1, p2, t1, t2, t), a3 = lerp(p2, p3, t2, t3, t);
            Ctrl b1 = lerp(a1, a2, t0, t2, t), b2 = lerp(a2, a3, t1, t3, t);
            Ctrl c = lerp(b1, b2, t1, t2, t);
            // Heights hold flat around each control point (a balloon sits over a plateau) and
            // ramp straight between, so hills never dip below the floor.
            double u = static_cast<double>(k) / perSeg;
            double segLen = std::max(Dist(p1, p2), 1.0);
            double f1 = p1.flat == 1 ? std::min(0.2, 120.0 / segLen) : 0.0;
            double f2 = p2.flat == 1 ? std::min(0.2, 120.0 / segLen) : 0.0;
            double v = u < f1 ? 0.0 : u > 1.0 - f2 ? 1.0 : (u - f1) / (1.0 - f1 - f2);
            c.h = p1.h + (p2.h - p1.h) * v;
            out.push_back(c);
        }
    }
    return out;
}

// Resamples a closed polyline at a fixed step, starting at index `from`.
static std::vector<Ctrl> Resample(const std::vector<Ctrl>& d, size_t from, double step) {
    std::vector<Ctrl> out;
    size_t n = d.size();
    double carry = 0;
    out.push_back(d[from]);
    for (size_t k = 0; k < n; k++) {
        const Ctrl& a = d[(from + k) % n];
        const Ctrl& b = d[(from + k + 1) % n];
        double len = Dist(a, b);
        double pos = step - carry;
        while (pos <= len) {
            double u = pos / len;
            out.push_back(Ctrl{a.x + (b.x - a.x) * u, a.z + (b.z - a.z) * u, a.h + (b.h - a.h) * u, 0});
            pos += step;
        }
        carry = len - (pos - step);
    }
    // Drop a last point that nearly repeats the first.
    if (out.size() > 2 && Dist(out.back(), out.front()) < step * 0.5)
        out.pop_back();
    return out;
}

// A sharp reversal at a control point becomes a U-turn whose apex is the point itself, with
// the legs far enough apart that the two halves of the road never overlap.
static std::vector<Ctrl> WidenHairpins(const std::vector<Ctrl>& t) {
    std::vector<Ctrl> out;
    size_t n = t.size();
    for (size_t i = 0; i < n; i++) {
        const Ctrl& a = t[(i + n - 1) % n];
        const Ctrl& p = t[i];
        const Ctrl& b = t[(i + 1) % n];
        double ix = p.x - a.x, iz = p.z - a.z, il = std::max(std::hypot(ix, iz), 1.0);
        double ox = b.x - p.x, oz = b.z - p.z, ol = std::max(std::hypot(ox, oz), 1.0);
        ix /= il, iz /= il, ox /= ol, oz /= ol;
        double dot = ix * ox + iz * oz;
        if (dot > -0.3) {
            out.push_back(p);
            continue;
        }
        double bx = ix - ox, bz = iz - oz, bl = std::max(std::hypot(bx, bz), 1e-6);
        bx /= bl, bz /= bl;
        double nx = bz, nz = -bx;
        if ((a.x - p.x) * nx + (a.z - p.z) * nz < 0)
            nx = -nx, nz = -nz;
        const double r = 800.0;
        Ctrl in{p.x - bx * r * 1.6 + nx * r, p.z - bz * r * 1.6 + nz * r, p.h, 0};
        Ctrl outPt{p.x - bx * r * 1.6 - nx * r, p.z - bz * r * 1.6 - nz * r, p.h, 0};
        // The legs stay short of the neighbouring points: a leg that reached past the next
        // point would make the road run on and turn back sharply to meet it.
        double overIn = (in.x - p.x) * -ix + (in.z - p.z) * -iz - 0.5 * il;
        if (overIn > 0)
            in.x += ix * overIn, in.z += iz * overIn;
        double overOut = (outPt.x - p.x) * ox + (outPt.z - p.z) * oz - 0.5 * ol;
        if (overOut > 0)
            outPt.x -= ox * overOut, outPt.z -= oz * overOut;
        out.push_back(in);
        out.push_back(p);
        out.push_back(outPt);
    }
    return out;
}

// A link too steep to drive gets a bulb-shaped detour to one side, long enough for a gentle
// ramp; the side with more room (farther from every other control point) is taken.
static std::vector<Ctrl> EaseSteepLinks(const std::vector<Ctrl>& t) {
    const double maxSlope = 0.25, bulb = 650.0;
    std::vector<Ctrl> out;
    size_t n = t.size();
    for (size_t i = 0; i < n; i++) {
        const Ctrl& a = t[i];
        const Ctrl& b = t[(i + 1) % n];
        out.push_back(a);
        double d = std::max(Dist(a, b), 1.0), need = std::fabs(b.h - a.h) / maxSlope;
        if (need <= d * 1.6)
            continue;
        double tx = (b.x - a.x) / d, tz = (b.z - a.z) / d;
        double depth = std::max(900.0, (need - 2 * bulb) / 2);
        double mx = (a.x + b.x) / 2, mz = (a.z + b.z) / 2;
        double bestRoom = -1, nx = tz, nz = -tx;
        for (int sgn = -1; sgn <= 1; sgn += 2) {
            double px = mx + sgn * tz * depth, pz = mz - sgn * tx * depth;
            double room = 1e18;
            for (size_t k = 0; k < n; k++)
                if (k != i && k != (i + 1) % n)
                    room = std::min(room, std::hypot(t[k].x - px, t[k].z - pz));
            if (room > bestRoom) {
                bestRoom = room;
                nx = sgn * tz, nz = -sgn * tx;
            }
        }
        const double shape[4][2] = {{-bulb, 0.45}, {-bulb, 1.0}, {bulb, 1.0}, {bulb, 0.45}};
        std::vector<Ctrl> pts;
        for (auto& sh : shape)
            pts.push_back(Ctrl{mx + tx * sh[0] + nx * depth * sh[1], mz + tz * sh[0] + nz * depth * sh[1], 0, 0});
        double total = Dist(a, pts[0]) + Dist(pts[0], pts[1]) + Dist(pts[1], pts[2]) + Dist(pts[2], pts[3]) + Dist(pts[3], b);
        double run = 0;
        const Ctrl* prev = &a;
        for (Ctrl& p : pts) {
            run += Dist(*prev, p);
            p.h = a.h + (b.h - a.h) * run / total;
            prev = &p;
            out.push_back(p);
        }
    }
    return out;
}

static void HeadingVector(int heading, double* fx, double* fz) {
    double a = heading * 2.0 * kPi / 4096.0;
    *fx = std::sin(a);
    *fz = std::cos(a);
}

struct TrackDesign {
    int heading;
    int layer;
    float a, b, c, d, e;
};

static const TrackDesign s_design[5] = {
    {3072, 0, 25.0f, -476.80249f, 543.58649f, 631.40845f, -564.62445f},
    {3648, 2, 25.0f, -476.80249f, 543.48853f, 631.40845f, -564.72241f},
    {0, 0, 30.0f, -366.74680f, 279.83810f, 192.39217f, -279.30090f},
    {3072, 0, 25.0f, -450.80960f, 424.08890f, 445.75391f, -472.47470f},
    {2560, 2, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Inserts the start straight (flat, on the start heading) into the best-aligned tour edge.
static void InsertStart(std::vector<Ctrl>& t, int heading, double startH, Ctrl* finish) {
    double fx, fz;
    HeadingVector(heading, &fx, &fz);
    size_t n = t.size();
    double bestScore = -1e9;
    size_t bestI = 0;
    int reversed = 0;
    for (int rev = 0; rev < 2; rev++)
        for (size_t i = 0; i < n; i++) {
            const Ctrl& a = rev ? t[(i + 1) % n] : t[i];
            const Ctrl& b = rev ? t[i] : t[(i + 1) % n];
            double len = Dist(a, b);
            double dot = ((b.x - a.x) * fx + (b.z - a.z) * fz) / std::max(len, 1.0);
            double score = dot * std::min(len, 4000.0) - (std::fabs(a.h - startH) + std::fabs(b.h - startH)) * 2.0;
            if (score > bestScore) {
                bestScore = score;
                bestI = i;
                reversed = rev;
            }
        }
    if (reversed) {
        std::reverse(t.begin(), t.end());
        bestI = n - 2 - bestI;
        if (bestI >= n)
            bestI = n - 1;
    }
    const Ctrl& a = t[bestI];
    const Ctrl& b = t[(bestI + 1) % n];
    Ctrl f{(a.x + b.x) * 0.5, (a.z + b.z) * 0.5, startH, 0};
    *finish = f;
    std::vector<Ctrl> ins;
    for (int k = -2; k <= 2; k++)
        ins.push_back(Ctrl{f.x + fx * 450.0 * k, f.z + fz * 450.0 * k, startH, 2});
    t.insert(t.begin() + static_cast<long>(bestI) + 1, ins.begin(), ins.end());
}

// Directions, distances, edges and walls of the rungs. Rungs marked in `flat` are not banked
// (start straight, balloon plateaus, loop); elsewhere the outer edge of a turn is raised and
// the centre height becomes the middle of the two edges.
static void FinishRungs(GenCourse* c, const std::vector<int>& flat) {
    std::vector<GenRung>& r = c->rungs;
    size_t n = r.size();
    for (size_t i = 0; i < n; i++) {
        const GenRung& p = r[(i + n - 1) % n];
        const GenRung& q = r[(i + 1) % n];
        double dx = q.x - p.x, dz = q.z - p.z, len = std::max(std::hypot(dx, dz), 1e-6);
        r[i].dx = dx / len;
        r[i].dz = dz / len;
    }
    // Bank angle from the turn, eased over a few rungs so the road twists gently.
    std::vector<double> raw(n), banks(n);
    for (size_t i = 0; i < n; i++) {
        const GenRung& p = r[(i + n - 1) % n];
        double cross = p.dx * r[i].dz - p.dz * r[i].dx;   // > 0: turning left in (x right, z up)
        raw[i] = flat[i] ? 0.0 : std::max(-0.15, std::min(0.15, std::asin(std::max(-1.0, std::min(1.0, cross))) * 6.0));
    }
    for (size_t i = 0; i < n; i++) {
        double sum = 0;
        for (int k = -6; k <= 6; k++)
            sum += raw[(i + n + static_cast<size_t>(k + 6) - 6) % n];
        banks[i] = flat[i] == 2 ? 0.0 : sum / 13.0;
    }
    // Local turn radius (over three rungs each side) and side of the turn (+1 left).
    std::vector<double> radius(n, 1e9);
    std::vector<int> turnSign(n, 0);
    for (size_t i = 0; i < n; i++) {
        double best = 1e9;
        int sign = 0;
        for (int k = -2; k <= 2; k++) {
            size_t j = (i + n + static_cast<size_t>(k + 2) - 2) % n;
            const GenRung& p = r[(j + n - 1) % n];
            const GenRung& q = r[j];
            double cross = p.dx * q.dz - p.dz * q.dx;
            double ang = std::fabs(std::asin(std::max(-1.0, std::min(1.0, cross))));
            double seg = std::max(1.0, std::hypot(q.x - p.x, q.z - p.z));
            double rad = ang > 1e-6 ? seg / ang : 1e9;
            if (rad < best) {
                best = rad;
                sign = cross > 0 ? 1 : -1;
            }
        }
        radius[i] = best;
        turnSign[i] = sign;
    }
    // In a turn tighter than the road is wide the inner half narrows so its edge never runs
    // backwards. The narrowing is spread over the rungs around the apex and rounded, so the
    // inner edge bends in an arc: a sharp point there would stick into the road, and racers
    // pressed against its tip could slip round the wall's end.
    std::vector<double> halves[2];   // [0] left, [1] right
    for (int side = 0; side < 2; side++) {
        std::vector<double> want(n, GEN_ROAD_HALF), eroded(n);
        for (size_t i = 0; i < n; i++)
            if (turnSign[i] == (side == 0 ? 1 : -1))
                want[i] = std::max(60.0, std::min(GEN_ROAD_HALF, 0.6 * radius[i]));
        for (size_t i = 0; i < n; i++) {
            double m = GEN_ROAD_HALF;
            for (int k = -4; k <= 4; k++)
                m = std::min(m, want[(i + n + static_cast<size_t>(k + 4) - 4) % n]);
            eroded[i] = m;
        }
        halves[side].assign(n, GEN_ROAD_HALF);
        for (size_t i = 0; i < n; i++) {
            double sum = 0;
            for (int k = -3; k <= 3; k++)
                sum += eroded[(i + n + static_cast<size_t>(k + 3) - 3) % n];
            halves[side][i] = std::min(want[i], sum / 7.0);
        }
    }
    double s = 0;
    for (size_t i = 0; i < n; i++) {
        GenRung& g = r[i];
        if (i)
            s += std::hypot(g.x - r[i - 1].x, g.z - r[i - 1].z);
        g.s = s;
        // The outer edge of a turn is raised, the inner edge stays at the ground height so no
        // edge dips under the floor.
        double bank = banks[i];
        double rxv = g.dz, rzv = -g.dx;
        g.half = GEN_ROAD_HALF;
        double lhalf = halves[0][i], rhalf = halves[1][i];
        g.lx = g.x - rxv * lhalf;
        g.lz = g.z - rzv * lhalf;
        g.rx = g.x + rxv * rhalf;
        g.rz = g.z + rzv * rhalf;
        double lift = std::fabs(bank) * g.half * 2.0;
        g.lh = g.base + (bank < 0 ? lift : 0);   // turning right: left edge outside
        g.rh = g.base + (bank > 0 ? lift : 0);
        g.h = g.lh + (g.rh - g.lh) * lhalf / (lhalf + rhalf);   // the surface under the centre
        g.layer = c->baseLayer;
        // Walls where the road is raised or steeply banked; open ground elsewhere.
        int raised = g.h > 60 || r[(i + 1) % n].h > 60;
        g.wallLeft = raised || lift > 40;
        g.wallRight = raised || lift > 40;
    }
}

static double Side(double ax, double az, double bx, double bz, double px, double pz) {
    return (bx - ax) * (pz - az) - (bz - az) * (px - ax);
}

// Where the course passes over itself the upper road becomes the next collision layer, so a
// racer below never snaps onto the bridge and a racer on it keeps to it.
static void MarkOverpass(GenCourse* c) {
    c->overpassRung = c->overpassUnderRung = -1;
    size_t n = c->rungs.size();
    for (size_t i = 0; i < n; i++)
        for (size_t j = i + 2; j < n; j++) {
            if (i == 0 && j == n - 1)
                continue;
            const GenRung &a = c->rungs[i], &b = c->rungs[(i + 1) % n];
            const GenRung &p = c->rungs[j], &q = c->rungs[(j + 1) % n];
            if (std::fabs(a.x - p.x) > 2 * GEN_ROAD_HALF + 400 || std::fabs(a.z - p.z) > 2 * GEN_ROAD_HALF + 400)
                continue;
            size_t gap = j - i < n - (j - i) ? j - i : n - (j - i);
            int crossing = Side(a.x, a.z, b.x, b.z, p.x, p.z) * Side(a.x, a.z, b.x, b.z, q.x, q.z) < 0 &&
                           Side(p.x, p.z, q.x, q.z, a.x, a.z) * Side(p.x, p.z, q.x, q.z, b.x, b.z) < 0;
            int overlap = gap > 12 && std::hypot(a.x - p.x, a.z - p.z) < 2 * GEN_ROAD_HALF + 120;
            if (!crossing && !overlap)
                continue;
            if (std::fabs(a.h - p.h) < 180)
                continue;   // left for the checks to report: two roads meeting level
            size_t up = a.h > p.h ? i : j, low = a.h > p.h ? j : i;
            double lowH = c->rungs[low].h;
            if (c->overpassRung < 0) {
                c->overpassRung = static_cast<int>(up);
                c->overpassUnderRung = static_cast<int>(low);
            }
            // The road that carries the start keeps the start layer: the other one moves.
            auto nearStart = [&](size_t at) { return at < 20 || at + 20 > n; };
            int raise = !nearStart(up) || c->baseLayer == 0;
            size_t from = raise ? up : low;
            double ref = raise ? lowH : c->rungs[up].h;
            for (int dir = -1; dir <= 1; dir += 2)
                for (size_t k = 0; k < n / 4; k++) {
                    size_t at = dir > 0 ? (from + k) % n : (from + n - k % n) % n;
                    GenRung& g = c->rungs[at];
                    if ((raise ? g.h < ref + 150 : g.h > ref - 150) || (raise && nearStart(at)))
                        break;
                    g.layer = raise ? c->baseLayer + 1 : c->baseLayer - 1;
                    if (raise)
                        g.wallLeft = g.wallRight = 1;
                }
        }
}

// The rung nearest to (x, z) in the plan.
// Radius of the tightest turn (units) over the rungs within span of rung at.
static double TightestTurn(const std::vector<GenRung>& r, size_t at, int span) {
    size_t n = r.size();
    double best = 1e18;
    for (int d = -span; d <= span; d++) {
        size_t i = (at + n + static_cast<size_t>(d + span) - static_cast<size_t>(span)) % n;
        const GenRung& p = r[(i + n - 1) % n];
        const GenRung& g = r[i];
        const GenRung& q = r[(i + 1) % n];
        double ax = g.x - p.x, az = g.z - p.z, bx = q.x - g.x, bz = q.z - g.z;
        double la = std::hypot(ax, az), lb = std::hypot(bx, bz);
        if (la < 1 || lb < 1)
            continue;
        double ang = std::acos(std::max(-1.0, std::min(1.0, (ax * bx + az * bz) / (la * lb))));
        if (ang > 1e-6)
            best = std::min(best, lb / ang);
    }
    return best;
}

static size_t NearestRung(const std::vector<GenRung>& r, double x, double z) {
    size_t best = 0;
    double bestD2 = 1e18;
    for (size_t i = 0; i < r.size(); i++) {
        double dx = r[i].x - x, dz = r[i].z - z;
        if (dx * dx + dz * dz < bestD2) {
            bestD2 = dx * dx + dz * dz;
            best = i;
        }
    }
    return best;
}

// Rungs either side of the finish held at the start height.
static const int kStartPinned = 8;

// Lowers every climb to at most a third of the distance, moving both rungs of a too steep
// step (only the free one when the other is pinned under a balloon). With `edges` the climb
// is measured along both edges too and the ground height (base) is moved.
static void RelaxClimbs(GenCourse* c, const std::vector<int>& pinned, int edges) {
    size_t m = c->rungs.size();
    for (int iter = 0; iter < 400; iter++) {
        int changed = 0;
        for (size_t i = 0; i < m; i++) {
            size_t j = (i + 1) % m;
            GenRung& a = c->rungs[i];
            GenRung& e = c->rungs[j];
            if (pinned[i] && pinned[j])
                continue;
            double d = std::max(1.0, std::hypot(e.x - a.x, e.z - a.z));
            double excess = std::fabs(e.h - a.h) - 0.33 * d, dir = e.h > a.h ? 1.0 : -1.0;
            if (edges) {
                double dl = std::max(1.0, std::hypot(e.lx - a.lx, e.lz - a.lz));
                double dr = std::max(1.0, std::hypot(e.rx - a.rx, e.rz - a.rz));
                // Edges get a lower limit: in a narrowed turn the faces are sheared and their
                // plane climbs more steeply than either edge.
                double el = std::fabs(e.lh - a.lh) - 0.22 * dl, er = std::fabs(e.rh - a.rh) - 0.22 * dr;
                excess = std::fabs(e.base - a.base) - 0.33 * d;
                dir = e.base > a.base ? 1.0 : -1.0;
                if (el > excess)
                    excess = el, dir = e.lh > a.lh ? 1.0 : -1.0;
                if (er > excess)
                    excess = er, dir = e.rh > a.rh ? 1.0 : -1.0;
            }
            if (excess <= 0.5)
                continue;
            double sa = pinned[i] ? 0.0 : pinned[j] ? 1.0 : 0.5, se = 1.0 - sa;
            double da = dir * excess * sa, de = -dir * excess * se;
            if (edges) {
                da = std::max(da, -a.base), de = std::max(de, -e.base);
                a.base += da, a.lh += da, a.rh += da, a.h += da;
                e.base += de, e.lh += de, e.rh += de, e.h += de;
            } else {
                a.h = std::max(0.0, a.h + da);
                e.h = std::max(0.0, e.h + de);
            }
            changed = 1;
        }
        if (!changed)
            break;
    }
}

// Eases turns tighter than the road is wide (the inner edge would fold back on itself).
// The tightest apex a balloon may draw the road into, and how far off the centre line the
// balloon may then stay (within a racer's pick-up reach of the middle lanes).
static const double kApexRadius = 330.0;
static const double kBalloonOffCentre = 110.0;

// The finish line's reach either side of the road's middle, the stretch of the course near
// it that may cross it, and the room kept from any other road crossing its extension.
static const double kFinishHalfMost = 2400.0;
static const size_t kFinishNearRungs = 30;
static const double kFinishClearance = 300.0;

static void EaseTightTurns(std::vector<GenRung>& r) {
    size_t n = r.size();
    const double limit = GEN_RUNG_STEP / (GEN_ROAD_HALF + 200.0);
    for (int iter = 0; iter < 1500; iter++) {
        int moved = 0;
        for (size_t i = 0; i < n; i++) {
            GenRung& g = r[i];
            const GenRung& p = r[(i + n - 1) % n];
            const GenRung& q = r[(i + 1) % n];
            double ax = g.x - p.x, az = g.z - p.z, bx = q.x - g.x, bz = q.z - g.z;
            double la = std::hypot(ax, az), lb = std::hypot(bx, bz);
            if (la < 1 || lb < 1)
                continue;
            double cosang = (ax * bx + az * bz) / (la * lb);
            if (std::acos(std::max(-1.0, std::min(1.0, cosang))) <= limit)
                continue;
            g.x += ((p.x + q.x) * 0.5 - g.x) * 0.5;
            g.z += ((p.z + q.z) * 0.5 - g.z) * 0.5;
            moved = 1;
        }
        if (!moved)
            break;
    }
}

// A level, nearly straight stretch away from the start and the other features: both loop
// faces lie on it.
static int PlaceLoop(GenCourse* c) {
    size_t n = c->rungs.size();
    for (size_t i = n / 2; i + 40 < n + n / 2; i++) {
        size_t at = i % n;
        if (at < 40 || at + 40 > n)
            continue;
        int ok = 1;
        for (size_t k = at - 3; k <= at + 4 && ok; k++) {
            const GenRung& g = c->rungs[k];
            const GenRung& h = c->rungs[k + 1];
            double dx = h.x - g.x, dz = h.z - g.z, len = std::hypot(dx, dz);
            double ex = c->rungs[at + 1].x - c->rungs[at].x, ez = c->rungs[at + 1].z - c->rungs[at].z;
            if (std::fabs(g.h - c->rungs[at].h) > 1 || (dx * ex + dz * ez) / (len * std::hypot(ex, ez)) < 0.97)
                ok = 0;
        }
        if (ok) {
            c->loops.push_back(GenLoop{static_cast<int>(at), 320.0});
            return static_cast<int>(at);
        }
    }
    return -1;
}

// Road rungs whose faces the shortcut from rung a to rung b may overlap where it leaves and
// rejoins the course: those within reach of the chord near either end.
static std::vector<int> ShortcutJunctionRungs(const GenCourse& c, size_t a, size_t b) {
    std::vector<int> out;
    size_t n = c.rungs.size();
    const GenRung& p = c.rungs[a];
    const GenRung& q = c.rungs[b];
    double d = std::max(1.0, std::hypot(q.x - p.x, q.z - p.z));
    double ux = (q.x - p.x) / d, uz = (q.z - p.z) / d;
    for (size_t k = 0; k < n; k++) {
        if (!((k + 12 > a && k < a + 12) || (k + 12 > b && k < b + 12)))
            continue;
        const GenRung& g = c.rungs[k];
        double t = std::max(0.0, std::min(d, (g.x - p.x) * ux + (g.z - p.z) * uz));
        if (std::hypot(p.x + ux * t - g.x, p.z + uz * t - g.z) < GEN_ROAD_HALF + 200 + GEN_RUNG_STEP * 2)
            out.push_back(static_cast<int>(k));
    }
    return out;
}

// The flat shortcut leaves and rejoins the course where the road lies on the floor; there the
// road is kept unbanked (`flat`) so both surfaces are one level where they overlap.
static void PlaceShortcut(GenCourse* c, std::vector<int>& flat) {
    size_t n = c->rungs.size();
    double bestRatio = 0;
    int ba = -1, bb = -1;
    for (size_t a = 20; a < n && a < 400; a += 2)
        for (size_t b = a + 40; b < n - 20 && b < a + 160 && b < 480; b += 2) {
            const GenRung& p = c->rungs[a];
            const GenRung& q = c->rungs[b];
            if (p.base > 0.5 || q.base > 0.5)
                continue;
            double d = std::hypot(q.x - p.x, q.z - p.z);
            if (d < 1200 || d > 3200)
                continue;
            double ratio = (q.s - p.s) / d;
            if (ratio <= bestRatio)
                continue;
            // The chord must keep clear of the rest of the course.
            int clear = 1;
            for (size_t k = 0; k < n && clear; k++) {
                if ((k + 12 > a && k < a + 12) || (k + 12 > b && k < b + 12))
                    continue;
                const GenRung& g = c->rungs[k];
                double ux = (q.x - p.x) / d, uz = (q.z - p.z) / d;
                double t = (g.x - p.x) * ux + (g.z - p.z) * uz;
                t = std::max(0.0, std::min(d, t));
                double ex = p.x + ux * t - g.x, ez = p.z + uz * t - g.z;
                if (std::hypot(ex, ez) < 2 * GEN_ROAD_HALF + 500)
                    clear = 0;
            }
            // Where they meet the road lies on the floor and is free to be unbanked (no loop).
            for (int k : ShortcutJunctionRungs(*c, a, b)) {
                const GenRung& g = c->rungs[static_cast<size_t>(k)];
                if (g.base > 0.5)
                    clear = 0;
                for (const GenLoop& l : c->loops)
                    if (k + 8 > l.rung && k < l.rung + 10)
                        clear = 0;
            }
            if (clear) {
                bestRatio = ratio;
                ba = static_cast<int>(a);
                bb = static_cast<int>(b);
            }
        }
    if (ba < 0 || bestRatio < 1.8)
        return;
    for (int k : ShortcutJunctionRungs(*c, static_cast<size_t>(ba), static_cast<size_t>(bb))) {
        flat[static_cast<size_t>(k)] = 2;
        c->rungs[static_cast<size_t>(k)].base = 0;
    }
    FinishRungs(c, flat);
    GenShortcut sc;
    sc.fromRung = ba;
    sc.toRung = bb;
    const GenRung& p = c->rungs[static_cast<size_t>(ba)];
    const GenRung& q = c->rungs[static_cast<size_t>(bb)];
    double d = std::hypot(q.x - p.x, q.z - p.z);
    int steps = static_cast<int>(d / GEN_RUNG_STEP);
    double ux = (q.x - p.x) / d, uz = (q.z - p.z) / d;
    for (int k = 0; k <= steps; k++) {
        GenRung g{};
        double u = static_cast<double>(k) / steps;
        g.x = p.x + (q.x - p.x) * u;
        g.z = p.z + (q.z - p.z) * u;
        g.h = 0;
        g.dx = ux;
        g.dz = uz;
        g.half = 200;
        g.lx = g.x - uz * g.half;
        g.lz = g.z + ux * g.half;
        g.rx = g.x + uz * g.half;
        g.rz = g.z - ux * g.half;
        g.lh = g.rh = 0;
        g.s = d * u;
        g.layer = c->baseLayer;
        // Side walls from the course edge on; the ends stay open to the road.
        g.wallLeft = g.wallRight = (k >= 4 && k < steps - 4);
        sc.rungs.push_back(g);
    }
    sc.doorRung = 5;
    c->shortcuts.push_back(sc);
}

static void BuildCandidate(int trackId, int tourStart, GenCourse* c, int withShortcut) {
    *c = GenCourse();
    c->trackId = trackId;
    const TrackDesign& d = s_design[trackId - 1];
    c->startHeading = d.heading;
    c->baseLayer = d.layer;
    c->boundsA = d.a;
    c->boundsB = d.b;
    c->boundsC = d.c;
    c->boundsD = d.d;
    c->boundsE = d.e;
    std::vector<Ctrl> pts;
    int anchors[GEN_MAX_ANCHORS][4];
    int na = Gen_CourseAnchors(trackId, anchors);
    for (int i = 0; i < na; i++)
        pts.push_back(Ctrl{static_cast<double>(anchors[i][0]), static_cast<double>(anchors[i][2]),
                           static_cast<double>(anchors[i][1] - 75), anchors[i][3]});
    // The tour runs through the balloons alone; other fixed places draw the road to them
    // after it is laid out, so the course keeps the shape the balloons give it.
    std::vector<Ctrl> tour = Tour(std::vector<Ctrl>(pts.begin(), pts.begin() + 17), tourStart);
    Ctrl finish{};
    // Emerald's finish-line check is off for 0 < h <= 1792: its start lies above that.
    double startH = trackId == 5 ? 1875.0 : 0.0;
    InsertStart(tour, d.heading, startH, &finish);
    tour = WidenHairpins(EaseSteepLinks(tour));
    // Points added for shape take their height from the distance between the anchored ones.
    {
        size_t n = tour.size(), first = 0;
        while (first < n && !tour[first].flat)
            first++;
        for (size_t k = 0; k < n;) {
            size_t a = (first + k) % n, e = a;
            double run = 0;
            std::vector<double> at;
            do {
                size_t nx = (e + 1) % n;
                run += Dist(tour[e], tour[nx]);
                e = nx;
                at.push_back(run);
            } while (!tour[e].flat && e != a);
            for (size_t m = 0; m + 1 < at.size(); m++)
                tour[(a + 1 + m) % n].h = tour[a].h + (tour[e].h - tour[a].h) * at[m] / run;
            k += at.size();
        }
    }
    std::vector<Ctrl> dense = Smooth(tour, 40);
    size_t from = 0;
    double bd = 1e18;
    for (size_t i = 0; i < dense.size(); i++) {
        double dd = Dist(dense[i], finish);
        if (dd < bd) {
            bd = dd;
            from = i;
        }
    }
    std::vector<Ctrl> rs = Resample(dense, from, GEN_RUNG_STEP);
    for (const Ctrl& p : rs) {
        GenRung g{};
        g.x = p.x;
        g.z = p.z;
        g.h = std::max(0.0, p.h);
        c->rungs.push_back(g);
    }
    EaseTightTurns(c->rungs);
    // Easing pulls the apex of a tight turn inwards: the road there is drawn back under its
    // balloon (or to the track's other fixed places) with a gentle sideways shift of the
    // neighbouring rungs.
    {
        size_t m = c->rungs.size();
        for (int k = 0; k < na; k++) {
            size_t bi = NearestRung(c->rungs, anchors[k][0], anchors[k][2]);
            double dist = std::hypot(c->rungs[bi].x - anchors[k][0], c->rungs[bi].z - anchors[k][2]);
            double keep = k < 17 ? 40 : 200;
            if (dist < keep + 40)
                continue;
            double vx = (anchors[k][0] - c->rungs[bi].x) * (1 - keep / dist);
            double vz = (anchors[k][2] - c->rungs[bi].z) * (1 - keep / dist);
            // A longer stretch of road bends towards a fixed place further off.
            int span = k < 17 ? 10 : 24;
            auto shift = [&](std::vector<GenRung>& r, double f) {
                for (int d = -span; d <= span; d++) {
                    double w = 0.5 + 0.5 * std::cos(kPi * d / (span + 1.0));
                    GenRung& g = r[(bi + m + static_cast<size_t>(d + span) - static_cast<size_t>(span)) % m];
                    g.x += vx * w * f;
                    g.z += vz * w * f;
                }
            };
            // A balloon drawn back into a hairpin's apex would tighten it below what a racer at
            // speed can take: a racer cutting it ends on the inner wall with its way across it.
            // The pull then stops short, leaving the balloon off the centre line but still over
            // the racers' lanes.
            double f = 1.0;
            if (k < 17) {
                double most = std::min(1.0, (kBalloonOffCentre - keep) / (dist - keep));
                for (double t = 1.0; t >= most - 1e-9; t -= 0.05) {
                    std::vector<GenRung> trial = c->rungs;
                    shift(trial, t);
                    f = t;
                    if (TightestTurn(trial, bi, span) >= kApexRadius)
                        break;
                }
                f = std::max(f, most);
            }
            shift(c->rungs, f);
        }
    }
    // Short kinks in the height profile (plateau corners, eased turns) are relaxed until no
    // rung-to-rung climb is steeper than the ground the racers can still drive up; the rungs
    // under the balloons keep their height.
    std::vector<int> keptRungs(c->rungs.size(), 0);
    {
        size_t m = c->rungs.size();
        std::vector<int> pinned(m, 0);
        for (int k = 0; k < na; k++) {
            if (!anchors[k][3])
                continue;
            size_t bi = NearestRung(c->rungs, anchors[k][0], anchors[k][2]);
            for (int d = -1; d <= 1; d++)
                pinned[(bi + m + static_cast<size_t>(d + 1) - 1) % m] = 1;
            keptRungs[bi] = 1;
        }
        // The start straight stays at its own height: on CITY and EMERALD a finish crossing
        // only counts on the floor plane or above the gate, and the grid must sit level.
        for (int k = -kStartPinned; k <= kStartPinned; k++) {
            size_t i = (m + static_cast<size_t>(k + kStartPinned) - kStartPinned) % m;
            c->rungs[i].h = startH;
            pinned[i] = 1;
            keptRungs[i] = 1;
        }
        RelaxClimbs(c, pinned, 0);
    }
    size_t n = c->rungs.size();
    for (GenRung& g : c->rungs)
        g.base = g.h;
    // 2: never banked (start straight, loop); 1: not banked itself (balloon plateaus).
    std::vector<int> flat(n, 0);
    for (int k = -14; k <= 14; k++)
        flat[(n + static_cast<size_t>(k + 14) - 14) % n] = 2;
    for (size_t i = 0; i < n; i++)
        for (int k = 0; k < na; k++)
            if (anchors[k][3] && std::hypot(c->rungs[i].x - anchors[k][0], c->rungs[i].z - anchors[k][2]) < 450 &&
                !flat[i])
                flat[i] = 1;
    FinishRungs(c, flat);
    // The same along both edges: the inner edge of a narrowed turn and a banked outer edge
    // climb more steeply than the centre (small moves; the rungs under balloons and the start
    // straight stay).
    RelaxClimbs(c, keptRungs, 1);
    for (GenRung& g : c->rungs)
        g.h = g.base;
    FinishRungs(c, flat);
    if (trackId == 1 || trackId == 3) {
        int at = PlaceLoop(c);
        if (at >= 0) {
            for (int k = -4; k <= 5; k++)
                flat[static_cast<size_t>(at + k)] = 2;
            FinishRungs(c, flat);
        }
    }
    c->finishX = c->rungs[0].x;
    c->finishZ = c->rungs[0].z;
    c->gridRung = static_cast<int>(c->rungs.size()) - 2;
    if (withShortcut)
        PlaceShortcut(c, flat);
    MarkOverpass(c);
}

int Gen_SectorCode(const double p[4][2], double x, double z) {
    auto cross = [](double ax, double az, double bx, double bz) { return ax * bz - az * bx; };
    int code = 0;
    if (cross(x - p[0][0], z - p[0][1], p[1][0] - p[0][0], p[1][1] - p[0][1]) >= 0)
        code |= 1;
    if (cross(x - p[1][0], z - p[1][1], p[2][0] - p[1][0], p[2][1] - p[1][1]) >= 0)
        code |= 2;
    if (cross(x - p[3][0], z - p[3][1], p[0][0] - p[3][0], p[0][1] - p[3][1]) >= 0)
        code |= 4;
    return code;
}

// Half the width over which crossing the finish line counts: the road and the ground
// either side of it, so a racer that cuts the last bend over open ground still completes its
// lap; it stops short of every other stretch of road that crosses the line's extension.
static double FinishHalfWidth(const GenCourse& c) {
    const GenRung& f = c.rungs[0];
    double rx = f.dz, rz = -f.dx;
    double w = kFinishHalfMost;
    // Every other stretch of road (its middle and both edges) that comes within the clearance
    // of the line's extension keeps the line short of it, by the clearance again.
    auto clipLine = [&](double x0, double z0, double x1, double z1) {
        double a0 = (x0 - f.x) * f.dx + (z0 - f.z) * f.dz, a1 = (x1 - f.x) * f.dx + (z1 - f.z) * f.dz;
        double l0 = (x0 - f.x) * rx + (z0 - f.z) * rz, l1 = (x1 - f.x) * rx + (z1 - f.z) * rz;
        double t0 = 0, t1 = 1;
        if (std::fabs(a1 - a0) < 1e-9) {
            if (std::fabs(a0) >= kFinishClearance)
                return;
        } else {
            double ta = (-kFinishClearance - a0) / (a1 - a0), tb = (kFinishClearance - a0) / (a1 - a0);
            t0 = std::max(t0, std::min(ta, tb));
            t1 = std::min(t1, std::max(ta, tb));
            if (t0 > t1)
                return;
        }
        double la = l0 + (l1 - l0) * t0, lb = l0 + (l1 - l0) * t1;
        double near = (la < 0) != (lb < 0) ? 0.0 : std::min(std::fabs(la), std::fabs(lb));
        w = std::min(w, near - kFinishClearance);
    };
    auto clip = [&](const std::vector<GenRung>& r, int skipNearStart) {
        size_t n = r.size();
        for (size_t i = 0; i + 1 < n + (skipNearStart ? 1 : 0); i++) {
            size_t j = (i + 1) % n;
            if (skipNearStart && (i < kFinishNearRungs || i + kFinishNearRungs >= n))
                continue;
            clipLine(r[i].x, r[i].z, r[j].x, r[j].z);
            clipLine(r[i].lx, r[i].lz, r[j].lx, r[j].lz);
            clipLine(r[i].rx, r[i].rz, r[j].rx, r[j].rz);
        }
    };
    clip(c.rungs, 1);
    for (const GenShortcut& sc : c.shortcuts)
        clip(sc.rungs, 0);
    return std::max(w, f.half + 400);
}

void Gen_FinishQuad(const GenCourse& c, double out[4][2]) {
    const GenRung& f = c.rungs[0];
    double rx = f.dz, rz = -f.dx, w = FinishHalfWidth(c), l = 1200;
    out[0][0] = f.x - w * rx, out[0][1] = f.z - w * rz;
    out[1][0] = f.x + w * rx, out[1][1] = f.z + w * rz;
    out[2][0] = out[1][0] - l * f.dx, out[2][1] = out[1][1] - l * f.dz;
    out[3][0] = out[0][0] - l * f.dx, out[3][1] = out[0][1] - l * f.dz;
}

double Gen_RoadHeightAt(const GenCourse& c, double x, double z) {
    size_t n = c.rungs.size();
    double best = -1;
    for (size_t i = 0; i < n; i++) {
        const GenRung& a = c.rungs[i];
        const GenRung& b = c.rungs[(i + 1) % n];
        double ux = b.x - a.x, uz = b.z - a.z, len2 = ux * ux + uz * uz;
        if (len2 < 1)
            continue;
        double t = ((x - a.x) * ux + (z - a.z) * uz) / len2;
        if (t < 0 || t > 1)
            continue;
        double px = a.x + ux * t, pz = a.z + uz * t;
        if (std::hypot(x - px, z - pz) > a.half)
            continue;
        double h = a.h + (b.h - a.h) * t;
        if (h > best)
            best = h;
    }
    return best;
}

// Faults of a candidate course: roads that meet level outside a crossing, inner edges folding
// back, climbs too steep to drive. Lower is better.
double Gen_CourseFaults(const GenCourse& c, int* levelMeets, int* folds, double* maxSlope) {
    size_t n = c.rungs.size();
    int meets = 0, fold = 0;
    double slope = 0;
    for (size_t i = 0; i < n; i++) {
        const GenRung &a = c.rungs[i], &b = c.rungs[(i + 1) % n];
        double dl = (b.lx - a.lx) * a.dx + (b.lz - a.lz) * a.dz, dr = (b.rx - a.rx) * a.dx + (b.rz - a.rz) * a.dz;
        if (dl < 20 || dr < 20)
            fold++;
        slope = std::max(slope, std::fabs(b.h - a.h) / std::max(1.0, std::hypot(b.x - a.x, b.z - a.z)));
        for (size_t j = i + 13; j < n; j++) {
            if (i + n - j < 13)
                continue;
            const GenRung& p = c.rungs[j];
            if (std::fabs(a.x - p.x) > 2 * GEN_ROAD_HALF + 100 || std::fabs(a.z - p.z) > 2 * GEN_ROAD_HALF + 100)
                continue;
            if (std::hypot(a.x - p.x, a.z - p.z) < 2 * GEN_ROAD_HALF + 100 &&
                (std::fabs(a.h - p.h) < 180 || a.layer == p.layer))
                meets++;
        }
    }
    for (size_t i = 0; i < n; i++)
        if ((i < 16 || i + 16 > n) && c.rungs[i].layer != c.baseLayer)
            meets += 10;
    if (levelMeets)
        *levelMeets = meets;
    if (folds)
        *folds = fold;
    if (maxSlope)
        *maxSlope = slope;
    return meets * 1000.0 + fold * 100.0 + std::max(0.0, slope - 0.3) * 2000.0 + n * 0.01;
}

void Gen_BuildCourse(int trackId, GenCourse* c) {
    // Every balloon as the tour's first stop gives a different course; the cleanest one that
    // has room for the track's features is kept.
    std::vector<std::pair<double, int>> order;
    for (int start = 0; start < 17; start++) {
        GenCourse cand;
        BuildCandidate(trackId, start, &cand, 0);
        double faults = Gen_CourseFaults(cand, nullptr, nullptr, nullptr);
        if ((trackId == 1 || trackId == 3) && cand.loops.empty())
            faults += 5000;
        order.push_back(std::make_pair(faults, start));
    }
    std::sort(order.begin(), order.end());
    for (size_t k = 0; k < order.size(); k++) {
        BuildCandidate(trackId, order[k].second, c, trackId == 1);
        if (trackId != 1 || !c->shortcuts.empty())
            return;
    }
    BuildCandidate(trackId, order[0].second, c, 0);
}
