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
    // The int32 field at the cursor (reported), or -1 past the end.
    auto field = [&]() -> int64_t {
        if (at + 4 > size)
            return -1;
        if (n < max)
            out[n++] = {at, 4, 0};
        int64_t v = BR_PeekS32LE(data + at);
        at += 4;
        return v;
    };
    // A count and the records it counts; false when they are not all in the file.
    auto counted = [&](int64_t recordBytes) -> bool {
        int64_t c = field();
        if (c < 0 || c > static_cast<int64_t>(size) || at + c * recordBytes > size)
            return false;
        at += static_cast<size_t>(c * recordBytes);
        return true;
    };
    if (!counted(128))
        return n;
    int64_t objects = field();
    for (int64_t i = 0; i < objects && n < max; i++) {
        at += 16;
        if (!counted(12) || !counted(12))
            return n;
        // Ring records until the -1 marker (or the end of the data).
        while (field() != -1)
            at += 12;
    }
    int64_t scenery = field();
    for (int64_t i = 0; i < scenery && n < max; i++) {
        at += 34;
        if (!counted(16) || !counted(20) || !counted(10))
            return n;
    }
    for (int list = 0; list < 7 && n < max; list++)
        if (!counted(list == 6 ? 6 : 12))
            return n;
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
