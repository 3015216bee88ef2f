// The table of moving platforms shared by the track world (writer) and the physics (reader).
#include "track/moving_platforms.h"

#include "core/util.h"

MovingPlatform g_movingPlatforms[MOVING_PLATFORM_MAX];
int g_movingPlatformCount = 0;

void ClearMovingPlatforms() {
    for (MovingPlatform& m : g_movingPlatforms)
        m = MovingPlatform{};
    g_movingPlatformCount = 0;
}

void PublishMovingPlatforms(const MovingPlatform* list, int count) {
    // A null list or a negative count publishes an empty table; more than MOVING_PLATFORM_MAX
    // entries are cut to the first four.
    if (!list || count < 0)
        count = 0;
    if (count > MOVING_PLATFORM_MAX)
        count = MOVING_PLATFORM_MAX;
    // The new table is built apart from the live one because each move is measured against the
    // previous entries, which an in-place copy would overwrite first.
    MovingPlatform next[MOVING_PLATFORM_MAX] = {};
    for (int i = 0; i < count; i++) {
        next[i] = list[i];
        // The moves passed in are discarded; an object missing from the previous table keeps a
        // zero move.
        next[i].dx = next[i].dy = next[i].dz = 0;
        for (int k = 0; k < g_movingPlatformCount; k++) {
            const MovingPlatform& old = g_movingPlatforms[k];
            if (old.object != list[i].object)
                continue;
            // The difference is taken in 64 bits and wrapped back, e.g. centreX 100 then 130 gives
            // dx 30.
            next[i].dx = Wrap32(static_cast<int64_t>(list[i].centerX) - old.centerX);
            next[i].dy = Wrap32(static_cast<int64_t>(list[i].top) - old.top);
            next[i].dz = Wrap32(static_cast<int64_t>(list[i].centerZ) - old.centerZ);
            break;
        }
    }
    // Every slot is written, so slots past count are zeroed rather than left with stale platforms.
    for (int i = 0; i < MOVING_PLATFORM_MAX; i++)
        g_movingPlatforms[i] = next[i];
    g_movingPlatformCount = count;
}
