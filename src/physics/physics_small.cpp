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
#include "sound/sound.h"
#include "sound/sound.h"

namespace {

// Shots use effect slots 60..63. The slot count must stay a power of two because indexes are
// masked with SHOT_SLOTS - 1.
#define SHOT_EFFECT_BASE 60
#define SHOT_SLOTS 4
// A squared distance in track units, compared against differences already shifted down by 12.
#define VEHICLE_LOCK_RANGE_SQ 0x2FFFFF
#define VEHICLE_SHOT_COST 10
#define VEHICLE_SHOT_COOLDOWN 90
#define SHOT_LIFETIME 450
#define COLLISION_SUBSTEPS 16
#define STARTLED_FACE 0x30001
#define SFX_BUMP 24
#define SFX_TAG_CATCH 39
#define BUMP_SOUND_GAP 5
// In track units, measured between two riders' loop-local positions.
#define LOOP_TOUCH_DISTANCE 95

// Floor of the square root, exact for every value the collision code forms.
int64_t ISqrt(int64_t v) {
    // Non-positive input gives 0; the two loops correct any rounding of the double square root in
    // either direction.
    if (v <= 0)
        return 0;
    int64_t r = static_cast<int64_t>(MathSqrt(static_cast<double>(v)));
    while (r > 0 && r * r > v)
        r--;
    while ((r + 1) * (r + 1) <= v)
        r++;
    return r;
}

int64_t Sq(int64_t v) {
    return v * v;
}

int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// How much of a loop rider's velocity (vx, vz) points along the unit line (nX, nZ) / 256.
int64_t LoopAlong(int64_t vx, int64_t vz, int64_t nX, int64_t nZ) {
    // The +1 keeps m nonzero for a still rider. Signs are dropped, and the result is about 256
    // times the cosine, plus 1. For example, a speed of (1000, 0) with the line (256, 0) gives 255
    // + 1 = 256.
    const int64_t m = ISqrt(Sq(vx) + Sq(vz)) + 1;
    return (((Abs64(vz) * 256 / m) * nZ + (Abs64(vx) * 256 / m) * nX) >> 8) + 1;
}

// The exchange alone leaves a fast head-on pair still closing, and they would run through
// each other: what is left of their closing speed along the line between them is taken
// away, half from each, so that a contact never ends with the racers still approaching.
void StopClosing(Player* a, Player* b, int64_t lineX, int64_t lineZ) {
    // The line runs from a to b, so a negative closing value means they approach. Coinciding
    // racers (nn = 0) are left alone.
    const int64_t nx = lineX >> 12, nz = lineZ >> 12;
    const int64_t nn = nx * nx + nz * nz;
    if (nn == 0)
        return;
    const int64_t closing = (static_cast<int64_t>(b->velX) - a->velX) * nx + (static_cast<int64_t>(b->velZ) - a->velZ) * nz;
    if (closing >= 0)
        return;
    const int64_t cx = -closing * nx / nn, cz = -closing * nz / nn;
    // b gets half the correction and a the rest, so an odd amount is still removed whole.
    b->velX = Clamp32(b->velX + cx / 2);
    b->velZ = Clamp32(b->velZ + cz / 2);
    a->velX = Clamp32(a->velX - (cx - cx / 2));
    a->velZ = Clamp32(a->velZ - (cz - cz / 2));
}

}  // namespace

void SweepPlayerCollision(Player* a, Player* b) {
    // A racer paired with itself, or either racer on a gate path, is skipped.
    if (!a || !b || a == b || a->gatePathPos != 0 || b->gatePathPos != 0)
        return;
    // The sum of the two speedCategory values is the contact distance in track units.
    const int64_t R = static_cast<int64_t>(a->speedCategory) + b->speedCategory;
    // Coarse test in sixteen-unit steps: B now against A where its step began.
    const int64_t cx = (static_cast<int64_t>(b->posX) - a->prevPosX) >> 16;
    const int64_t cy = (static_cast<int64_t>(b->posY) - a->prevPosY) >> 16;
    const int64_t cz = (static_cast<int64_t>(b->posZ) - a->prevPosZ) >> 16;
    // Coordinates shifted by 16 count 16-track-unit steps, so this passes only pairs within about
    // 4R track units of a's start. For example, R = 40 gives 10 steps, or 160 units.
    if (Sq(cx) + Sq(cy) + Sq(cz) >= Sq(R / 4))
        return;

    // Both racers walk their moves in sixteenths together. Integer division may leave each up to
    // 15 fixed units short of its real position after the last step.
    const int64_t sAx = (static_cast<int64_t>(a->posX) - a->prevPosX) / COLLISION_SUBSTEPS;
    const int64_t sAy = (static_cast<int64_t>(a->posY) - a->prevPosY) / COLLISION_SUBSTEPS;
    const int64_t sAz = (static_cast<int64_t>(a->posZ) - a->prevPosZ) / COLLISION_SUBSTEPS;
    const int64_t sBx = (static_cast<int64_t>(b->posX) - b->prevPosX) / COLLISION_SUBSTEPS;
    const int64_t sBy = (static_cast<int64_t>(b->posY) - b->prevPosY) / COLLISION_SUBSTEPS;
    const int64_t sBz = (static_cast<int64_t>(b->posZ) - b->prevPosZ) / COLLISION_SUBSTEPS;
    int64_t ax = a->prevPosX, ay = a->prevPosY, az = a->prevPosZ;
    int64_t bx = b->prevPosX, by = b->prevPosY, bz = b->prevPosZ;
    for (int k = 0; k < COLLISION_SUBSTEPS; k++) {
        ax += sAx;
        ay += sAy;
        az += sAz;
        bx += sBx;
        by += sBy;
        bz += sBz;
        if (Sq((bx - ax) >> 12) + Sq((by - ay) >> 12) + Sq((bz - az) >> 12) >= Sq(R))
            continue;
        // In tag mode, racer 0 touching b marks it caught once, counting toward racer 0's tally.
        if (g_raceSubMode == SUBMODE_TAG && PlayerIndex(a) == 0 && b->finishState != 2) {
            b->finishState = 2;
            PlaySoundEffect(SFX_TAG_CATCH, 0, 0);
            g_p1CollectionCount++;
        }
        if (g_sfxCooldownTimer == 0) {
            g_sfxCooldownTimer = BUMP_SOUND_GAP;
            a->sfxTrigger = SFX_BUMP;
        }
        // The positions at the moment of contact are passed in, not the final ones.
        CollisionResponse(a, b, Clamp32(bx), Clamp32(ax), Clamp32(bz), Clamp32(az));
        StopClosing(a, b, bx - ax, bz - az);
        // Two racers that went on into or through each other after they met stay where they
        // met; the meeting points lie on their own paths, so no wall is crossed.
        const int64_t mx = (bx - ax) >> 12, mz = (bz - az) >> 12;
        const int64_t ex = (static_cast<int64_t>(b->posX) - a->posX) >> 12;
        const int64_t ez = (static_cast<int64_t>(b->posZ) - a->posZ) >> 12;
        // The current gap projected on the contact line is shorter than at contact, so they kept
        // closing. Both snap back to the contact points in X and Z; Y stays.
        if (ex * mx + ez * mz < mx * mx + mz * mz) {
            a->posX = Clamp32(ax);
            a->posZ = Clamp32(az);
            b->posX = Clamp32(bx);
            b->posZ = Clamp32(bz);
        }
        a->renderState = STARTLED_FACE;
        b->renderState = STARTLED_FACE;
        // Only the first contacting substep is handled in each call.
        return;
    }
}

void CollisionResponse(Player* a, Player* b, int32_t bX, int32_t aX, int32_t bZ, int32_t aZ) {
    if (!a || !b)
        return;
    // Dividing by 256 measures each move in 1/16 track units.
    const int64_t tA = ISqrt(Sq((static_cast<int64_t>(a->posX) - a->prevPosX) / 256) +
                             Sq((static_cast<int64_t>(a->posZ) - a->prevPosZ) / 256));
    const int64_t tB = ISqrt(Sq((static_cast<int64_t>(b->posX) - b->prevPosX) / 256) +
                             Sq((static_cast<int64_t>(b->posZ) - b->prevPosZ) / 256));
    const int64_t total = tA + tB;
    // The push strength grows with the combined speed: totals of 55 or less give 7, 100 gives 12,
    // and 168 or more give 20.
    const int64_t k = total <= 55 ? 7 : total < 168 ? total >> 3 : 20;
    a->velX = Clamp32(static_cast<int64_t>(a->velX) * 14 / 16);
    a->velZ = Clamp32(static_cast<int64_t>(a->velZ) * 14 / 16);
    b->velX = Clamp32(static_cast<int64_t>(b->velX) * 14 / 16);
    b->velZ = Clamp32(static_cast<int64_t>(b->velZ) * 14 / 16);
    // The push is k/64 of the offset from a to b, equal and opposite. For example, k = 12 and a
    // 0x40000 offset give 49152.
    const int64_t px = (k * -((static_cast<int64_t>(aX) - bX) / 8)) >> 3;
    const int64_t pz = (k * -((static_cast<int64_t>(aZ) - bZ) / 8)) >> 3;
    b->velX = Clamp32(b->velX + px);
    b->velZ = Clamp32(b->velZ + pz);
    a->velX = Clamp32(a->velX - px);
    a->velZ = Clamp32(a->velZ - pz);
}

void ResolvePlayerCollision(Player* a, Player* b) {
    if (!a || !b || a == b || a->loopMode == 0 || b->loopMode == 0 || a->loopIndex != b->loopIndex)
        return;
    const int64_t dX = static_cast<int64_t>(b->loopLocalX) - a->loopLocalX;
    const int64_t dZ = static_cast<int64_t>(b->loopLocalZ) - a->loopLocalZ;
    // Adding 1 keeps the divisor below nonzero when the riders coincide.
    const int64_t d = ISqrt(Sq(dX >> 12) + Sq(dZ >> 12)) + 1;
    if (d > LOOP_TOUCH_DISTANCE)
        return;
    const int64_t nX = Abs64(dX >> 12) * 256 / d;
    const int64_t nZ = Abs64(dZ >> 12) * 256 / d;
    const int64_t cB = LoopAlong(static_cast<int64_t>(b->loopVelX) >> 8, static_cast<int64_t>(b->loopVelZ) >> 8, nX, nZ);
    // a's Z speed is negated before the measure, unlike b's.
    const int64_t cA = LoopAlong(static_cast<int64_t>(a->loopVelX) >> 8, (-static_cast<int64_t>(a->loopVelZ)) >> 8, nX, nZ);
    const int64_t hX = (((dX * cB) >> 8) - ((-dX * cA) >> 8)) >> 3;
    const int64_t hZ = (((dZ * cB) >> 8) - ((-dZ * cA) >> 8)) >> 3;
    b->loopVelX = Clamp32(b->loopVelX + hX);
    b->loopVelZ = Clamp32(b->loopVelZ + hZ);
    // Both riders keep 14/16 of their speed after the exchange.
    a->loopVelX = Clamp32((a->loopVelX - hX) * 14 / 16);
    a->loopVelZ = Clamp32((a->loopVelZ - hZ) * 14 / 16);
    b->loopVelX = Clamp32(static_cast<int64_t>(b->loopVelX) * 14 / 16);
    b->loopVelZ = Clamp32(static_cast<int64_t>(b->loopVelZ) * 14 / 16);
    a->renderState = STARTLED_FACE;
    b->renderState = STARTLED_FACE;
}

void ApplyDragAndSteering(Player* p, int input) {
    if (!p)
        return;
    p->prevPosX = p->posX;
    p->prevPosY = p->posY;
    p->prevPosZ = p->posZ;
    int yaw = p->angleYaw;
    // On a loop, steering turns a fixed 20 units per tick, regardless of the turn stat.
    if (input & 0x4000)
        yaw -= 20;
    if (input & 0x8000)
        yaw += 20;
    yaw &= ANGLE_MASK;
    p->angleYaw = yaw;

    int surfAngle = 0;
    // Without a loop table or with an out-of-range loop index, the frame angle is 0.
    if (g_terLoopTable && p->loopIndex >= 0 && p->loopIndex < g_terLoopCount)
        surfAngle = g_terLoopTable[p->loopIndex].surfAngle;
    const int a = yaw - surfAngle;
    const int64_t cn = CosA(-a), sn = SinA(-a);
    const int64_t vx = p->loopVelX, vz = p->loopVelZ;
    int64_t side = ((vx * cn + vz * sn) / 4096) >> 2;
    int64_t fwd = ((-vx * sn + vz * cn) / 4096) >> 2;

    // Either accelerate bit adds 0x1200 per tick.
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
        // Reversing faster than -0x46800 gets an extra 0x1000 of recovery.
        if (before < -0x46800)
            fwd += 0x1000;
    } else if (fwd > 0) {
        const int64_t slowed = fwd - 0x800 > 0 ? fwd - 0x800 : 0;
        // Above the limit the drag is 0x1800 instead of 0x800. For example 0x47000 becomes
        // 0x45800, while 0x44000 becomes 0x43800.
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
    // o picks which shot slot, counted from the cursor, holds the lock marker. For player 1 in a
    // multi race, two Dorvos give 1 and two Dorvo Robos give 0.
    int o = p->charId == CHAR_DORVO_ROBO ? 1 : 0;
    if (g_isMultiRace && self == 1) {
        const Player* r0 = PlayerAt(0);
        const Player* r1 = PlayerAt(1);
        const int same = (r0 && r1 && r0->charId == r1->charId) ? 1 : 0;
        o = 1 - ((p->charId == CHAR_DORVO ? 1 : 0) ^ same);
    }

    Player* target = nullptr;
    int targetIdx = -1;
    // Locking needs at least 10 rings and no running cooldown.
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
            // dx, dz run from the target to the shifted point, so a target ahead gives an angle
            // more than 1448 units off the heading. The first such racer in slot order is taken.
            const int r = Sext12(ang - p->angleYaw) + 1448;
            if (r < 0 || r > 2895) {
                target = other;
                targetIdx = j;
            }
        }
        // Without a target the tick ends here, and the cooldown does not count down.
        if (!target) {
            p->lockOnCounter = 0;
            return;
        }
        // -1 marks a lock this tick. Firing replaces it with the 90-tick cooldown, so the marker
        // below is drawn only for a lock without a shot.
        p->abilityTimer = -1;
        if (abilityBits) {
            const int s = g_shotSlotCursor & (SHOT_SLOTS - 1);
            g_bounceStateArray[s][0] = SHOT_LIFETIME;
            g_bounceStateArray[s][1] = targetIdx;
            g_bounceStateArray[s][2] = SHOT_EFFECT_BASE + s;
            // The shot costs 10 rings, and its bounce state records its lifetime, target slot and
            // effect slot.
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
            // The cursor advances one slot, wrapping after four, so a fifth shot reuses the oldest
            // slot.
            g_shotSlotCursor = (s + 1) & (SHOT_SLOTS - 1);
            p->sfxTrigger = 14;
        }
    }

    if (p->abilityTimer == -1) {
        if (g_sfxPhaseCounter == 0 && g_raceOrder[3] == 0)
            p->sfxTrigger = 47;
        // The marker slot's bounce state is cleared, so it carries no shot.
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
        // A lifetime of 2 lets the marker vanish unless a lock renews it on the next tick.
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
        // lockOnCounter counts consecutive ticks with a lock; any tick without one resets it to 0.
        p->lockOnCounter = static_cast<int16_t>(p->lockOnCounter + 1);
    } else {
        p->lockOnCounter = 0;
        if (p->abilityTimer > 0)
            p->abilityTimer--;
    }
}
