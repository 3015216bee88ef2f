// Movement step and water state: settles a racer in the world after its control physics
// (doors, loops, walls, ground, slopes, body attitude) and decides whether it sinks, floats
// or runs over water. Fixed-point integer arithmetic; the operand order is part of the
// behaviour because ghosts and demos replay recorded input through it.
#include "physics/player_movement.h"

#include <cmath>
#include <cstdlib>

#include "physics/ground_collision.h"
#include "core/kelvax_globals.h"
#include "physics/physics_main.h"
#include "physics/platform_ground.h"
#include "core/player_struct.h"
#include "track/track_load.h"
#include "core/util.h"

// The track on which UpdatePlayerPhysicsA never marks water under a racer.
#define EMERALD_TRACK 5
// On this track LoopFallBackPull splits the loop into two halves, each with its own centre.
#define RUIN_TRACK 3
// Water counts only while posY is at least this. Up is negative y and height 0 is the lowest a
// racer gets, so the racer must be within 0x2FFFF of that floor.
#define WATER_NEAR_FLOOR (-0x2FFFF)
// yOffset grows by SINK_STEP a tick up to SINK_MAX, so a racer starting at 0 is fully sunk after
// six ticks. Surfacing from SINK_MAX jumps to SINK_POP and then blocks sinking for SINK_GRACE
// ticks.
#define SINK_STEP 0x10000
#define SINK_MAX 0x60000
#define SINK_POP 0x50000
#define SINK_GRACE 20
#define SFX_SPLASH 21

// Loop code: two double multiplications.
static int LoopAngle(double r) {
    // Turns radians into 4096-per-turn angle units: pi/2 gives about 1024. It keeps its own
    // multiplication order because replays depend on the exact rounding.
    return static_cast<int>(r * 4096.0 * 0.15915494327375637);
}
// Attitude code: one multiplication.
static int AttitudeAngle(double r) {
    // About 651.9 units per radian, the same scale as LoopAngle, but with one product, so the
    // truncated result can differ from LoopAngle's by one.
    return static_cast<int>(r * 651.8986469044033);
}
// Drops the top 4 bits and shifts back arithmetically, so the result is v sign-extended from 28
// bits.
static int Sext28(int v) {
    return static_cast<int>(static_cast<uint32_t>(v) << 4) >> 4;
}

// The step s is half the raw difference d. For 0 < d <= 2047 the angle moves up by s, so 100
// towards 600 gives 350. For 2047 < d <= 4096-s it moves down by s and wraps below 0. Negative d
// mirrors these cases, and any other d returns target at once.
int ConvergeAngle12(int current, int target) {
    int d = target - current;
    int s = std::abs(d) >> 1;
    if (d == 0)
        return current;
    if (d > 0 && d <= 2047)
        return current + s;
    if (d > 2047 && d <= 4096 - s) {
        int v = current - s;
        return v < 0 ? v + 4096 : v;
    }
    if (d >= -2047 && d < 0)
        return current - s;
    if (d >= -4096 + s && d < -2047) {
        int v = current + s;
        return v > 4095 ? v - 4096 : v;
    }
    return target;
}

// Moves an angle towards its target by at most 32 per tick, the shorter way round.
static int StepAngle32(int angle, int target) {
    // The angle snaps to the target within 31. It also snaps when the wrap-around gap is under 32:
    // from 10 towards 4090, d is 4080 and the result is 4090. From 100 towards 3000, d is 2900, so
    // it steps back to 68.
    int d = target - angle;
    if (d == 0)
        return angle;
    if ((d > 0 && d <= 31) || (d < 0 && d >= -31))
        return target;
    if (d >= 32 && d <= 2047)
        return angle + 32;
    if (d <= -32 && d >= -2047)
        return angle - 32;
    if (d > 2047 && d <= 4064) {
        int v = angle - 32;
        return v < 0 ? v + 4096 : v;
    }
    if (d < -2047 && d >= -4064) {
        int v = angle + 32;
        return v >= 4096 ? v - 4096 : v;
    }
    return target;
}

static const TerLoopEntry* CurrentLoop(const Player* p) {
    // Null when loopIndex is outside the loaded loop table, which callers treat as no loop.
    return p->loopIndex >= 0 && p->loopIndex < g_terLoopCount ? &g_terLoopTable[p->loopIndex] : nullptr;
}

static const TerLoopCell* LoopCellAt(const TerLoopEntry* l, int row) {
    // row is relative to the loop's vtxBase. Both the row and the absolute cell index are
    // range-checked, so a bad record yields null, not a read outside the table.
    if (row < 0 || row >= l->cellCount)
        return nullptr;
    int i = l->vtxBase + row;
    return i >= 0 && i < g_terLoopCellCount ? &g_terLoopCells[i] : nullptr;
}

static int IsHumanOnLoop(const Player* p) {
    // Racer 0 always counts as human here. Racer 1 counts only in a multi race or in time attack
    // sub-modes 0 and 1.
    int idx = PlayerIndex(p);
    if (idx == 0)
        return 1;
    if (idx == 1)
        return g_isMultiRace || (g_raceType == RACE_TIMEATTACK && (g_raceSubMode == 0 || g_raceSubMode == 1));
    return 0;
}

// A slow human racer is pulled back towards the nearer end of the loop.
static void LoopFallBackPull(Player* p, int64_t A) {
    // The pull only acts while |loopVelZ| is at most 0xFFFF.
    if (!IsHumanOnLoop(p) || std::llabs(static_cast<int64_t>(p->loopVelZ)) > 0xFFFF)
        return;
    int64_t lz = p->loopLocalZ;
    // The loop runs from 0 to A*4096 along z, so its centre C is A*2048. Lo is the near end of the
    // half that holds lz, and P is the minimum pull.
    int64_t C = A * 2048, Lo = 0, P = 6000;
    if (g_trackId == RUIN_TRACK) {
        if (lz < A * 2048)
            C = A * 1024, Lo = 0;
        else
            C = A * 3072, Lo = A * 2048;
        P = (A * 1536 < lz && lz < A * 2560) ? 1024 : 6000;
    }
    if (C - Lo <= 0)
        return;
    // k is 4096 at C and 0 at the end Lo. For A=10 at the centre, k becomes 4096*4096>>10 plus
    // 6000, which is 22384. At an end it is just 6000.
    int64_t k = 4096 - (std::llabs(C - lz) * 4096) / (C - Lo);
    // Far outside the loop (a record from elsewhere) the pull stops growing.
    if (k < -(1 << 24))
        k = -(1 << 24);
    k = ((k * k) >> 10) + P;
    // The pull is away from C: up past the centre, down below it.
    p->loopVelZ = Wrap32(lz >= C ? static_cast<int64_t>(p->loopVelZ) + k : static_cast<int64_t>(p->loopVelZ) - k);
}

static void RideLoop(Player* p) {
    const TerLoopEntry* l = CurrentLoop(p);
    if (!l || l->cellCount <= 0) {
        // A loop that is not there: back on the ground.
        p->loopMode = 0;
        p->pitchCombo = 0;
        return;
    }
    int64_t A = l->heightRef, W = l->speedRef;
    int B = l->surfAngle;
    // The local position moves by last tick's loop velocity before the pull and the edge checks
    // use it.
    p->loopLocalX = Wrap32(static_cast<int64_t>(p->loopLocalX) + p->loopVelX);
    p->loopLocalZ = Wrap32(static_cast<int64_t>(p->loopLocalZ) + p->loopVelZ);
    LoopFallBackPull(p, A);
    // At either side edge the sideways speed is reversed, halved and pushed 0x3000 back inward.
    // For example, -0x8000 at the low edge becomes 0x7000.
    if (p->loopLocalX < 0) {
        p->loopLocalX = 0;
        p->loopVelX = Wrap32(((-static_cast<int64_t>(p->loopVelX)) >> 1) + 0x3000);
    }
    if (p->loopLocalX > W * 4096) {
        p->loopLocalX = Wrap32(W * 4096);
        p->loopVelX = Wrap32(((-static_cast<int64_t>(p->loopVelX)) >> 1) - 0x3000);
    }
    // Leaving through either end rotates the loop velocity back into the world by surfAngle B. The
    // racer is then reseated on the terrain at its new position.
    if (p->loopLocalZ > A * 4096 || p->loopLocalZ < 0) {
        int64_t lvx = p->loopVelX, lvz = p->loopVelZ;
        p->velX = Wrap32(((CosA(B) >> 2) * lvx + lvz * (SinA(B) >> 2)) / 4096);
        p->velZ = Wrap32((lvz * (CosA(B) >> 2) - (SinA(B) >> 2) * lvx) / 4096);
        p->loopMode = 0;
        p->pitchCombo = 0;
        LoopGridInterpolate(p, l);
        p->groundHeight = SampleTerrainGrid(p->posX, p->posZ, 7);
        if (p->groundedFlag) {
            p->posY = p->groundHeight;
            p->velY = 0;
        }
        if (p->posY > 0)
            p->posY = 0;
        return;
    }
    const TerLoopCell* before = LoopCellAt(l, p->loopRow);
    // pitchCombo starts from the roll of the row held before LoopGridInterpolate. The row is read
    // again afterwards.
    int r0 = before ? before->roll : 0;
    p->pitchCombo = r0;
    LoopGridInterpolate(p, l);
    const TerLoopCell* c = LoopCellAt(l, p->loopRow);
    if (c) {
        int64_t nx = c->normal[0], ny = c->normal[1], nz = c->normal[2];
        // tp is the pitch of the cell normal. The normal is turned back by tp, and the atan2 of x
        // against the result gives the roll. Pitch, roll and pitchCombo then each move towards
        // their targets by ConvergeAngle12.
        int tp = LoopAngle(std::atan2(static_cast<double>(nz), static_cast<double>(-ny))) & ANGLE_MASK;
        int64_t g = CosA(-tp), s = SinA(-tp);
        double r = std::atan2(static_cast<double>(nx), static_cast<double>((g * (-ny) - nz * s) / 4096));
        p->anglePitch = ConvergeAngle12(p->anglePitch & ANGLE_MASK, tp);
        p->angleRoll = ConvergeAngle12(p->angleRoll & ANGLE_MASK, -LoopAngle(r) & ANGLE_MASK);
        p->pitchCombo = ConvergeAngle12(r0 & ANGLE_MASK, c->roll & ANGLE_MASK);
    }
    // While the racer is on a loop, its ground is wherever it is.
    p->groundHeight = p->posY;
}

// Decides whether a racer with airTimer 0 stands on the new ground (normal N).
static int StaysGrounded(const Player* p, int nx, int ny, int nz) {
    if (p->posY >= p->groundHeight)
        return 1;
    // Both normals are almost straight up, and the ground lies more than 0x19000 below the feet.
    if (ny < -4080 && p->surfNormY < -4080 && static_cast<int64_t>(p->groundHeight) - p->posY > 0x19000)
        return -1;   // a drop onto flat ground: fall with no vertical speed
    if ((nx == p->surfNormX && ny == p->surfNormY && nz == p->surfNormZ) || (nx == 0 && nz == 0))
        return 1;
    // The crest test: the new normal turned about its horizontal direction against the old one.
    int a = Sext28(LoopAngle(std::atan2(static_cast<double>(nx), static_cast<double>(nz))));
    int64_t e = (nx * static_cast<int64_t>(CosA(-a) >> 2) + nz * static_cast<int64_t>(SinA(-a) >> 2)) / 4096;
    int64_t rx = ((CosA(a) >> 2) * e + (SinA(a) >> 2) * static_cast<int64_t>(-ny)) / 4096;
    int64_t ry = (nz * static_cast<int64_t>(CosA(-a) >> 2) - nx * static_cast<int64_t>(SinA(-a) >> 2)) / 4096;
    int64_t rz = ((CosA(a) >> 2) * static_cast<int64_t>(-ny) - (SinA(a) >> 2) * e) / 4096;
    // The dot product is against last tick's normal, because GroundContact stores the new normal
    // only after this test.
    int64_t dot = p->surfNormX * rx + p->surfNormY * ry + p->surfNormZ * rz;
    return dot >= -4341759 ? 1 : 0;
}

static int32_t RootOrZero(double v) {
    // A root too big for int32 gives 0, which makes GroundContact leave the move unchanged.
    double r = std::sqrt(v);
    return r < 2.147e9 ? static_cast<int32_t>(r) : 0;
}

static void GroundContact(Player* p) {
    // The default is the flat up normal. A terrain face normal is used only when overSurface is 1,
    // so platforms and plain ground count as flat.
    int nx = 0, ny = -4096, nz = 0;
    if (p->overSurface == 1)
        TerrainFaceNormal(p->hitSurfaceIdx, p->hitEdgeIdx, &nx, &ny, &nz);
    if (p->airTimer == 0) {
        int g = StaysGrounded(p, nx, ny, nz);
        if (g == 1) {
            p->groundedFlag = 1;
        } else {
            p->groundedFlag = 0;
            p->airTimer = 1;
            if (g < 0)
                p->velY = 0;
        }
    }
    p->surfNormX = static_cast<int16_t>(nx);
    p->surfNormY = static_cast<int16_t>(ny);
    p->surfNormZ = static_cast<int16_t>(nz);
    // On a gate path the racer is only seated on its ground, with no slope step.
    if (p->gatePathPos != 0) {
        if (p->groundedFlag) {
            p->velY = 0;
            p->posY = p->groundHeight;
        }
    } else if (p->groundedFlag) {
        if (!p->wallContact) {
            // Keep the horizontal distance of the move along the slope. A move the coarse
            // measure finds level is left as it is: rebuilding it from 1/64-unit steps would
            // keep the racer hovering up to 63/4096 of a unit over a level road for good.
            int64_t mx = (static_cast<int64_t>(p->posX) - p->prevPosX) >> 6;
            int64_t my = (static_cast<int64_t>(p->groundHeight) - p->prevPosY) >> 6;
            int64_t mz = (static_cast<int64_t>(p->posZ) - p->prevPosZ) >> 6;
            double hx = static_cast<double>(mx) * mx + static_cast<double>(mz) * mz;
            int64_t h = RootOrZero(hx);
            int64_t f = RootOrZero(hx + static_cast<double>(my) * my);
            // The 3D move is scaled by h/f, so its length along the slope equals the horizontal
            // distance. For a move of 300 across and 400 down (f = 500) it becomes 180 across and
            // 240 down, times 64.
            if (h >= 1 && f >= 1 && h != f) {
                p->posX = Wrap32(p->prevPosX + (mx * h / f) * 64);
                p->groundHeight = Wrap32(p->prevPosY + (my * h / f) * 64);
                p->posZ = Wrap32(p->prevPosZ + (mz * h / f) * 64);
            }
        }
        p->velY = 0;
        p->posY = p->groundHeight;
    }
    // No racer goes below height 0.
    if (p->posY > 0)
        p->posY = 0;
}

static void UpdateAttitude(Player* p) {
    // Targets stay 0 in the air, so an airborne body levels out at 32 a tick.
    int tPitch = 0, tRoll = 0;
    if (p->groundedFlag) {
        int64_t Nx = p->surfNormX, Ny = p->surfNormY, Nz = p->surfNormZ;
        int yaw = p->angleYaw & ANGLE_MASK;
        int64_t fs = p->forwardSpeed >> 12;
        // fs is the forward speed in whole units, clamped to 0..40.
        fs = fs < 0 ? 0 : fs > 40 ? 40 : fs;
        // The vertical part of the normal is weighted six times at rest and once at full speed
        // (fs=40). A slow racer therefore leans less with the slope.
        int64_t a = (48 - fs) * Ny / 8;
        int64_t t = static_cast<int64_t>(std::sqrt(static_cast<double>(Nx * Nx + a * a + Nz * Nz)));
        if (t < 1)
            t = 1;
        int64_t ux = (Nx * 4096) / t, uy = -((a * 4096) / t), uz = (Nz * 4096) / t;
        int64_t c = CosA(-yaw) >> 2, s = SinA(-yaw) >> 2;
        int64_t pp = (ux * c + uz * s) / 4096;
        int64_t q = (uz * c - ux * s) / 4096;
        int drift = Sext28(AttitudeAngle(std::atan2(static_cast<double>(pp), static_cast<double>(uy))));
        // The drift grows with the square of speed. At fs=40 it is (drift+16)*1600>>15, about a
        // twentieth of drift+16.
        p->slopeYawDrift = static_cast<int16_t>(((static_cast<int64_t>(drift) + 16) * fs * fs) >> 15);
        // The turn lean h is yawDelta scaled by fs/64. It tilts the slope vector before pitch and
        // roll are read from it.
        int h = static_cast<int>((p->yawDelta * fs / 64) & ANGLE_MASK);
        int64_t l = CosA(h) >> 2, m = SinA(h) >> 2;
        int64_t r = (pp * l - uy * m) / 4096;
        int64_t a2 = -(uy * l + pp * m) / 4096;
        int64_t F = SinA(yaw) >> 2, G = CosA(yaw) >> 2;
        int64_t y3 = (q * G - r * F) / 4096;
        int o = AttitudeAngle(std::atan2(static_cast<double>(y3), static_cast<double>(a2))) & ANGLE_MASK;
        tPitch = (2048 - o) & ANGLE_MASK;
        double ry = static_cast<double>((q * F + r * G) / 4096);
        double rx = static_cast<double>(((CosA(-o) >> 2) * a2 - (SinA(-o) >> 2) * y3) / 4096);
        tRoll = -AttitudeAngle(std::atan2(ry, rx)) & ANGLE_MASK;
    }
    p->anglePitch = StepAngle32(p->anglePitch & ANGLE_MASK, tPitch);
    p->angleRoll = StepAngle32(p->angleRoll & ANGLE_MASK, tRoll);
}

void UpdatePlayerMovement(Player* p) {
    if (!p)
        return;
    // Ring doors come first, so a door can change loopMode before the branch below reads it.
    CheckRingDoors(p);
    if (p->loopMode) {
        RideLoop(p);
    } else {
        RidePlatform(p);
        if (p->wallIgnoreTimer == 0)
            SweepPlayerWalls(p);
        GroundCollision(p);
        // If loopMode is set by the time GroundCollision returns, this tick skips platform ground,
        // contact and attitude.
        if (!p->loopMode) {
            PlatformGround(p);
            GroundContact(p);
            UpdateAttitude(p);
        }
    }
    // The grace timer counts down every tick, whether on a loop or on the ground.
    if (p->sinkGraceTimer != 0)
        p->sinkGraceTimer = static_cast<int16_t>(p->sinkGraceTimer - 1);
}

// ---------------------------------------------------------------------------------------
// Water state.

void UpdatePlayerPhysicsA(Player* p) {
    if (!p)
        return;
    // Of the two flags set here, only dynamicSpeedMode reaches UpdatePlayerPhysicsB in this code.
    // B treats it as water below only when nonzero, and rewrites it as 0 or 1, so A must run first
    // in each tick.
    p->collisionResult = 0;
    // IsOnTrackSurface takes whole units, so the fixed-point position is divided by 4096.
    if (g_trackId == EMERALD_TRACK || IsOnTrackSurface(static_cast<float>(p->posX / 4096.0), static_cast<float>(p->posZ / 4096.0))) {
        p->dynamicSpeedMode = 0;
        return;
    }
    if (g_weatherType == WEATHER_SNOW) {
        // Frozen water: ice under the racer, nothing to sink into.
        p->collisionResult = 1;
        p->dynamicSpeedMode = 0;
    } else {
        p->dynamicSpeedMode = static_cast<int16_t>(0x8000);
    }
}

static void Sink(Player* p) {
    // A state of -1 becomes -2 without sinking. While the state is -2, the racer neither sinks nor
    // splashes.
    if (p->itemEffectState == -1) {
        p->itemEffectState = -2;
        return;
    }
    if (p->itemEffectState == -2)
        return;
    if (p->yOffset == 0)
        p->sfxTrigger = SFX_SPLASH;
    if (p->itemEffectState != 0)
        p->itemEffectState = 0;
    int64_t y = static_cast<int64_t>(p->yOffset) + SINK_STEP;
    p->yOffset = static_cast<int32_t>(y > SINK_MAX ? SINK_MAX : y);
    p->spinDashState = 0;
}

static void Surface(Player* p) {
    // Surfacing clears the -2 block set by Sink.
    if (p->itemEffectState == -2)
        p->itemEffectState = 0;
    // A fully sunk racer pops up to SINK_POP with a splash. The grace timer then makes
    // UpdatePlayerPhysicsB surface it for 20 ticks instead of sinking it.
    if (p->yOffset == SINK_MAX) {
        p->sfxTrigger = SFX_SPLASH;
        p->yOffset = SINK_POP;
        p->sinkGraceTimer = SINK_GRACE;
    } else {
        int64_t y = static_cast<int64_t>(p->yOffset) - SINK_STEP;
        p->yOffset = static_cast<int32_t>(y < 0 ? 0 : y > SINK_MAX ? SINK_MAX : y);
    }
}

void UpdatePlayerPhysicsB(Player* p) {
    if (!p)
        return;
    // Water needs grounded feet near the floor and no loop. This tick or the last must be over
    // surface 0, and UpdatePlayerPhysicsA must have marked the racer.
    int onWater = p->groundedFlag == 1 && g_postRaceCameraMode == 0 && p->posY >= WATER_NEAR_FLOOR &&
                  (p->overSurface == 0 || p->prevOverSurface == 0) && p->dynamicSpeedMode != 0 && !p->loopMode;
    p->dynamicSpeedMode = static_cast<int16_t>(onWater ? 1 : 0);
    // Type 1 stays on the water with abilityState 2. Type 2 runs over it only while either speed
    // is above 0x4000 and it has not begun to sink; otherwise it sinks like type 0. Other types do
    // neither.
    int type = p->charId >= 0 && p->charId < 10 ? g_charTypeTable[p->charId] : 0;
    int sinker = 0;
    if (type == 1) {
        if (onWater)
            p->abilityState = 2;
        else if (p->abilityState == 2)
            p->abilityState = 0;
    } else if (type == 2) {
        if (p->abilityState == 2)
            p->abilityState = 0;
        if ((std::llabs(static_cast<int64_t>(p->forwardSpeed)) > 0x4000 || std::llabs(static_cast<int64_t>(p->lateralSpeed)) > 0x4000) &&
            p->yOffset == 0) {
            if (onWater)
                p->abilityState = 2;
            Surface(p);
        } else {
            sinker = 1;
        }
    } else if (type == 0) {
        sinker = 1;
    }
    if (sinker) {
        if (onWater && p->sinkGraceTimer == 0)
            Sink(p);
        else
            Surface(p);
    }
    // Saved last, so next tick's water test sees this tick's surface.
    p->prevOverSurface = p->overSurface;
}
