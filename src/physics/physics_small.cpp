// Racer-to-racer collision, the loop ride of a human racer and the vehicles' shot.
#include "physics/physics_small.h"

#include <cstdint>

#include "core/collect_effect.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "render/gl/texture.h"
#include "track/track_load.h"
#include "core/util.h"
#include "persist/save.h"

namespace {

#define SHOT_EFFECT_BASE 60
#define SHOT_SLOTS 4
#define VEHICLE_LOCK_RANGE_SQ 0x2FFFFF
#define VEHICLE_SHOT_COST 10
#define VEHICLE_SHOT_COOLDOWN 90
#define SHOT_LIFETIME 450

}  // namespace

void ApplyDragAndSteering(Player* p, int input) {
    if (!p)
        return;
    p->prevPosX = p->posX;
    p->prevPosY = p->posY;
    p->prevPosZ = p->posZ;
    int yaw = p->angleYaw;
    if (input & 0x4000)
        yaw -= 20;
    if (input & 0x8000)
        yaw += 20;
    yaw &= ANGLE_MASK;
    p->angleYaw = yaw;

    int surfAngle = 0;
    if (g_terLoopTable && p->loopIndex >= 0 && p->loopIndex < g_terLoopCount)
        surfAngle = g_terLoopTable[p->loopIndex].surfAngle;
    const int a = yaw - surfAngle;
    const int64_t cn = CosA(-a), sn = SinA(-a);
    const int64_t vx = p->loopVelX, vz = p->loopVelZ;
    int64_t side = ((vx * cn + vz * sn) / 4096) >> 2;
    int64_t fwd = ((-vx * sn + vz * cn) / 4096) >> 2;

    if (input & (0x0100 | 0x1000))
        fwd += 0x1200;
    // Sideways speed dies away; forward speed has drag, stronger above the loop's limit.
    if (side > 0)
        side = side > 0x1000 ? side - 0x1000 : 0;
    else if (side < 0)
        side = side < -0x1000 ? side + 0x1000 : 0;
    if (fwd < 0) {
        const int64_t before = fwd;
        fwd = fwd + 0x800 < 0 ? fwd + 0x800 : 0;
        if (before < -0x46800)
            fwd += 0x1000;
    } else if (fwd > 0) {
        const int64_t slowed = fwd - 0x800 > 0 ? fwd - 0x800 : 0;
        fwd = slowed > 0x46000 ? fwd - 0x1800 : slowed;
    }
    const int64_t ca = CosA(a), sa = SinA(a);
    p->loopVelX = Clamp32(((side * ca + fwd * sa) / 4096) >> 2);
    p->loopVelZ = Clamp32(((fwd * ca - side * sa) / 4096) >> 2);
}

void VehiclePhysicsPreUpdate(Player* p, uint16_t abilityBits) {
    if (!p)
        return;
    const int self = PlayerIndex(p);
    int o = p->charId == CHAR_DORVO_ROBO ? 1 : 0;
    if (g_isMultiRace && self == 1) {
        const Player* r0 = PlayerAt(0);
        const Player* r1 = PlayerAt(1);
        const int same = (r0 && r1 && r0->charId == r1->charId) ? 1 : 0;
        o = 1 - ((p->charId == CHAR_DORVO ? 1 : 0) ^ same);
    }

    Player* target = nullptr;
    int targetIdx = -1;
    if (p->ringCount >= VEHICLE_SHOT_COST && p->abilityTimer <= 0) {
        const int count = g_raceType == RACE_MULTIPLAYER ? 2 : PLAYER_RACE_SLOTS;
        for (int j = 0; j < count && !target; j++) {
            Player* other = PlayerAt(j);
            if (!other || other == p)
                continue;
            const int64_t dx = (p->posX >> 12) - (other->posX >> 12);
            const int64_t dy = (p->posY >> 12) - (other->posY >> 12);
            const int64_t dz = (p->posZ >> 12) - (other->posZ >> 12);
            if (dx * dx + dy * dy + dz * dz >= VEHICLE_LOCK_RANGE_SQ)
                continue;
            // Seen from a point 256 units behind the vehicle, inside its forward cone.
            const int back = -p->angleYaw - 1;
            const double ddx = static_cast<double>(dx + (SinA(back) >> 6));
            const double ddz = static_cast<double>(dz + ((-CosA(back)) >> 6));
            const int ang = static_cast<int>(MathAtan2(ddx, ddz) * 4096.0 / (2.0 * 3.14159265358979323846));
            const int r = Sext12(ang - p->angleYaw) + 1448;
            if (r < 0 || r > 2895) {
                target = other;
                targetIdx = j;
            }
        }
        if (!target) {
            p->lockOnCounter = 0;
            return;
        }
        p->abilityTimer = -1;
        if (abilityBits) {
            const int s = g_shotSlotCursor & (SHOT_SLOTS - 1);
            g_bounceStateArray[s][0] = SHOT_LIFETIME;
            g_bounceStateArray[s][1] = targetIdx;
            g_bounceStateArray[s][2] = SHOT_EFFECT_BASE + s;
            p->ringCount = static_cast<int16_t>(p->ringCount - VEHICLE_SHOT_COST);
            p->abilityTimer = VEHICLE_SHOT_COOLDOWN;
            CollectEffect& e = g_collectEffectBuf[SHOT_EFFECT_BASE + s];
            const int yaw = p->angleYaw & ANGLE_MASK;
            if (p->charId == CHAR_DORVO_ROBO) {
                if (p->animId == 2)
                    p->prevAnimId = -1;
                e.posX = (p->posX >> 4) - CosA((yaw - 2500) & ANGLE_MASK);
                e.posY = (p->posY >> 4) - 17920;
                e.posZ = (p->posZ >> 4) + SinA((yaw - 2500) & ANGLE_MASK);
            } else {
                e.posX = p->posX >> 4;
                e.posY = (p->posY >> 4) - 7680;
                e.posZ = p->posZ >> 4;
            }
            e.velX = SinA(yaw);
            e.velY = 0;
            e.velZ = CosA(yaw);
            e.accelY = 0;
            e.halfW = 0;
            e.lifetime = SHOT_LIFETIME;
            e.spriteId = 0x0420;
            e.type = 1;
            e.timer = 0;
            e.animEnd = 256;
            e.animFrameW = 2;
            e.animFrameH = 2;
            e.billboardSize = 16;
            e.animDiv = 64;
            e.uvBaseX = 0;
            e.uvBaseY = 112;
            e.tpage = static_cast<uint8_t>(g_tpageCharBase);
            e.uvSpan = 32;
            g_shotSlotCursor = (s + 1) & (SHOT_SLOTS - 1);
            p->sfxTrigger = 14;
        }
    }

    if (p->abilityTimer == -1) {
        if (g_sfxPhaseCounter == 0 && g_raceOrder[3] == 0)
            p->sfxTrigger = 47;
        const int m = (o + g_shotSlotCursor) & (SHOT_SLOTS - 1);
        g_bounceStateArray[m][0] = 0;
        CollectEffect& e = g_collectEffectBuf[SHOT_EFFECT_BASE + m];
        if (target) {
            e.posX = target->posX >> 4;
            e.posY = (target->posY >> 4) - 10240;
            e.posZ = target->posZ >> 4;
        }
        e.velX = e.velY = e.velZ = 0;
        e.accelY = 0;
        e.halfW = 0;
        e.lifetime = 2;
        e.spriteId = 0x0210;
        e.type = 1;
        e.timer = 0;
        e.animEnd = 4;
        e.animFrameW = 16;
        e.animFrameH = 1;
        e.billboardSize = 2;
        e.animDiv = 4;
        e.uvBaseX = 64;
        e.uvBaseY = 80;
        e.tpage = static_cast<uint8_t>(g_tpageCharBase);
        e.uvSpan = 16;
        p->abilityTimer = 0;
        p->lockOnCounter = static_cast<int16_t>(p->lockOnCounter + 1);
    } else {
        p->lockOnCounter = 0;
        if (p->abilityTimer > 0)
            p->abilityTimer--;
    }
}
