// The ground step for moving platforms. The track world publishes the platforms after each
// tick's update, so the table a racer reads holds the platforms' moves of the tick before.
#include "physics/platform_ground.h"

#include <cstdint>

#include "core/util.h"
#include "track/moving_platforms.h"

// A racer whose feet are this close to a platform's previous top (fixed point) stood on it.
#define PLATFORM_FEET_SLACK 0x8000
// The highest step onto a platform, as onto a ledge of the terrain.
#define PLATFORM_LEDGE_STEP 0x3FFFF
// A larger move in one tick is a jump of the object, not a ride (units).
#define PLATFORM_MAX_MOVE 256
// Farther than any platform reaches (units; the track world publishes reaches up to 2^20).
#define PLATFORM_FAR (1 << 21)

static int Covers(const MovingPlatform& m, int32_t x, int32_t z, int32_t ox, int32_t oz) {
    int64_t dx = static_cast<int64_t>(x >> 12) - (static_cast<int64_t>(m.centerX) - ox);
    int64_t dz = static_cast<int64_t>(z >> 12) - (static_cast<int64_t>(m.centerZ) - oz);
    // A centre from a hostile file may lie anywhere: far away means not under the racer.
    if (dx < -PLATFORM_FAR || dx > PLATFORM_FAR || dz < -PLATFORM_FAR || dz > PLATFORM_FAR)
        return 0;
    return dx * dx + dz * dz < m.radiusSq;
}

static int SmallMove(int32_t d) {
    return d >= -PLATFORM_MAX_MOVE && d <= PLATFORM_MAX_MOVE;
}

void RidePlatform(Player* p) {
    if (!p || !p->groundedFlag || p->airTimer != 0)
        return;
    for (int i = 0; i < g_movingPlatformCount && i < MOVING_PLATFORM_MAX; i++) {
        const MovingPlatform& m = g_movingPlatforms[i];
        if ((m.dx == 0 && m.dy == 0 && m.dz == 0) || !SmallMove(m.dx) || !SmallMove(m.dy) || !SmallMove(m.dz))
            continue;
        int64_t feet = -(static_cast<int64_t>(m.top) - m.dy) * 4096;
        int64_t off = static_cast<int64_t>(p->posY) - feet;
        if (off < -PLATFORM_FEET_SLACK || off > PLATFORM_FEET_SLACK || !Covers(m, p->prevPosX, p->prevPosZ, m.dx, m.dz))
            continue;
        // The whole frame moves: the lift rides over the walls below it, and the sweep and
        // the slope step see only the racer's own move.
        int32_t* frame[6] = {&p->posX, &p->posY, &p->posZ, &p->prevPosX, &p->prevPosY, &p->prevPosZ};
        const int64_t move[3] = {static_cast<int64_t>(m.dx) * 4096, -static_cast<int64_t>(m.dy) * 4096,
                                 static_cast<int64_t>(m.dz) * 4096};
        for (int k = 0; k < 6; k++)
            *frame[k] = Wrap32(*frame[k] + move[k % 3]);
        return;
    }
}

int PlatformGround(Player* p) {
    if (!p || g_movingPlatformCount <= 0)
        return 0;
    int64_t best = p->groundHeight;
    int found = 0;
    for (int i = 0; i < g_movingPlatformCount && i < MOVING_PLATFORM_MAX; i++) {
        const MovingPlatform& m = g_movingPlatforms[i];
        int64_t h = -static_cast<int64_t>(m.top) * 4096;
        if (h > 0 || h < INT32_MIN || !Covers(m, p->posX, p->posZ, 0, 0))
            continue;
        if (static_cast<int64_t>(p->posY) - h > PLATFORM_LEDGE_STEP || h >= best)
            continue;
        best = h;
        found = 1;
    }
    if (!found)
        return 0;
    p->groundHeight = static_cast<int32_t>(best);
    p->overSurface = OVER_PLATFORM;
    if (p->posY >= p->groundHeight) {
        p->groundedFlag = 1;
        p->airTimer = 0;
    }
    return 1;
}
