// Motion model of the computer racers: heading, body-frame speeds, jumps, launch surfaces,
// rubber band on top speed, tag-mode chase rules and loops.
#include "physics/vehicle_physics.h"

#include "core/kelvax_globals.h"
#include "physics/physics_main.h"
#include "core/player_struct.h"
#include "track/track_load.h"
#include "core/util.h"
#include "physics/physics_small.h"
#include "core/collect_effect.h"

// Every pair chases over the same share of the course: 40/128 of the spline.
const uint8_t g_charDistTable[10 * 16] = {
#define KELVAX_DIST_ROW 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 0, 0, 0, 0, 0, 0
    KELVAX_DIST_ROW, KELVAX_DIST_ROW, KELVAX_DIST_ROW, KELVAX_DIST_ROW, KELVAX_DIST_ROW,
    KELVAX_DIST_ROW, KELVAX_DIST_ROW, KELVAX_DIST_ROW, KELVAX_DIST_ROW, KELVAX_DIST_ROW,
#undef KELVAX_DIST_ROW
};

// Set each tag tick by PlayerPhysicsMain as the course length times the pair's share over 128.
int g_raceDistThreshold = 0;

// Each tick adds GRAVITY_STEP to velY. Once velY is above FALL_SPEED_LIMIT it is set to
// FALL_SPEED_MAX instead, which is the same value LIMIT plus one step would give.
#define GRAVITY_STEP 0x3000
#define FALL_SPEED_LIMIT 0x22800
#define FALL_SPEED_MAX 0x25800
// The forward cap used while physicsFlags2 bit 0x10 is set.
#define LIFTED_SPEED_LIMIT 300000
// After the second lap, paramMaxSpeed drops by 1200 a tick while it is above 68000. The change is
// kept, so the speed settles between 66801 and 68000.
#define LAST_LAP_SPEED_FLOOR 68000
#define LAST_LAP_SPEED_STEP 1200

static int CharIndex(const Player* p) {
    // An out-of-range charId falls back to row 0 of each per-character table.
    return (p->charId >= 0 && p->charId < 10) ? p->charId : 0;
}

// Positions and speeds stay inside 32 bits whatever a track file throws at them.
static int32_t Sat32(int64_t v) {
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

static int64_t TowardsZero(int64_t v, int64_t step) {
    // Moves v towards zero by step but never past it: 5 with a step of 8 gives 0.
    if (v > 0)
        return v > step ? v - step : 0;
    if (v < 0)
        return -v > step ? v + step : 0;
    return 0;
}

static int ProgressSteps(const Player* p) {
    // The top 11 bits of trackProgress read as unsigned, so the result is 0..2047.
    return static_cast<int>(static_cast<uint32_t>(p->trackProgress) >> 21);
}

// Returns 1 when it handled the vertical motion this tick, which makes DriverJumps skip its own
// jump logic. It never does this on the factory track.
int TrackHeightCheck(Player* p) {
    if (g_trackId == TRACK_KORBEL_FACTORY)
        return 0;
    if (p->rampLaunched) {
        // While launched, the racer gets this gravity step on top of the one PlayerPhysicsMain
        // adds after DriverJumps.
        p->velY = Sat32(static_cast<int64_t>(p->velY) + GRAVITY_STEP);
        p->posY = Sat32(static_cast<int64_t>(p->posY) + p->velY);
        if (p->groundedFlag) {
            p->airTimer = 0;
            p->rampLaunched = 0;
        }
        return 1;
    }
    if (p->overSurface != 1 || !p->groundedFlag || !g_trackSurfaceData || p->hitSurfaceIdx < 0 ||
        p->hitSurfaceIdx >= g_terSurfaceCount)
        return 0;
    int code = static_cast<uint16_t>(g_trackSurfaceData[p->hitSurfaceIdx].misc);
    if (code == 0)
        return 0;
    // e is the launch power. With e=3 the racer is lifted 12288 and given velY -12288. A normal
    // launch also adds e times the surface normal to the horizontal velocity, and an up launch
    // stops horizontal motion.
    int64_t e = code & TERLAUNCH_POWER;
    if (code & TERLAUNCH_NORMAL) {
        p->velX = Sat32(p->velX + e * p->surfNormX);
        p->velZ = Sat32(p->velZ + e * p->surfNormZ);
    }
    if (code & TERLAUNCH_UP) {
        p->velX = 0;
        p->velZ = 0;
    }
    p->groundedFlag = 0;
    p->posY = Sat32(p->posY - e * 4096);
    p->airTimer = 1;
    p->rampLaunched = 1;
    p->velY = static_cast<int32_t>(-e * 4096);
    return 1;
}

// Loop motion for racers in loopMode 1. The heading follows the loop's surfAngle, and the loop
// velocity is worked in the racer's own frame.
void AISteeringAndDrag(Player* p) {
    p->prevPosX = p->posX;
    p->prevPosY = p->posY;
    p->prevPosZ = p->posZ;
    if (!g_terLoopTable || p->loopIndex < 0 || p->loopIndex >= g_terLoopCount)
        return;
    const TerLoopEntry& L = g_terLoopTable[p->loopIndex];
    int h = L.surfAngle;
    // In tag, a flipped chaser runs the loop the other way.
    if (g_raceSubMode == SUBMODE_TAG && p->directionFlip)
        h += 2048;
    // Keep to the middle band of the loop.
    if (p->loopLocalX < L.speedRef * 1024)
        h += 64;
    else if (p->loopLocalX > L.speedRef * 3072)
        h -= 64;

    // The heading turns 48 a tick and snaps to the target within 47.
    int yaw = p->angleYaw & ANGLE_MASK;
    int target = h & ANGLE_MASK;
    int d = target - yaw;
    if (d == 0)
        ;
    else if ((d >= -47 && d < 0) || (d > 0 && d <= 47))
        yaw = target;
    else if (d >= -2047 && d < -47)
        yaw -= 48;
    else if (d >= -4048 && d < -2047)
        yaw += 48;
    else if (d > 47 && d < 2048)
        yaw += 48;
    else if (d >= 2048 && d <= 4048)
        yaw -= 48;
    else
        yaw = target;
    yaw &= ANGLE_MASK;
    p->angleYaw = yaw;

    // a is the heading relative to the loop, so side and fwd are the loop velocity in the body
    // frame.
    int a = (yaw - L.surfAngle) & ANGLE_MASK;
    int64_t vx = p->loopVelX, vz = p->loopVelZ;
    int64_t side = ((vx * CosA(-a) + vz * SinA(-a)) / 4096) >> 2;
    int64_t fwd = ((vz * CosA(-a) - vx * SinA(-a)) / 4096) >> 2;
    side = TowardsZero(side, 3584);
    // The racer always accelerates on a loop.
    int64_t g = fwd + 10000;
    if (g < 0) {
        g = g + 1194 < 0 ? g + 1194 : 0;
        // Running backwards fast adds 0x6000 forward. Above 384410 the forward speed drops by
        // 15770 a tick.
        if (fwd < -109498)
            g += 0x6000;
    } else if (g > 0) {
        if (fwd > 384410)
            g = fwd - 15770;
        else
            g = g - 1194 > 0 ? g - 1194 : 0;
    }
    p->loopVelX = Sat32(((side * CosA(a) + g * SinA(a)) / 4096) >> 2);
    p->loopVelZ = Sat32(((g * CosA(a) - side * SinA(a)) / 4096) >> 2);
}

// Step 4: jumps asked for by the driver and the air abilities.
static void DriverJumps(Player* p, const int32_t* S) {
    // S is the racer's character stats row. groundedReset drops to 0 when an air ability acted, so
    // flags survive that tick.
    int groundedReset = 1;
    if (!TrackHeightCheck(p)) {
        int airborneStep = 1;
        // Bit 0 of physicsFlags is the jump request. It lifts the racer with velY = jump stat *
        // -2048.
        if (p->physicsFlags & 1) {
            p->airTimer = 1;
            p->physicsFlags &= static_cast<uint8_t>(~1u);
            p->groundedFlag = 0;
            p->velY = S[STAT_JUMP] * -2048;
        } else if (p->groundedFlag) {
            p->physicsFlags &= static_cast<uint8_t>(~1u);
            p->aiAirAbilityTimer = 0;
            p->abilityState = 0;
            airborneStep = 0;
        }
        if (airborneStep) {
            if (p->aiAirAbilityTimer != 0) {
                p->aiAirAbilityTimer--;
                // velY of 1 or more means falling. Only then do the characters below get their
                // upward kick.
                if (p->velY >= 1) {
                    int c = p->charId;
                    if (c == CHAR_PEXO) {
                        p->jumpCounter = 0;
                        p->velY -= S[STAT_JUMP] * 4096 / 2;
                        groundedReset = 0;
                    } else if (c == CHAR_WENDO) {
                        p->abilityState = 1;
                        p->velY -= 0x3000;
                        groundedReset = 0;
                    } else if (c == CHAR_BRAKKA || c == CHAR_METAL_BRAKKA) {
                        p->abilityState = 4;
                        p->velY -= 0x2E00;
                        groundedReset = 0;
                    }
                }
            } else {
                p->physicsFlags &= static_cast<uint8_t>(~1u);
                p->abilityState = 0;
            }
        }
    }
    // The hammer-dash request (bit 3) is set on the ground by the driver and taken by the
    // limits step below, so the reset keeps it.
    if (groundedReset && p->groundedFlag) {
        // physicsFlags2 keeps only bit 3.
        p->physicsFlags = 0;
        p->physicsFlags2 &= 8;
    }
}

// Tag mode: the driver starts over from its place when the chase resumes or turns about.
static void RestartChase(Player* p) {
    p->steerState = 0;
    p->recoverTimer = 0;
    p->aiAccumDist = 0;
    p->distanceAccum = 0;
    p->lapCounter = 0;
    p->wallIgnoreTimer = 0;
    p->modelCharId = 0;
    EmptyWaypointRing(&p->ring);
    // The rubber-band speeds restart from the racer's speedModifier.
    p->aiAccel = p->speedModifier;
    p->aiSpeed = p->speedModifier;
}

void PlayerPhysicsMain(Player* p) {
    if (!p)
        return;
    const int32_t* S = g_charStatsTable[CharIndex(p)];
    // Racer 0 is the reference for rubber band and tag. If the pointer table has no entry, the
    // racer is taken from g_playerBase.
    Player* human = g_playerPtrTable && g_playerPtrTable[0] ? g_playerPtrTable[0] : &g_playerBase[0];

    // 1, 2.
    if (p->invincTimer != 0)
        p->invincTimer--;
    p->prevPosX = p->posX;
    p->prevPosY = p->posY;
    p->prevPosZ = p->posZ;
    // A racer in loopMode 1 gets only the loop motion this tick, with no gravity, limits or
    // turning.
    if (p->loopMode == 1) {
        AISteeringAndDrag(p);
        return;
    }
    // 3. Vehicles fire once the target has been locked long enough.
    if (p->charId == CHAR_DORVO || p->charId == CHAR_DORVO_ROBO) {
        // The lock must be held 28 - 8*d ticks: 20 at d=1, which the title demo always uses, and
        // 12 at d=2.
        int d = g_demoMode == DEMO_TITLE ? 1 : g_difficultyConfig;
        VehiclePhysicsPreUpdate(p, p->lockOnCounter >= 28 - 8 * d ? 1 : 0);
    }
    // 4, 5. Jumps and gravity.
    DriverJumps(p, S);
    p->velY = p->velY <= FALL_SPEED_LIMIT ? p->velY + GRAVITY_STEP : FALL_SPEED_MAX;
    p->posY = Sat32(static_cast<int64_t>(p->posY) + p->velY);

    // 6. Limits.
    int64_t M = p->paramMaxSpeed;
    int64_t A = p->paramAccel;
    int64_t Fd = p->paramFriction;
    int64_t Sd;
    // free means the waypoint ring reports no wall presence. Only then does the racer steer at its
    // waypoint, and side drag depends on place.
    int free = p->ring.wallPresence == 0;
    if (g_raceType == RACE_SPECIAL) {
        Sd = 3 * static_cast<int64_t>(p->paramDrag);
    } else {
        int pd = ProgressSteps(p) - ProgressSteps(human);
        // Side drag is doubled when the racer is behind racer 0 or more than g_rubberBandThreshold
        // steps ahead.
        int64_t freeSd = (pd > g_rubberBandThreshold || pd < 0) ? 2 * static_cast<int64_t>(p->paramDrag) : p->paramDrag;
        if (p->lapsCompleted > 2 && p->paramMaxSpeed > LAST_LAP_SPEED_FLOOR)
            p->paramMaxSpeed -= LAST_LAP_SPEED_STEP;
        M = (p->physicsFlags2 & 0x10) ? LIFTED_SPEED_LIMIT : p->paramMaxSpeed;
        Sd = free ? freeSd : static_cast<int64_t>(p->paramDrag) * p->ring.wallPresence;
        int count = g_posDataCount4;
        if (count > 0 && pd < 0) {
            // r is capped at 256, so speed and accel change by at most a quarter. With 64
            // positions and 8 steps behind, r is 32 and both grow by 1/32.
            int64_t r = static_cast<int64_t>(-pd) * 256 / count;
            if (r > 256)
                r = 256;
            M += M * r / 1024;
            A += A * r / 1024;
        } else if (count > 0 && pd > 0) {
            int64_t r = static_cast<int64_t>(pd) * 256 / count;
            if (r > 256)
                r = 256;
            M -= M * r / 1024;
            A -= A * r / 1024;
        }
    }
    if (p->charId == CHAR_OSKA) {
        // Bit 3 starts a 120-tick timer. M is doubled and A quadrupled only for its first 60
        // ticks. A new request is taken only once the timer is back to 0.
        if ((p->physicsFlags2 & 8) && p->abilityTimer <= 0) {
            p->abilityTimer = 120;
            p->physicsFlags2 &= static_cast<uint8_t>(~8u);
        }
        if (p->abilityTimer > 0) {
            int old = p->abilityTimer;
            p->abilityTimer--;
            if (old >= 61) {
                M *= 2;
                A *= 4;
            }
        }
    }
    // Under auto steer the accel is the character's stat, without the rubber band or boost.
    if (g_autoSteerFlag != 0)
        A = S[STAT_ACCEL];

    // 7. Heading towards the steering point.
    if (free) {
        // Waypoints are kept in whole units, so they are scaled by 4096 before taking the
        // difference.
        int64_t dx = (static_cast<int64_t>(p->waypointX) * 4096 - p->posX) >> 12;
        int64_t dz = (static_cast<int64_t>(p->waypointZ) * 4096 - p->posZ) >> 12;
        p->targetYaw = static_cast<int16_t>(RadiansToAngle(MathAtan2(static_cast<double>(dx), static_cast<double>(dz))));
    }

    // 8. Body-frame speeds.
    int theta = p->angleYaw & ANGLE_MASK;
    int64_t vx = p->velX, vz = p->velZ;
    // The world velocity is turned by -theta into forward and side speeds.
    int64_t sn = SinA(-theta) >> 2, cs = CosA(-theta) >> 2;
    int64_t fwd = (vz * cs - vx * sn) / 4096;
    int64_t side = (vx * cs + vz * sn) / 4096;
    // On water, characters outside 3..8 are capped by swim speed. With speedField 128 the cap is
    // the stat times 36/32. Only forward speed is capped.
    if (p->dynamicSpeedMode == 1 && (p->charId < 3 || p->charId > 8))
        M = static_cast<int64_t>(S[STAT_SWIM_SPEED]) * 36 / 32 * (p->speedField + 128) / 256;
    if (fwd > M)
        fwd = M;

    // 9. Turning.
    int newYaw = theta;
    if (p->finishState != 2) {
        // d is wrapped to -2048..2047 and clamped to the turn rate, which doubles near walls.
        // yawDelta records the turn for the body lean.
        int t = p->turnRateLimit * (free ? 1 : 2);
        int d = (p->targetYaw - theta) & ANGLE_MASK;
        if (d >= 2048)
            d -= 4096;
        if (d > t)
            d = t;
        if (d < -t)
            d = -t;
        newYaw = (theta + d) & ANGLE_MASK;
        p->angleYaw = newYaw;
        p->yawDelta = static_cast<int16_t>(-16 * d);
    }

    // 10. Tag chase distances on the course spline.
    int v = g_posDataCount4;
    int64_t D = 0, w = 0;
    int tag = g_raceSubMode == SUBMODE_TAG;
    if (tag) {
        int hc = (human->charId >= 0 && human->charId < 10) ? human->charId : 0;
        // Every row of the table holds 40. On TORVEN_CITY this becomes 30, so with 1000 positions
        // the threshold is 312 or 234.
        int k = g_charDistTable[hc * 16 + CharIndex(p)];
        if (g_trackId == TRACK_TORVEN_CITY)
            k = (k * 3 / 4) & 0xFF;
        g_raceDistThreshold = v * k / 128;
        // w is racer 0's lead, wrapped into 0..v. D is the shorter way round between the two
        // racers.
        w = static_cast<int64_t>(human->trackProgress) - p->trackProgress;
        int64_t aw = w < 0 ? -w : w;
        if (w < 0)
            w += v;
        D = aw > v / 2 ? v - aw : aw;
    }

    // 11. By finish state.
    if (p->finishState == 1) {
        // A waiting chaser brakes by A each tick. Once racer 0 comes within the threshold it
        // resumes, going the way of the half that holds w.
        fwd = fwd - A > 0 ? fwd - A : 0;
        if (tag && D < g_raceDistThreshold) {
            p->finishState = 0;
            p->directionFlip = static_cast<uint8_t>(w < v / 2 ? 1 : 0);
            RestartChase(p);
        }
    } else if (p->finishState == 2) {
        // A finished racer loses its accel for good, and its speeds decay by an eighth a tick.
        // Speeds under 8 are zeroed, and side drag is back to one step.
        p->paramAccel = 0;
        fwd -= fwd / 8;
        side -= side / 8;
        if (fwd > -8 && fwd < 8)
            fwd = 0;
        if (side > -8 && side < 8)
            side = 0;
        Sd = p->paramDrag;
    } else {
        if (p->turnTimer != 0) {
            p->turnTimer--;
        }
        // After a turn-about, turnTimer is 255, so the first 15 ticks brake by 2A instead of
        // accelerating.
        if (p->turnTimer > 240)
            fwd = fwd - 2 * A > 0 ? fwd - 2 * A : 0;
        else
            fwd += A;
        if (tag) {
            if (D > g_raceDistThreshold)
                p->finishState = 1;
            // The chaser turns about when racer 0 lies in the half opposite its direction.
            if (p->turnTimer == 0 && ((p->directionFlip == 0 && w < v / 2) || (p->directionFlip != 0 && w > v / 2))) {
                RestartChase(p);
                p->turnTimer = 255;
                p->directionFlip = static_cast<uint8_t>(p->directionFlip ? 0 : 1);
            }
        }
    }

    // 12. Drag.
    side = TowardsZero(side, Sd < 0 ? 0 : Sd);
    fwd = TowardsZero(fwd, Fd < 0 ? 0 : Fd);

    // 13. The velocity follows the heading the racer had at the start of the tick.
    p->forwardSpeed = Sat32(fwd);
    p->lateralSpeed = Sat32(side);
    // moveMode keeps the new heading, while the velocity below uses theta.
    p->moveMode = static_cast<int16_t>(newYaw);
    int64_t s0 = SinA(theta) >> 2, c0 = CosA(theta) >> 2;
    p->velX = Sat32((side * c0 + fwd * s0) / 4096);
    p->posX = Sat32(static_cast<int64_t>(p->posX) + p->velX);
    p->velZ = Sat32((fwd * c0 - side * s0) / 4096);
    p->posZ = Sat32(static_cast<int64_t>(p->posZ) + p->velZ);
}
