// AI route file (big-endian) and the playfield map.
#include <cstdio>
#include <cstring>

#include "core/kelvax_globals.h"
#include "track/track_load.h"
#include "core/byte_reader.h"
#include "core/util.h"

AiImage g_aiImage;
uint8_t g_tileMap[65536];

// A segment reference |v| - 1 outside the 64 segments becomes 0 (none).
static int16_t CheckSegmentRef(int v) {
    int s = v < 0 ? -v : v;
    return static_cast<int16_t>(s >= 1 && s <= AI_SEGMENT_COUNT ? v : 0);
}

// AI file layout (big-endian words): 1,024 waypoints of 8 int16 at 0, 64 segments of two
// int32 (count, first) at 16,384, 3,584 surface hint bytes at 16,896, 1,024 ground hint bytes
// at 20,480 and the ramp-speed bytes at 21,504 (800 on Island, 160 on Emerald, 640 else).
// A short file leaves the rest zero; segments are clamped to the 1,024 waypoints.
void LoadAIFromMemory(const uint8_t* data, size_t len, int trackId, const char* name) {
    // The first thing found wrong, for the one line about the file.
    char problem[128] = "";
    size_t expected = AI_OFS_RAMP + static_cast<size_t>(AiRampBytes(trackId));
    if (len < expected)
        snprintf(problem, sizeof(problem), "%zu bytes, short of %zu; the rest of the route is empty", len, expected);
    else if (len > expected)
        snprintf(problem, sizeof(problem), "%zu bytes, longer than %zu; the rest is ignored", len, expected);
    memset(&g_aiImage, 0, sizeof(g_aiImage));
    ByteReader r;
    BR_Init(&r, data, len);
    for (int i = 0; i < AI_WAYPOINT_COUNT; i++) {
        AiWaypoint w;
        w.x1 = static_cast<int16_t>(BR_S16BE(&r));
        w.z1 = static_cast<int16_t>(BR_S16BE(&r));
        w.x2 = static_cast<int16_t>(BR_S16BE(&r));
        w.z2 = static_cast<int16_t>(BR_S16BE(&r));
        w.y = static_cast<int16_t>(BR_S16BE(&r));
        int branch = BR_S16BE(&r), link = BR_S16BE(&r);
        w.branch = CheckSegmentRef(branch);
        w.linkSegment = CheckSegmentRef(link);
        w.linkWaypoint = static_cast<int16_t>(BR_S16BE(&r));
        if (r.error)
            break;
        if (!problem[0] && (w.branch != branch || w.linkSegment != link))
            snprintf(problem, sizeof(problem), "waypoint %d names a segment outside the %d; the link is dropped", i,
                     AI_SEGMENT_COUNT);
        g_aiImage.waypoints[i] = w;
    }
    BR_Init(&r, data, len);
    BR_Skip(&r, AI_OFS_SEGMENTS);
    for (int i = 0; i < AI_SEGMENT_COUNT; i++) {
        int32_t count = BR_S32BE(&r), first = BR_S32BE(&r);
        if (r.error)
            break;
        if (!problem[0] && (first < 0 || first >= AI_WAYPOINT_COUNT || count < 0 || count > AI_WAYPOINT_COUNT - first))
            snprintf(problem, sizeof(problem), "segment %d runs outside the %d waypoints; it is cut to them", i,
                     AI_WAYPOINT_COUNT);
        if (first < 0 || first >= AI_WAYPOINT_COUNT)
            first = count = 0;
        if (count < 0)
            count = 0;
        if (count > AI_WAYPOINT_COUNT - first)
            count = AI_WAYPOINT_COUNT - first;
        g_aiImage.segments[i].count = count;
        g_aiImage.segments[i].first = first;
    }
    auto copyPart = [&](size_t ofs, uint8_t* dst, size_t size) {
        if (len > ofs)
            memcpy(dst, data + ofs, len - ofs < size ? len - ofs : size);
    };
    copyPart(AI_OFS_SURFACE, g_aiImage.surfaceHints, AI_SURFACE_HINTS);
    copyPart(AI_OFS_GROUND, g_aiImage.groundHints, AI_GROUND_HINTS);
    copyPart(AI_OFS_RAMP, g_aiImage.rampSpeeds, static_cast<size_t>(AiRampBytes(trackId)));
    if (problem[0] && name)
        LogBadFile(name, "%s", problem);
}

int LoadAIFile(const char* path, int trackId) {
    std::vector<uint8_t> bytes;
    if (!ReadFileCapped(path, bytes, AI_OFS_RAMP + AI_RAMP_BYTES_MAX)) {
        LogBadFile(path, "missing or unreadable; the track has no route");
        return 0;
    }
    DebugLog("  LoadAI: opened %s\n", path);
    LoadAIFromMemory(bytes.data(), bytes.size(), trackId, path);
    return 1;
}

void LoadAI() {
    DebugLog("LoadAI\n");
    if (g_trackId < 1 || g_trackId > 5)
        return;
    // Without a route of its own the track gets an empty one, not the previous track's.
    if (!LoadAIFile(s_aiPaths[g_trackId], g_trackId))
        LoadAIFromMemory(nullptr, 0, g_trackId, nullptr);
}

AiImage* GetAIDataBuffer() {
    return &g_aiImage;
}

int LoadResource64K(const char* filename) {
    std::vector<uint8_t> bytes;
    if (!ReadFileCapped(filename, bytes, sizeof(g_tileMap))) {
        LogBadFile(filename, "missing or unreadable; the previous map stays");
        return 0;
    }
    // Anything but exactly 64 KB is not a map: the previous one stays.
    if (bytes.size() != sizeof(g_tileMap)) {
        LogBadFile(filename, "%s than %d bytes; refused, the previous map stays",
                   bytes.size() < sizeof(g_tileMap) ? "shorter" : "longer", static_cast<int>(sizeof(g_tileMap)));
        return 0;
    }
    memcpy(g_tileMap, bytes.data(), sizeof(g_tileMap));
    return 1;
}

AiWaypoint* g_waypointDataBase = nullptr;
AiSegment* g_segmentOffsetTable = nullptr;
uint8_t* g_aiGridSurface = nullptr;
uint8_t* g_aiGridGround = nullptr;
uint8_t* g_charRampSpeedTable = nullptr;

int AiSegmentWaypoints(int s, int* first) {
    if (first)
        *first = 0;
    if (!g_segmentOffsetTable || !g_waypointDataBase || s < 0 || s >= AI_SEGMENT_COUNT)
        return 0;
    int32_t count = g_segmentOffsetTable[s].count;
    int32_t start = g_segmentOffsetTable[s].first;
    if (start < 0 || start >= AI_WAYPOINT_COUNT || count <= 0 || count > AI_WAYPOINT_COUNT - start)
        return 0;
    if (first)
        *first = start;
    return count;
}
