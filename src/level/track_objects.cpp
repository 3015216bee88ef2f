// Checked access to the track's objects and polygons by fixed index.
#include "level/track_objects.h"

#include <cstdint>
#include <cstring>

#include "anim/model_load.h"
#include "core/util.h"
#include "track/track_load.h"

namespace {

// One bit per object index: its miss has been logged this level.
uint8_t s_logged[MAX_TRACK_OBJECTS / 8];

// Out-of-range indices all share bit 0, so once one of them is logged, misses for any other
// out-of-range index or for object 0 stay silent until ResetTrackObjectLog.
void LogOnce(int idx, const char* fmt, const char* what, int extra) {
    int bit = idx >= 0 && idx < MAX_TRACK_OBJECTS ? idx : 0;
    if (s_logged[bit >> 3] & (1 << (bit & 7)))
        return;
    s_logged[bit >> 3] = static_cast<uint8_t>(s_logged[bit >> 3] | (1 << (bit & 7)));
    DebugLog(fmt, idx, what ? what : "track object", extra);
}

// Usable object count: zero without a store, else g_totalObjects capped at MAX_TRACK_OBJECTS;
// every lookup below bounds its index by this.
int StoredObjects() {
    if (!g_objectStructArray)
        return 0;
    return g_totalObjects < MAX_TRACK_OBJECTS ? g_totalObjects : MAX_TRACK_OBJECTS;
}

}   // namespace

void ResetTrackObjectLog() {
    memset(s_logged, 0, sizeof(s_logged));
}

TrackObject* TrackObjectAt(int idx, const char* what) {
    if (idx < 0 || idx >= StoredObjects()) {
        LogOnce(idx, "track object %d (%s) is not in this track: left out (%d objects)\n", what, StoredObjects());
        return nullptr;
    }
    return &g_objectStructArray[idx];
}

TrackObject* TrackSceneryAt(int idx, const char* what) {
    TrackObject* o = TrackObjectAt(idx, what);
    if (o && o->kind == OBJKIND_OBJECT) {
        LogOnce(idx, "track object %d (%s) is not scenery in this track: left out (kind %d)\n", what, o->kind);
        return nullptr;
    }
    return o;
}

int TrackSceneryPresent(int idx) {
    if (idx < 0 || idx >= StoredObjects())
        return 0;
    const TrackObject& o = g_objectStructArray[idx];
    // Also requires flags other than -1; nothing is logged, so it can be called repeatedly without
    // filling the log.
    return o.kind != OBJKIND_OBJECT && o.flags != -1;
}

int TrackObjectPolygon(int idx, int k, const char* what) {
    TrackObject* o = TrackObjectAt(idx, what);
    if (!o)
        return -1;
    int poly = o->firstPolygon + k;
    // The polygon must lie in the track part of the store, past the models: with 1000 model and
    // 500 track polygons, firstPolygon 1200 and k 71 on an object of at least 72 polygons give
    // 1271, inside 1000..1499.
    if (k < 0 || k >= o->polygonCount || o->firstPolygon < 0 || poly >= TrackPolygonEnd() || poly < g_modelPolygonCount) {
        LogOnce(idx, "track object %d (%s) has too few polygons: left out (needs %d)\n", what, k + 1);
        return -1;
    }
    return poly;
}

int TrackPolygonEnd() {
    // Summed in 64 bits so large counts cannot overflow before the clamp to 0..POLYGON_STORE_SIZE.
    int64_t end = static_cast<int64_t>(g_modelPolygonCount) + g_trackPolygonCount;
    return end < 0 ? 0 : end > POLYGON_STORE_SIZE ? POLYGON_STORE_SIZE : static_cast<int>(end);
}

int TrackDoorOpen(int g) {
    return g_itemStateTable && g >= 0 && g < g_terCollectibleCount && g_itemStateTable[g].activeFlag == 0;
}
