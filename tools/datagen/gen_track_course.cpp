// Course model: control points through the track's balloons and its start straight, smoothed
// into a closed centre line and cut into rungs; loops, the overpass and the shortcut are marked.
#include "gen_track_course.h"

#include <algorithm>
#include <cmath>

static const double kPi = 3.14159265358979323846;

// Balloon positions (x, h, z) the engine has built in, 17 per track.
static const int s_balloons[5][17][3] = {
    {{357, 75, -5580}, {-8403, 75, -3111}, {-8985, 740, 1261}, {-7153, 75, 5042}, {-5193, 216, 391},
     {1087, 75, 2350}, {-591, 75, 5088}, {6966, 228, 9447}, {8556, 75, 1856}, {3211, 75, -515},
     {6598, 75, -2861}, {3429, 1072, -5158}, {-3219, 75, -1436}, {4226, 75, 2109}, {8188, 212, 6683},
     {-4602, 75, -4131}, {-1270, 93, 247}},
    {{-5654, 75, 1989}, {-8551, 75, 2416}, {-4033, 75, -1974}, {-3895, 1076, -3388}, {-2295, 499, -1990},
     {3437, 1403, 5050}, {3707, 768, 3828}, {6357, 75, 406}, {7576, 1014, 4507}, {8479, 1078, -1555},
     {4245, 75, -4686}, {-7706, 1204, 6295}, {-4153, 75, -5228}, {-4342, 409, -2770}, {1549, 719, -4549},
     {-3893, 75, 2749}, {3871, 75, 2242}},
    {{-10353, 75, -477}, {-7416, 273, 4120}, {-4765, 75, -2775}, {1653, 75, 3620}, {2958, 75, 2466},
     {-2109, 75, -1445}, {3007, 75, -5381}, {4723, 1243, 1078}, {3150, 735, 3001}, {-4122, 272, 793},
     {-1807, 735, 7092}, {5611, 1071, -334}, {-9121, 75, 759}, {-8436, 75, 7090}, {3696, 1395, 5774},
     {-76, 75, 5256}, {-2479, 1065, -152}},
    {{-10693, 75, -5082}, {-5849, 75, -3310}, {-6131, 75, 2644}, {-5944, 837, 3185}, {-5007, 75, 1016},
     {-2057, 75, 1671}, {160, 218, 6132}, {4843, 75, 4002}, {9645, 75, 3728}, {7319, 75, 239},
     {3712, 75, -3901}, {5208, 255, -5740}, {10245, 662, -3780}, {6951, 865, -1730}, {4067, 957, -4418},
     {-1202, 75, -6016}, {-5616, 75, 347}},
    {{-3197, 1643, -3186}, {2020, 1950, 4477}, {-7627, 922, 571}, {-12865, 1616, 4653}, {-5092, 2633, 5821},
     {-5772, 1893, 2151}, {1368, 147, 3540}, {4335, 266, -1068}, {1199, 1065, 812}, {3377, 1200, 781},
     {4141, 1200, 6552}, {6253, 1950, 9915}, {2800, 1950, 7942}, {117, 1950, 4525}, {-4896, 1575, -5213},
     {-11871, 215, 1870}, {-9106, 2313, 6979}},
};

// Returns the track's 17 balloons as a flat run of 51 ints, stored x, h, z per balloon; tracks
// outside 1..5 get null.
const int* Gen_BalloonTable(int trackId) {
    if (trackId < 1 || trackId > 5)
        return nullptr;
    return &s_balloons[trackId - 1][0][0];
}

// Track ids outside 1..5 map to the empty string, as does slot 0.
const char* Gen_TrackDir(int trackId) {
    static const char* dirs[6] = {"", "ISLAND", "CITY", "RUIN", "FACTORY", "EMERALD"};
    return trackId >= 1 && trackId <= 5 ? dirs[trackId] : "";
}

// x and z span the ground plane and h is height; flat is set only on points taken from balloons.
struct Ctrl {
    double x, z, h;
    int flat;   // hold the height flat around this point (balloons)
};

// Ground-plane distance only; height is left out.
static double Dist(const Ctrl& a, const Ctrl& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Tour cost of a link: climbing is expensive so neighbours on the course differ little in height.
static double Cost(const Ctrl& a, const Ctrl& b) {
    // For example, two points 1000 apart on the ground and 100 apart in height cost 1000 + 400 =
    // 1400.
    return Dist(a, b) + 4.0 * std::fabs(a.h - b.h);
}

// Nearest-neighbour tour then 2-opt: a closed polygon through the points without crossings.
static std::vector<Ctrl> Tour(std::vector<Ctrl> pts) {
    // Greedy pass from point 0: each step takes the cheapest unused point, preferring the earliest
    // index on ties.
    std::vector<Ctrl> t;
    std::vector<int> used(pts.size(), 0);
    int cur = 0;
    used[0] = 1;
    t.push_back(pts[0]);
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
    // 2-opt: reversing t[i+1..j] replaces the links a-b and c-d with a-c and b-d. The pair i = 0,
    // j = n - 1 shares a point and is skipped. The 1e-6 margin stops float ties from swapping back
    // and forth, and there are at most 50 passes.
    for (int pass = 0; pass < 50; pass++) {
        int improved = 0;
        for (size_t i = 0; i + 1 < n; i++)
            for (size_t j = i + 2; j < n; j++) {
                if (i == 0 && j == n - 1)
                    continue;
                // (j + 1) % n lets the last link wrap around to t[0].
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
    // Two links count as crossing only when each one's ends lie strictly on opposite sides of the
    // other, so touching or collinear links are left alone. After each swap the scan restarts from
    // the start, for at most 200 passes.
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
        // Knot spacing is the square root of each chord, floored at 1 so that repeated points
        // still give distinct knots.
        double t0 = 0, t1 = t0 + std::sqrt(std::max(Dist(p0, p1), 1.0));
        double t2 = t1 + std::sqrt(std::max(Dist(p1, p2), 1.0)), t3 = t2 + std::sqrt(std::max(Dist(p2, p3), 1.0));
        // Each segment yields perSeg samples from p1 up to just before p2. The output therefore
        // holds n * perSeg points, and each segment's closing point is the next segment's first.
        for (int k = 0; k < perSeg; k++) {
            double t = t1 + (t2 - t1) * k / perSeg;
            auto lerp = [](const Ctrl& a, const Ctrl& b, double ta, double tb, double tt) {
                double u = (tt - ta) / (tb - ta);
                return Ctrl{a.x + (b.x - a.x) * u, a.z + (b.z - a.z) * u, a.h + (b.h - a.h) * u, 0};
            };
            // Three blends, then two, then one evaluate the spline at t; each blend is
            // parameterised on its own knot span.
            Ctrl a1 = lerp(p0, p1, t0, t1, t), a2 = lerp(p1, p2, t1, t2, t), a3 = lerp(p2, p3, t2, t3, t);
            Ctrl b1 = lerp(a1, a2, t0, t2, t), b2 = lerp(a2, a3, t1, t3, t);
            Ctrl c = lerp(b1, b2, t1, t2, t);
            // Heights hold flat around each control point (a balloon sits over a plateau) and
            // ramp straight between, so hills never dip below the floor.
            double u = static_cast<double>(k) / perSeg;
            double segLen = std::max(Dist(p1, p2), 1.0);
            // The flat share at each end is 250 units, capped at 30% of the segment. A 2000-unit
            // segment holds p1's height for its first 12.5% and p2's for its last 12.5%, ramping
            // linearly between. The spline's own height is discarded.
            double f1 = p1.flat ? std::min(0.3, 250.0 / segLen) : 0.0;
            double f2 = p2.flat ? std::min(0.3, 250.0 / segLen) : 0.0;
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
    // Starts exactly at d[from] and walks all n links, wrapping back round to from.
    out.push_back(d[from]);
    for (size_t k = 0; k < n; k++) {
        const Ctrl& a = d[(from + k) % n];
        const Ctrl& b = d[(from + k + 1) % n];
        double len = Dist(a, b);
        // carry is the length left over after the last emitted point, so spacing continues across
        // links. With step 100, a 250-unit link emits points at 100 and 200 and carries 50, so the
        // next link's first point falls 50 in. A link too short for any point adds its whole
        // length to carry.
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
        // Lengths are floored at 1 so that coincident points cannot divide by zero.
        double ix = p.x - a.x, iz = p.z - a.z, il = std::max(std::hypot(ix, iz), 1.0);
        double ox = b.x - p.x, oz = b.z - p.z, ol = std::max(std::hypot(ox, oz), 1.0);
        ix /= il, iz /= il, ox /= ol, oz /= ol;
        double dot = ix * ox + iz * oz;
        // dot > -0.3 means a turn gentler than about 107 degrees, and such a point is kept
        // unchanged.
        if (dot > -0.3) {
            out.push_back(p);
            continue;
        }
        // In a reversal the outgoing direction nearly opposes the incoming one, so ix - ox points
        // along the travel into p. n is its perpendicular, flipped to point toward a's side.
        double bx = ix - ox, bz = iz - oz, bl = std::max(std::hypot(bx, bz), 1e-6);
        bx /= bl, bz /= bl;
        double nx = bz, nz = -bx;
        if ((a.x - p.x) * nx + (a.z - p.z) * nz < 0)
            nx = -nx, nz = -nz;
        const double r = 650.0;
        // Each leg point sits 1.3 r = 845 units back from the apex and r = 650 to one side: the
        // first on a's side, the last on the other. The legs are therefore 1300 apart. Only the
        // apex keeps its flat flag.
        out.push_back(Ctrl{p.x - bx * r * 1.3 + nx * r, p.z - bz * r * 1.3 + nz * r, p.h, 0});
        out.push_back(p);
        out.push_back(Ctrl{p.x - bx * r * 1.3 - nx * r, p.z - bz * r * 1.3 - nz * r, p.h, 0});
    }
    return out;
}

static void HeadingVector(int heading, double* fx, double* fz) {
    // 4096 units make a full turn: heading 0 points along +z, 1024 along +x and 3072 along -x.
    double a = heading * 2.0 * kPi / 4096.0;
    *fx = std::sin(a);
    *fz = std::cos(a);
}

// Per-track values copied into the course: start heading, base layer and the five bounds values.
struct TrackDesign {
    int heading;
    int layer;
    float a, b, c, d, e;
};

// Indexed by trackId - 1; track 5's bounds values are all zero.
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
    // Every tour edge is scored in both directions.
    for (int rev = 0; rev < 2; rev++)
        for (size_t i = 0; i < n; i++) {
            const Ctrl& a = rev ? t[(i + 1) % n] : t[i];
            const Ctrl& b = rev ? t[i] : t[(i + 1) % n];
            double len = Dist(a, b);
            double dot = ((b.x - a.x) * fx + (b.z - a.z) * fz) / std::max(len, 1.0);
            // The score is alignment times length (length capped at 4000), minus twice the ends'
            // height gap from startH. A 3000-long edge at startH running along the heading scores
            // 3000; the same edge run backwards scores -3000.
            double score = dot * std::min(len, 4000.0) - (std::fabs(a.h - startH) + std::fabs(b.h - startH)) * 2.0;
            if (score > bestScore) {
                bestScore = score;
                bestI = i;
                reversed = rev;
            }
        }
    // When a reversed edge wins, the whole tour is reversed so that the edge is travelled along
    // the heading. Old edge i+1 -> i becomes n-2-i -> n-1-i. For i = n - 1 the subtraction wraps,
    // and the check maps it to n - 1, where the link from n - 1 to 0 is the matching one.
    if (reversed) {
        std::reverse(t.begin(), t.end());
        bestI = n - 2 - bestI;
        if (bestI >= n)
            bestI = n - 1;
    }
    const Ctrl& a = t[bestI];
    const Ctrl& b = t[(bestI + 1) % n];
    // The finish sits at the chosen edge's midpoint, at the start height.
    Ctrl f{(a.x + b.x) * 0.5, (a.z + b.z) * 0.5, startH, 0};
    *finish = f;
    std::vector<Ctrl> ins;
    // Five points at -900, -450, 0, 450 and 900 along the heading go between a and b, all at the
    // start height.
    for (int k = -2; k <= 2; k++)
        ins.push_back(Ctrl{f.x + fx * 450.0 * k, f.z + fz * 450.0 * k, startH, 0});
    t.insert(t.begin() + static_cast<long>(bestI) + 1, ins.begin(), ins.end());
}

// Alpha-shaped detour that crosses over its own approach: the overpass.
static void InsertOverpass(std::vector<Ctrl>& t, const Ctrl& finish) {
    // Picks the longest link whose ends are both at least 2500 from the finish and at most 80
    // high. If no link reaches 4600 the tour is left unchanged.
    size_t n = t.size(), best = n;
    double bestLen = 0;
    for (size_t i = 0; i < n; i++) {
        const Ctrl& a = t[i];
        const Ctrl& b = t[(i + 1) % n];
        double len = Dist(a, b);
        if (Dist(a, finish) < 2500 || Dist(b, finish) < 2500 || a.h > 80 || b.h > 80)
            continue;
        if (len > bestLen) {
            bestLen = len;
            best = i;
        }
    }
    if (best == n || bestLen < 4600)
        return;
    const Ctrl& a = t[best];
    const Ctrl& b = t[(best + 1) % n];
    double fx = (b.x - a.x) / bestLen, fz = (b.z - a.z) / bestLen;
    double rx = fz, rz = -fx;
    // The figure spans 3900 along the link, and its start is set (bestLen - 3600) / 2 from a, so a
    // 5000-unit link starts it 700 from a.
    double ox = a.x + fx * (bestLen - 3600) * 0.5, oz = a.z + fz * (bestLen - 3600) * 0.5;
    // Knots are (along, side, height) in the link's frame. Knot {600, 0, 560} lies directly above
    // the ground-level stretch from {0, 0, 0} to {1000, 0, 0}, which is where the road passes over
    // itself.
    static const double knot[][3] = {{0, 0, 0},       {1000, 0, 0},    {2000, 600, 250},   {2100, 1600, 420},
                                     {1300, 2100, 520}, {600, 1200, 560}, {600, 0, 560},     {600, -1100, 520},
                                     {1400, -1900, 400}, {2700, -1300, 200}, {3400, 0, 40},  {3900, 0, 0}};
    std::vector<Ctrl> ins;
    for (auto& k : knot)
        ins.push_back(Ctrl{ox + fx * k[0] + rx * k[1], oz + fz * k[0] + rz * k[1], k[2], 0});
    t.insert(t.begin() + static_cast<long>(best) + 1, ins.begin(), ins.end());
}

static void FinishRungs(GenCourse* c) {
    std::vector<GenRung>& r = c->rungs;
    size_t n = r.size();
    // The direction at each rung is the normalised chord from the previous rung to the next,
    // wrapping at both ends.
    for (size_t i = 0; i < n; i++) {
        const GenRung& p = r[(i + n - 1) % n];
        const GenRung& q = r[(i + 1) % n];
        double dx = q.x - p.x, dz = q.z - p.z, len = std::max(std::hypot(dx, dz), 1e-6);
        r[i].dx = dx / len;
        r[i].dz = dz / len;
    }
    double s = 0;
    // s is the cumulative ground distance from rung 0; the closing link back to rung 0 is not
    // included.
    for (size_t i = 0; i < n; i++) {
        GenRung& g = r[i];
        if (i)
            s += std::hypot(g.x - r[i - 1].x, g.z - r[i - 1].z);
        g.s = s;
        // Signed turn: positive to the right. The outer edge is raised (banking), the inner
        // edge stays at the centre height so no edge dips under the floor.
        const GenRung& p = r[(i + n - 1) % n];
        double cross = p.dx * g.dz - p.dz * g.dx;   // > 0: turning left in (x right, z up)
        // The turn angle is the asin of the cross product of successive directions, and bank is
        // six times that angle, clamped to ±0.25. A turn of 0.02 rad gives bank 0.12 and lift =
        // 0.12 * 2 * half. A positive bank raises the right edge and a negative one the left.
        double turn = std::asin(std::max(-1.0, std::min(1.0, cross)));
        double bank = std::max(-0.25, std::min(0.25, turn * 6.0));
        // The edge points lie half a road width either side of the centre along (rxv, rzv).
        double rxv = g.dz, rzv = -g.dx;
        g.half = GEN_ROAD_HALF;
        g.lx = g.x - rxv * g.half;
        g.lz = g.z - rzv * g.half;
        g.rx = g.x + rxv * g.half;
        g.rz = g.z + rzv * g.half;
        double lift = std::fabs(bank) * g.half * 2.0;
        g.lh = g.h + (bank < 0 ? lift : 0);   // turning right: left edge outside
        g.rh = g.h + (bank > 0 ? lift : 0);
        g.layer = c->baseLayer;
        // Walls where the road is raised or steeply banked; open ground elsewhere.
        int raised = g.h > 60 || r[(i + 1) % n].h > 60;
        // Both walls follow one rule: this rung or the next is above 60, or lift exceeds 40.
        g.wallLeft = raised || lift > 40;
        g.wallRight = raised || lift > 40;
    }
}

// Compares squared 3D distances and passes over rungs with index in [skipFrom, skipTo]; returns -1
// when no rung is left to compare.
static int NearestRung(const GenCourse& c, double x, double z, double h, int skipFrom, int skipTo) {
    int best = -1;
    double bd = 1e18;
    for (size_t i = 0; i < c.rungs.size(); i++) {
        if (static_cast<int>(i) >= skipFrom && static_cast<int>(i) <= skipTo)
            continue;
        const GenRung& g = c.rungs[i];
        double d = (g.x - x) * (g.x - x) + (g.z - z) * (g.z - z) + (g.h - h) * (g.h - h);
        if (d < bd) {
            bd = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

static void MarkOverpass(GenCourse* c) {
    // Both fields stay -1 when no crossing is found.
    c->overpassRung = c->overpassUnderRung = -1;
    size_t n = c->rungs.size();
    // The bridge: rungs well above the floor with another part of the road under them.
    for (size_t i = 0; i < n; i++) {
        const GenRung& g = c->rungs[i];
        // The bridge is the first rung at 400 or higher that has a rung no higher than 100 within
        // 150 ground units; the scan stops at the first such pair.
        if (g.h < 400)
            continue;
        for (size_t j = 0; j < n; j++) {
            const GenRung& u = c->rungs[j];
            if (u.h > 100 || std::hypot(u.x - g.x, u.z - g.z) > 150)
                continue;
            c->overpassRung = static_cast<int>(i);
            c->overpassUnderRung = static_cast<int>(j);
            break;
        }
        if (c->overpassRung >= 0)
            break;
    }
    if (c->overpassRung < 0)
        return;
    // Everything of the detour high above the floor is the upper level.
    for (size_t i = 0; i < n; i++) {
        GenRung& g = c->rungs[i];
        int k = static_cast<int>(i) - c->overpassRung;
        // Rungs within 59 indices of the bridge and higher than 250 move up one layer and get
        // walls on both sides. This overrides what FinishRungs set.
        if (std::abs(k) < 60 && g.h > 250) {
            g.layer = c->baseLayer + 1;
            g.wallLeft = g.wallRight = 1;
        }
    }
}

static void PlaceLoop(GenCourse* c) {
    // A flat, straight stretch away from the start: both loop faces lie on it.
    size_t n = c->rungs.size();
    // Candidates skip 40 rungs at each end. Rungs i-4..i+6 must all be at ground level (h <= 1),
    // unbanked (edges within 1 of each other) and within about 11 degrees of rung i's heading (cos
    // 0.98). The first match wins, and at most one loop is added.
    for (size_t i = 40; i + 40 < n; i++) {
        int ok = 1;
        for (size_t k = i - 4; k <= i + 6 && ok; k++) {
            const GenRung& g = c->rungs[k];
            if (g.h > 1 || std::fabs(g.lh - g.rh) > 1 || g.dx * c->rungs[i].dx + g.dz * c->rungs[i].dz < 0.98)
                ok = 0;
        }
        if (ok) {
            c->loops.push_back(GenLoop{static_cast<int>(i), 320.0});
            return;
        }
    }
}

static void PlaceShortcut(GenCourse* c) {
    size_t n = c->rungs.size();
    double bestRatio = 0;
    int ba = -1, bb = -1;
    // Both ends are even rungs: a runs from 20 up to below 400, and b lies 40 to 158 rungs after
    // a, below 480 and at least 20 short of the end.
    for (size_t a = 20; a < n && a < 400; a += 2)
        for (size_t b = a + 40; b < n - 20 && b < a + 160 && b < 480; b += 2) {
            const GenRung& p = c->rungs[a];
            const GenRung& q = c->rungs[b];
            if (p.h > 1 || q.h > 1)
                continue;
            double d = std::hypot(q.x - p.x, q.z - p.z);
            if (d < 1200 || d > 3200)
                continue;
            // The ratio compares course distance with the straight chord; only a ratio above the
            // current best goes on to the clearance check.
            double ratio = (q.s - p.s) / d;
            if (ratio <= bestRatio)
                continue;
            // The chord must keep clear of the rest of the course.
            int clear = 1;
            for (size_t k = 0; k < n && clear; k++) {
                // Rungs within 11 indices of either end are ignored, since the road near the
                // chord's ends is where it joins.
                if ((k + 12 > a && k < a + 12) || (k + 12 > b && k < b + 12))
                    continue;
                const GenRung& g = c->rungs[k];
                double ux = (q.x - p.x) / d, uz = (q.z - p.z) / d;
                // The projection is clamped to the chord, so the distance is measured to the
                // segment. Every other rung must stay at least 2 * GEN_ROAD_HALF + 500 away.
                double t = (g.x - p.x) * ux + (g.z - p.z) * uz;
                t = std::max(0.0, std::min(d, t));
                double ex = p.x + ux * t - g.x, ez = p.z + uz * t - g.z;
                if (std::hypot(ex, ez) < 2 * GEN_ROAD_HALF + 500)
                    clear = 0;
            }
            if (clear) {
                bestRatio = ratio;
                ba = static_cast<int>(a);
                bb = static_cast<int>(b);
            }
        }
    // The course must be at least 1.8 times the chord: s running from 1000 to 5500 over a
    // 2000-unit chord gives 2.25, which qualifies.
    if (ba < 0 || bestRatio < 1.8)
        return;
    GenShortcut sc;
    sc.fromRung = ba;
    sc.toRung = bb;
    const GenRung& p = c->rungs[static_cast<size_t>(ba)];
    const GenRung& q = c->rungs[static_cast<size_t>(bb)];
    double d = std::hypot(q.x - p.x, q.z - p.z);
    // steps rounds down and k runs from 0 to steps inclusive, so the first and last rungs sit
    // exactly on p and q, with spacing of at least GEN_RUNG_STEP.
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
        // Fixed half-width of 200 at ground height; s restarts from 0 along the chord.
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

// trackId must be 1..5, since the design and balloon tables are indexed by it. The tour is
// hairpin-widened and gets the start straight, plus the overpass on track 4. It is then smoothed
// at 40 samples a link and resampled from the point nearest the finish, so rung 0 is the finish
// line.
void Gen_BuildCourse(int trackId, GenCourse* c) {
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
    const int* b = Gen_BalloonTable(trackId);
    // Balloon heights drop by 75, so a balloon at 75 sits at ground level 0; h is taken from the
    // middle column.
    for (int i = 0; i < 17; i++)
        pts.push_back(Ctrl{static_cast<double>(b[i * 3]), static_cast<double>(b[i * 3 + 2]),
                           static_cast<double>(b[i * 3 + 1] - 75), 1});
    std::vector<Ctrl> tour = WidenHairpins(Tour(pts));
    Ctrl finish{};
    // Emerald's finish-line check is off for 0 < h <= 1792: its start lies above that.
    double startH = trackId == 5 ? 1875.0 : 0.0;
    InsertStart(tour, d.heading, startH, &finish);
    if (trackId == 4)
        InsertOverpass(tour, finish);
    std::vector<Ctrl> dense = Smooth(tour, 40);
    size_t from = 0;
    double bd = 1e18;
    // The dense sample nearest the finish becomes the resampling start.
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
        // Negative heights are raised to ground level.
        g.h = std::max(0.0, p.h);
        c->rungs.push_back(g);
    }
    // Must run before the markers below, which read dx, lh, rh and s and overwrite the layer and
    // walls set here.
    FinishRungs(c);
    // The finish position comes from rung 0 after smoothing, not from the inserted midpoint.
    c->finishX = c->rungs[0].x;
    c->finishZ = c->rungs[0].z;
    // The grid rung sits two rungs before rung 0 along the course.
    c->gridRung = static_cast<int>(c->rungs.size()) - 2;
    MarkOverpass(c);
    // Loops are placed on tracks 1 and 3 and the shortcut on track 1 only. Overpass marking runs
    // on every track but records a bridge only where the road passes over itself.
    if (trackId == 1 || trackId == 3)
        PlaceLoop(c);
    if (trackId == 1)
        PlaceShortcut(c);
    (void)NearestRung;
}

// Bits 1, 2 and 4 are set when the point lies on the non-negative cross side of edges p0->p1,
// p1->p2 and p3->p0 respectively; a point exactly on an edge sets the bit.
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

void Gen_FinishQuad(const GenCourse& c, double out[4][2]) {
    const GenRung& f = c.rungs[0];
    // Corners 0 and 1 lie across rung 0, half + 400 either side of the centre; corners 2 and 3 are
    // 1200 back against the travel direction.
    double rx = f.dz, rz = -f.dx, w = f.half + 400, l = 1200;
    out[0][0] = f.x - w * rx, out[0][1] = f.z - w * rz;
    out[1][0] = f.x + w * rx, out[1][1] = f.z + w * rz;
    out[2][0] = out[1][0] - l * f.dx, out[2][1] = out[1][1] - l * f.dz;
    out[3][0] = out[0][0] - l * f.dx, out[3][1] = out[0][1] - l * f.dz;
}

double Gen_RoadHeightAt(const GenCourse& c, double x, double z) {
    // Projects the point onto each link; if it falls within the link and within a.half of the
    // centre line, the height is interpolated. The highest hit wins, so the overpass returns its
    // upper deck, and -1 means the point is off the road.
    size_t n = c.rungs.size();
    double best = -1;
    for (size_t i = 0; i < n; i++) {
        const GenRung& a = c.rungs[i];
        const GenRung& b = c.rungs[(i + 1) % n];
        double ux = b.x - a.x, uz = b.z - a.z, len2 = ux * ux + uz * uz;
        // Links shorter than one unit are skipped.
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
