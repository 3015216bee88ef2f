// The effect particle record and its 64-entry buffer (records 60..63 are the shots).
#pragma once

#include <cstdint>

#define COLLECT_EFFECT_COUNT 64

// Positions and velocities in 1/256 world unit, Y down.
struct CollectEffect {
    int32_t posX, posY, posZ;
    int32_t velX, velY, velZ;
    int32_t accelY;
    int16_t halfW;      // draw flags: 0x10 half transparent, 0x20 additive
    int16_t lifetime;   // 0 = free
    int16_t spriteId, type;
    int32_t timer;
    int32_t animEnd;
    int16_t animFrameW;
    int16_t animFrameH;
    int16_t billboardSize;
    int16_t animDiv;
    uint8_t uvBaseX, uvBaseY;
    uint8_t tpage;
    uint8_t reserved;
    int16_t uvSpan;
    int16_t reserved2;
};

extern CollectEffect g_collectEffectBuf[COLLECT_EFFECT_COUNT];

// State of the race objects and effects beside the records: the water-running icon's
// bounce pairs, pending bursts, slot cursors and the four shot slots (ticks left, target
// racer, effect entry; 0 ticks = free).
extern int32_t g_bouncePosition, g_bounceVelocity, g_bouncePosition2, g_bounceVelocity2;
extern int32_t g_effectPosItemBurst[4], g_raceTimerB[4], g_ringCollectPos[4], g_ringRespawnPos[4];
extern int g_effectSlotCursor, g_particleIdx, g_shotSlotCursor;
extern int64_t g_bounceStateArray[4][3];

// Flying rings: position x, y, z and velocity x, y, z (1/256 units, y down), ticks left (0 =
// free) and mode (1 magnet ring; negative keeps it flying whatever its target does), with the
// target racer of each entry.
#define RING_CHASE_COUNT 32
extern int32_t g_ringChaseArray[RING_CHASE_COUNT][8];
extern int g_ringChaseTarget[RING_CHASE_COUNT];
