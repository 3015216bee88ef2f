// AI route file (big-endian) and the playfield map.
#include <cstring>

#include "core/kelvax_globals.h"
#include "track/track_load.h"
#include "core/byte_reader.h"
#include "core/util.h"

AiImage g_aiImage;
uint8_t g_tileMap[65536];

static int BE16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}

static int32_t BE32(const uint8_t* p) {
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | p[3]);
}

// A segment reference |v| - 1 outside the 64 segments becomes 0 (none).
static int16_t CheckSegmentRef(int v) {
    int s = v < 0 ? -v : v;
    return static_cast<int16_t>(s >= 1 && s <= AI_SEGMENT_COUNT ? v : 0);
}

// AI file layout (big-endian words): 1,024 waypoints of 8 int16 at 0, 64 segments of two
// int32 (count, first) at 16,384, 3,584 surface hint bytes at 16,896, 1,024 ground hint bytes
// at 20,480 and the ramp-speed bytes at 21,504 (800 on Island, 160 on Emerald, 640 else).
// A short file leaves the rest zero; segments are clamped to the 1,024 waypoints.
void LoadAIFromMemory(const uint8_t* data, size_t len, int trackId) {
    memset(&g_aiImage, 0, sizeof(g_aiImage));
    for (int i = 0; i < AI_WAYPOINT_COUNT && static_cast<size_t>(i + 1) * 16 <= len; i++) {
        const uint8_t* p = data + i * 16;
        AiWaypoint* w = &g_aiImage.waypoints[i];
        w->x1 = static_cast<int16_t>(BE16(p));
        w->z1 = static_cast<int16_t>(BE16(p + 2));
        w->x2 = static_cast<int16_t>(BE16(p + 4));
        w->z2 = static_cast<int16_t>(BE16(p + 6));
        w->y = static_cast<int16_t>(BE16(p + 8));
        w->branch = CheckSegmentRef(BE16(p + 10));
        w->linkSegment = CheckSegmentRef(BE16(p + 12));
        w->linkWaypoint = static_cast<int16_t>(BE16(p + 14));
    }
    for (int i = 0; i < AI_SEGMENT_COUNT && AI_OFS_SEGMENTS + static_cast<size_t>(i + 1) * 8 <= len; i++) {
        const uint8_t* p = data + AI_OFS_SEGMENTS + i * 8;
        int32_t count = BE32(p), first = BE32(p + 4);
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
}

int LoadAIFile(const char* path, int trackId) {
    std::vector<uint8_t> bytes;
    if (!ReadTrackFile(path, bytes, AI_OFS_RAMP + AI_RAMP_BYTES_MAX)) {
        DebugLog("  LoadAI: cannot open %s\n", path ? path : "");
        return 0;
    }
    DebugLog("  LoadAI: opened %s\n", path);
    LoadAIFromMemory(bytes.data(), bytes.size(), trackId);
    return 1;
}

void LoadAI() {
    DebugLog("LoadAI\n");
    if (g_trackId < 1 || g_trackId > 5)
        return;
    // Without a route of its own the track gets an empty one, not the previous track's.
    if (!LoadAIFile(s_aiPaths[g_trackId], g_trackId))
        LoadAIFromMemory(nullptr, 0, g_trackId);
}

AiImage* GetAIDataBuffer() {
    return &g_aiImage;
}

int LoadResource64K(const char* filename) {
    std::vector<uint8_t> bytes;
    if (!ReadTrackFile(filename, bytes, sizeof(g_tileMap)))
        return 0;
    // Anything but exactly 64 KB is not a map: the previous one stays.
    if (bytes.size() != sizeof(g_tileMap)) {
        DebugLog("  LoadResource64K: %s is not %d bytes, ignored\n", filename, static_cast<int>(sizeof(g_tileMap)));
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
