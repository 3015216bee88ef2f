// AI route files: segment 0 follows the course with lines across the road; the shortcut is a
// branch segment; every road face carries a checkpoint hint.
#include "tracks/gen_track_ai.h"

#include <cmath>

#include "gen_fs.h"
#include "track/track_types.h"

int Gen_AiStartWaypoint(int trackId) {
    return trackId == 2 ? 166 : trackId == 5 ? 168 : -1;
}

static int WaypointCount(const GenCourse& c) {
    return static_cast<int>(c.rungs.size()) / GEN_AI_STEP;
}

// The numbering is turned so that City's and Emerald's start waypoint lies at the grid.
static int IndexOffset(const GenCourse& c) {
    int start = Gen_AiStartWaypoint(c.trackId);
    if (start < 0)
        return 0;
    int count = WaypointCount(c);
    int gridWp = c.gridRung / GEN_AI_STEP;
    return ((start - gridWp) % count + count) % count;
}

int Gen_AiWaypointOfRung(const GenCourse& c, int rung) {
    int count = WaypointCount(c);
    int w = (rung / GEN_AI_STEP) % count;
    return (w + IndexOffset(c)) % count;
}

static void PutWaypoint(std::vector<uint8_t>& f, const GenRung& g, int branch, int link, int linkWp) {
    Gen_PutBE16(f, static_cast<int>(std::lround(g.lx)));
    Gen_PutBE16(f, static_cast<int>(-std::lround(g.lz)));
    Gen_PutBE16(f, static_cast<int>(std::lround(g.rx)));
    Gen_PutBE16(f, static_cast<int>(-std::lround(g.rz)));
    Gen_PutBE16(f, static_cast<int>(std::lround(g.h)));
    Gen_PutBE16(f, branch);
    Gen_PutBE16(f, link);
    Gen_PutBE16(f, linkWp & 0xFF);
}

std::vector<uint8_t> Gen_BuildTrackAI(const GenCourse& c, const GenTerrainInfo& info) {
    std::vector<uint8_t> f;
    int count = WaypointCount(c), offset = IndexOffset(c);
    int branchWp = -1;
    const GenShortcut* sc = c.shortcuts.empty() ? nullptr : &c.shortcuts[0];
    if (sc)
        branchWp = Gen_AiWaypointOfRung(c, sc->fromRung);
    for (int j = 0; j < count; j++) {
        int rung = ((j - offset + count) % count) * GEN_AI_STEP;
        PutWaypoint(f, c.rungs[static_cast<size_t>(rung)], j == branchWp ? 2 : 0, 0, 0);
    }
    int seg1 = 0;
    if (sc) {
        // Segment 1: the shortcut; its last waypoint leads back into segment 0.
        int rejoin = Gen_AiWaypointOfRung(c, sc->toRung);
        int n = static_cast<int>(sc->rungs.size());
        for (int k = 0; k < n; k += GEN_AI_STEP)
            seg1++;
        int k = 0;
        for (int w = 0; w < seg1; w++, k += GEN_AI_STEP) {
            int last = w == seg1 - 1;
            PutWaypoint(f, sc->rungs[static_cast<size_t>(k)], 0, last ? 1 : 0, last ? rejoin : 0);
        }
    }
    f.resize(AI_OFS_SEGMENTS, 0);
    Gen_PutBE32(f, count), Gen_PutBE32(f, 0);
    if (seg1)
        Gen_PutBE32(f, seg1), Gen_PutBE32(f, count);
    f.resize(AI_OFS_SURFACE, 0);
    // Surface hints: a checkpoint (0x5n, respawn in segment n) on every road face.
    for (int i = 0; i < AI_SURFACE_HINTS; i++) {
        int hint = 0;
        if (i < info.courseFaces)
            hint = 0x50;
        else if (info.shortcutFaceBase >= 0 && i >= info.shortcutFaceBase && i < info.shortcutFaceBase + info.shortcutFaces)
            hint = 0x51;
        Gen_PutU8(f, static_cast<unsigned>(hint));
    }
    f.resize(AI_OFS_RAMP, 0);
    // Branch records of segment 1, one per character: chance ahead, chance behind, close-race
    // limit, minimum roll, door code (1 = ring door 0).
    int ramp = AiRampBytes(c.trackId);
    std::vector<uint8_t> table(static_cast<size_t>(ramp), 0);
    if (sc)
        for (int ch = 0; ch < 16 && ch * 5 + 4 < ramp; ch++) {
            table[static_cast<size_t>(ch * 5 + 0)] = 96;
            table[static_cast<size_t>(ch * 5 + 1)] = 192;
            table[static_cast<size_t>(ch * 5 + 4)] = 1;
        }
    f.insert(f.end(), table.begin(), table.end());
    return f;
}
