// Fuzz target: the track geometry of ISLAND from memory, then the level set-up's scenery
// modes, the racers set down from its point lists and a race drawn now and then (objects,
// scenery, rings, the spline, the boundary and the gate path in use).
#include "fuzz_support.h"

#include "core/byte_reader.h"
#include "core/vertex_struct.h"
#include "track/track_load.h"

namespace {

// The geometry file walked as its loader reads it; every count field is reported.
int Fields(const uint8_t* data, size_t size, FuzzField* out, int max) {
    int n = 0;
    size_t at = 0;
    auto count = [&](size_t ofs) -> int64_t {
        if (ofs + 4 > size)
            return -1;
        if (n < max)
            out[n++] = {ofs, 4, 0};
        return BR_PeekS32LE(data + ofs);
    };
    auto skip = [&](int64_t records, int64_t bytes) -> bool {
        if (records < 0 || records > static_cast<int64_t>(size) || at + records * bytes > size)
            return false;
        at += static_cast<size_t>(records * bytes);
        return true;
    };
    int64_t skipRecords = count(at);
    at += 4;
    if (!skip(skipRecords, 128))
        return n;
    int64_t objects = count(at);
    at += 4;
    for (int64_t i = 0; i < objects && n < max; i++) {
        at += 16;
        int64_t v = count(at);
        at += 4;
        if (!skip(v, 12))
            return n;
        int64_t q = count(at);
        at += 4;
        if (!skip(q, 12))
            return n;
        for (;;) {
            int64_t marker = count(at);   // -1 at the end of the data too
            at += 4;
            if (marker == -1)
                break;
            at += 12;
        }
    }
    int64_t scenery = count(at);
    at += 4;
    for (int64_t i = 0; i < scenery && n < max; i++) {
        at += 34;
        int64_t t = count(at);
        at += 4;
        if (!skip(t, 16))
            return n;
        int64_t q = count(at);
        at += 4;
        if (!skip(q, 20))
            return n;
        int64_t v = count(at);
        at += 4;
        if (!skip(v, 10))
            return n;
    }
    for (int list = 0; list < 7 && n < max; list++) {
        int64_t c = count(at);
        at += 4;
        if (!skip(c, list == 6 ? 6 : 12))
            return n;
    }
    return n;
}

void Seeds(FuzzSeedSink* sink) {
    FuzzSeedFiles(sink, "*/*_?.BIN");
    FuzzSeedFiles(sink, "BIN/TITLES/TITLES3.BIN");
    FuzzSeedFiles(sink, "BIN/OPTION/OPTION3.BIN");
}

const int kStores[] = {MAX_TRACK_POLYGONS,   VERTEX_STORE_SIZE,   32767, MAX_TRACK_OBJECTS, MAX_RING_POSITIONS,
                       POSITION_LIST_WORDS / 3, GATE_PATH_MAX_STEPS, SPLINE_WAYPOINT_STORAGE_WORDS / 3, 0};

}  // namespace

KELVAX_FUZZ_TARGET(track, Seeds, Fields, kStores, 1 << 20);

int FuzzOneInput(const uint8_t* data, size_t size) {
    FuzzBeginLevel();
    LoadTrack3FromMemory(data, size);
    FuzzStartRace(1);
    FuzzRunTicks(90, 45);
    return 0;
}
