// Human control physics: one tick of a racer's input word.
//
// Ghosts, demos and replays re-run recorded input through this code, so the operand order
// of every step is fixed; products that could leave 32 bits are taken in 64 bits.
#include "physics/physics_main.h"

#include <cmath>

#include "core/kelvax_globals.h"
#include "physics/physics_small.h"
#include "core/player_struct.h"
#include "track/track_load.h"
#include "core/util.h"
#include "persist/save.h"
#include "core/collect_effect.h"

// Step 3 of UpdateHumanPlayerPhysics fills these with the racer's prevPos just before prevPos is
// overwritten, so CalcJumpVelocity can read the racer's last move as prevPos minus these. They
// hold only the values of the racer being processed, and are valid only during its call.
int32_t g_prevPrevPosX, g_prevPrevPosY, g_prevPrevPosZ;

namespace {

// Saturates instead of wrapping, so the brake counter in step 18 stops at INT16_MAX and never
// turns negative.
int16_t Clamp16(int v) {
    if (v > INT16_MAX)
        return INT16_MAX;
    if (v < INT16_MIN)
        return INT16_MIN;
    return static_cast<int16_t>(v);
}

// Both lean bits must be set: 0x0088 brakes, while 0x0008 alone is only a lean.
bool IsBraking(unsigned input) {
    return (input & (INPUT_LEAN_LEFT | INPUT_LEAN_RIGHT)) == (INPUT_LEAN_LEFT | INPUT_LEAN_RIGHT);
}

bool IsAccelerating(unsigned input) {
    return (input & (INPUT_ACCEL_A | INPUT_ACCEL_B)) != 0;
}

// Effects outside the racer's own record: the bounce pair of its water-running icon.
void ResetBouncePair(const Player* p) {
    // In a multi race the racer that g_trailSrcB points at owns the second pair. Every other
    // racer, and every racer in a single race, resets the first pair to rest at 384.
    if (g_isMultiRace == 1 && p == g_trailSrcB) {
        g_bounceVelocity2 = 0;
        g_bouncePosition2 = 384;
    } else {
        g_bounceVelocity = 0;
        g_bouncePosition = 384;
    }
}

// Step 4: each character's ability. May add the auto-accelerate bit and change the
// working limits.
void RunCharacterAbility(Player* p, const int32_t* s, unsigned& input, int& top, int& accel, int& turn) {
    const unsigned abilityBits = input & INPUT_ABILITY_MASK;
    const bool grounded = p->groundedFlag != 0;
    // The out-parameters start as the stat-table values prepared by the caller, and each case may
    // override them for this tick only.
    switch (p->charId) {
    case CHAR_PEXO:
    case CHAR_SUPER_PEXO:
        // Double jump: a fresh press in the air once the first jump has run nine ticks.
        if (p->airTimer == 10 && p->jumpButtonState == 2) {
            p->sfxTrigger = 13;
            p->velY = -0x20000;
            // Setting 1 takes the timer out of the 2..9 counting range, so a second double jump
            // waits until a ground jump sets airTimer to 2 again.
            p->airTimer = 1;
        } else if (p->airTimer > 1 && p->airTimer < 10) {
            p->airTimer++;
        }
        break;
    case CHAR_WENDO:
    case CHAR_BRAKKA:
    case CHAR_METAL_BRAKKA: {
        // RunVerticalMotion reads the mode. Mode 1 holds the vertical speed at zero, and mode 4
        // sets a fixed fall of 0x6000 per tick.
        const int mode = p->charId == CHAR_WENDO ? 1 : 4;
        // A jump sets airTimer to 2, and jumpButtonState 2 means a fresh press made in the air, so
        // the mode can only start on the tick right after a ground jump.
        if (p->abilityState == 0 && p->airTimer == 2 && p->jumpButtonState == 2)
            p->abilityState = static_cast<int16_t>(mode);
        if (p->abilityState != mode)
            break;
        // Mode 1 also ends once airTimer passes 60, which is about 59 ticks after it started at 2
        // and counted up by one each tick.
        const bool stop = p->jumpButtonState != 2 || p->loopMode != 0 || grounded ||
                          (mode == 1 && p->airTimer > 60);
        if (stop) {
            // Setting -1 makes RunVerticalMotion treat the button as held, so no new press counts
            // until it is released.
            p->jumpButtonState = -1;
            p->abilityState = 0;
            p->airTimer++;
        } else if (mode == 1) {
            p->airTimer++;
        } else {
            // Pinning the timer at 3 keeps mode 4 inside the start window's range and gives it no
            // time limit.
            p->airTimer = 3;
        }
        top = s[STAT_ABILITY_SPEED];
        break;
    }
    case CHAR_OSKA:
        // Hammer dash: 90 ticks of boost, then a cool-down until the timer runs out.
        p->abilityRefused = 0;
        if (abilityBits && p->abilityState != 2) {
            // A press while the timer is between 300 and 390 (the boost itself) changes nothing; a
            // press at 299 or below is refused until the timer reaches 0.
            if (p->abilityTimer == 0)
                p->abilityTimer = 390;
            else if (p->abilityTimer <= 299)
                p->abilityRefused = 1;
        }
        if ((p->abilityTimer & 0x7FFF) > 300) {
            if (p->abilityState != 2)
                p->abilityState = 3;
            // The boost forces the accelerate bit, cuts turning to a quarter and quadruples
            // acceleration.
            input |= INPUT_ACCEL_A;
            turn /= 4;
            top = s[STAT_ABILITY_SPEED];
            accel *= 4;
            // A nonzero sinkGraceTimer turns off the steep-slope push of step 5 while the boost
            // runs.
            p->sinkGraceTimer = 2;
        } else {
            if (p->abilityState == 3)
                p->abilityState = 0;
            p->sinkGraceTimer = 0;
        }
        if (p->abilityTimer > 0)
            p->abilityTimer--;
        break;
    case CHAR_DORVO:
    case CHAR_DORVO_ROBO:
        VehiclePhysicsPreUpdate(p, static_cast<uint16_t>(abilityBits));
        break;
    case CHAR_WENDO_DOLL:
        if (abilityBits && p->loopMode == 0) {
            p->abilityState = 10;
            if (grounded) {
                // A small hop gets the racer off the ground first, so the pushes below lift it
                // instead of pressing against the floor.
                p->velY = -0x4000;
                p->airTimer = 1;
                p->groundedFlag = 0;
            }
            // Two pushes keep it floating at about the ground's height.
            if (p->posY >= p->groundHeight - 0x5FFFF && p->velY >= -0x7FFF)
                p->velY -= 0x3000;
            if (p->posY <= p->groundHeight + 0x5FFFF && p->velY <= 0x7FFF)
                p->velY -= 0x1000;
        } else if (p->abilityState == 10) {
            p->abilityState = 0;
        }
        break;
    default:
        break;
    }
}

// Step 6: the spin dash of characters 0-2. Returns true when the racer was launched.
bool RunSpinDash(Player* p, const int32_t* s, unsigned input, int& top, int& turn) {
    const bool spinHeld = (input & INPUT_SPIN) != 0;
    // States: 0 is idle, -1..-4 count ticks of holding the spin button on the move, 1 is rolling,
    // 2 is charging with no level, 3..6 are charge levels, and bit 0x80 marks the boost button as
    // still held.
    int st = p->spinDashState;
    bool launched = false;
    if (st > 1 && spinHeld) {
        // Charging: each new press of the boost button adds one level (up to four).
        if (input & INPUT_ACCEL_A) {
            if (st <= 127) {
                p->sfxTrigger = 8;
                // st + 129 adds one level and sets the held bit. For example 2 becomes 131, a
                // release clears it to 3, and the next press makes 132. The cap of 134 is level 6
                // with the held bit, so k reaches at most 4.
                st = st + 129 < 134 ? st + 129 : 134;
            }
        } else {
            st &= 0x7F;
        }
        p->spinDashState = static_cast<int16_t>(st);
        return false;
    }
    if (st == 2) {
        p->spinDashState = 0;   // released without a charge
        return false;
    }
    // Reached with the spin button released (or in state 1 with it held): a charge fires and a
    // roll continues.
    if (st == 1 || st >= 3) {
        if (g_introCountdown > 0) {
            p->spinDashState = 0;
            return false;
        }
        if (st >= 3) {
            const int k = (st & 0x7F) - 2;
            const int64_t power = static_cast<int64_t>(k) * (s[STAT_SPIN_DASH_SPEED] >> 12);
            // The launch speed is k times the spin-dash stat. For example k = 4 gives four times
            // the stat's track-unit part, along the heading.
            p->velX = Clamp32((SinA(p->angleYaw) * power) >> 4);
            p->velZ = Clamp32((CosA(p->angleYaw) * power) >> 4);
            p->sfxTrigger = 9;
            launched = true;
        }
        st = 1;
        turn /= 6;
        top = s[STAT_SPIN_DASH_SPEED];
        // A roll ends only once all four speeds are exactly zero.
        if (p->forwardSpeed == 0 && p->lateralSpeed == 0 && p->velX == 0 && p->velZ == 0)
            st = 0;
        p->spinDashState = static_cast<int16_t>(st);
        return launched;
    }
    // Idle or building a roll on the move.
    if (!spinHeld || p->groundedFlag != 1 || p->yOffset != 0) {
        st = 0;
    } else if (input > 0x3FFF) {
        st = 0;   // a steer bit is held
    } else if (p->forwardSpeed != 0 || p->lateralSpeed != 0 || p->velX != 0 || p->velZ != 0) {
        // The count goes 0, -1, -2, -3, -4, and on the fifth tick of holding on the move the racer
        // starts rolling (state 1).
        st--;
        if (st < -4) {
            st = 1;
            p->sfxTrigger = 10;
        }
    } else {
        // Holding spin while standing still starts the charge.
        st = 2;
    }
    p->spinDashState = static_cast<int16_t>(st);
    return false;
}

// Step 8: the launch code of the surface under a grounded racer.
void RunLaunchSurface(Player* p) {
    // Only a grounded racer over a surface with a valid index and nonzero launch bits is launched.
    if (p->overSurface != 1 || p->groundedFlag == 0 || !g_trackSurfaceData)
        return;
    if (p->hitSurfaceIdx < 0 || p->hitSurfaceIdx >= g_terSurfaceCount)
        return;
    const unsigned misc = static_cast<uint16_t>(g_trackSurfaceData[p->hitSurfaceIdx].misc);
    if (misc == 0)
        return;
    const int e = static_cast<int>(misc & TERLAUNCH_POWER);
    if (misc & TERLAUNCH_NORMAL) {
        // The normal push scales with the launch power, so a larger power throws the racer harder
        // off a tilted face.
        p->velX += e * p->surfNormX;
        p->velZ += e * p->surfNormZ;
        if (g_trackId == TRACK_TORVEN_CITY)
            p->sfxTrigger = static_cast<int16_t>(51 + (StreamRead() & 1));
    } else if (misc & TERLAUNCH_UP) {
        p->velX = 0;
        p->velZ = 0;
        if (g_trackId >= TRACK_TORVEN_CITY && g_trackId <= TRACK_KORBEL_FACTORY)
            p->sfxTrigger = 50;
    } else if (g_trackId == TRACK_KORBEL_FACTORY && g_sfxCooldownTimer == 0) {
        p->sfxTrigger = 50;
        g_sfxCooldownTimer = 5;
    }
    // Every launch path, including the sound-only one, puts the racer in the air.
    p->groundedFlag = 0;
    p->airTimer = 1;
    // Y points down, so the vertical speed is upward: power 10 gives -33330.
    p->velY = e * -3333;
    if (p->charId != CHAR_OSKA && p->charId != CHAR_DORVO)
        p->animId = 16;
}

// Step 9: jumping, gravity and the ability overrides; moves posY.
void RunVerticalMotion(Player* p, const int32_t* s, unsigned input) {
    const int gravityCap = 0x25800;
    // Gravity adds 0x2000 per tick, and the fall speed never exceeds 0x25800.
    int g = p->velY + 0x2000 < gravityCap ? p->velY + 0x2000 : gravityCap;
    const bool grounded = p->groundedFlag != 0;
    bool otherwise = true;   // the "no jump this tick" rule applies
    // A character whose jump stat is below 2 never jumps, and its jumpButtonState is left alone.
    if (s[STAT_JUMP] / 2 != 0) {
        const bool bits = (input & INPUT_ABILITY_MASK) != 0;
        // No jump is possible in water (yOffset nonzero) or on a gate path.
        if (bits && p->yOffset == 0 && p->gatePathPos == 0) {
            if (p->jumpButtonState == 0 || p->jumpButtonState == 2) {
                if (grounded) {
                    p->groundedFlag = 0;
                    p->jumpButtonState = 1;
                    p->jumpCounter = 1;
                    ResetBouncePair(p);
                    p->spinDashState = 0;
                    p->airTimer = 2;
                    p->animId = 1;
                    p->sfxTrigger = 7;
                    // The returned take-off speed also gets this tick's gravity step, then the
                    // same cap.
                    const int v = CalcJumpVelocity(p, s[STAT_JUMP] / 2) + 0x2000;
                    g = v < gravityCap ? v : gravityCap;
                } else {
                    // An air press leaves state 2, which the double jump and the Wendo/Brakka
                    // modes of step 4 test on the next tick.
                    p->jumpButtonState = 2;
                }
                otherwise = false;
            } else {
                // Held since the take-off: blocked until released.
                p->jumpButtonState = -1;
                // In the air a held button keeps the rise uncut; on the ground it falls through to
                // the zero-speed rule.
                otherwise = grounded;
            }
        } else {
            p->jumpButtonState = 0;
        }
    }
    if (otherwise) {
        if (p->jumpCounter != 0 && p->velY < 0) {
            // Released while rising: the rest of the rise is cut.
            p->jumpCounter = 0;
            // Uses the speed before this tick's gravity. For example velY = -0x20000 gives
            // (-131072 + 24576) / 2 = -53248, while velY = -40000 gives -20000.
            g = (p->velY < -51200 ? p->velY + 0x6000 : p->velY) / 2;
        } else if (grounded) {
            g = 0;
        }
    }
    // The ability modes override everything above, including a take-off speed.
    if (p->abilityState == 1)
        g = 0;
    else if (p->abilityState == 4)
        g = 0x6000;
    p->posY += g;
    p->velY = g;
}

}  // namespace

int CalcJumpVelocity(Player* player, int jumpPower) {
    // The plain straight-up jump, for example -40960 at power 10.
    const int v = -4096 * jumpPower;
    const int64_t nx = player->surfNormX, ny = player->surfNormY, nz = player->surfNormZ;
    const bool slowX = player->velX >= 0 && player->velX <= 4095;
    const bool slowZ = player->velZ >= 0 && player->velZ <= 4095;
    // This is the case only when both velocities lie in 0..4095; a small negative speed does not
    // count as still.
    if ((slowX && slowZ) || (nx == 0 && nz == 0))
        return v;
    // The Y part is weighted by 5, so after scaling the vertical push gets five times the share of
    // the horizontal ones (20480 against 4096).
    const int64_t n = static_cast<int64_t>(std::sqrt(static_cast<double>(nx * nx + (5 * ny) * (5 * ny) + nz * nz)));
    if (n == 0)
        return v;
    const int64_t jx = nx * 4096 * jumpPower / n;
    const int64_t jy = ny * 20480 * jumpPower / n;
    const int64_t jz = nz * 4096 * jumpPower / n;
    // This is the reverse of the last move, because g_prevPrevPos is the older position.
    const int64_t mx = static_cast<int64_t>(g_prevPrevPosX) - player->prevPosX;
    const int64_t mz = static_cast<int64_t>(g_prevPrevPosZ) - player->prevPosZ;
    // Under one track unit of movement, the push is along the normal only, and all three
    // velocities are set to it.
    if ((mx >> 12) == 0 && (mz >> 12) == 0) {
        player->velX = Clamp32(jx);
        player->velY = Clamp32(jy);
        player->velZ = Clamp32(jz);
        return Clamp32(jy);
    }
    const int64_t M = static_cast<int64_t>(std::sqrt(static_cast<double>((mx >> 12) * (mx >> 12) + (mz >> 12) * (mz >> 12))));
    if (M == 0)
        return Clamp32(jy);
    // The low 12 bits are cleared before dividing by the move length M in track units, so ux, uz
    // are the reversed move direction in 4096 units.
    const int64_t ux = (mx & ~static_cast<int64_t>(0xFFF)) / M;
    const int64_t uz = (mz & ~static_cast<int64_t>(0xFFF)) / M;
    const int64_t d = nx * ux + nz * uz;
    if (d <= 4095) {
        // Along the slope or away from it: keep the last move and add the push.
        player->velX = Clamp32(static_cast<int64_t>(player->prevPosX) - g_prevPrevPosX + jx);
        player->velZ = Clamp32(static_cast<int64_t>(player->prevPosZ) - g_prevPrevPosZ + jz);
        player->velY = Clamp32(static_cast<int64_t>(player->prevPosY) - g_prevPrevPosY + jy);
    } else {
        const int64_t dd = d >> 12;
        // This forms 2(n·u)n − u, which mirrors the reversed move about the normal, and scales it
        // by the move length M.
        player->velX = Clamp32((nx * dd / 2048 - ux) * M);
        player->velZ = Clamp32((nz * dd / 2048 - uz) * M);
        player->velY = -4096 * jumpPower;
    }
    // RunVerticalMotion overwrites velY with its own g, so this returned jy becomes the take-off
    // speed whatever velY was written above.
    return Clamp32(jy);
}

void UpdateHumanPlayerPhysics(Player* p, uint16_t inputWord) {
    if (!p)
        return;
    unsigned input = inputWord;
    // A charId out of the table's range uses Pexo's stat row.
    const int charId = p->charId >= 0 && p->charId < CHAR_STATS_ROWS ? p->charId : static_cast<int>(CHAR_PEXO);
    const int32_t* s = g_charStatsTable[charId];
    int top = s[STAT_TOP_SPEED];
    int accel = s[STAT_ACCEL] * 3 / 2;
    int turn = s[STAT_TURN];
    int grip = s[STAT_GRIP];
    int drag = s[STAT_DRAG];
    // Captured before abilities and jumping change groundedFlag; only the weather test of step 2
    // uses it.
    const bool grounded = p->groundedFlag != 0;

    // 1. Catch-up help for the racers behind in a multiplayer race.
    if (g_raceType == RACE_MULTIPLAYER && g_raceSubMode == SUBMODE_NORMAL && g_catchUpToggle == 1 &&
        p->racePosition > 1) {
        // For example, a top speed of 200000 becomes 250000 and is then capped at 245760.
        top = top * 5 / 4;
        if (top > 245760)
            top = 245760;
    }

    // 2. Weather grip. The vehicles and the metal racers keep theirs.
    const bool ghostRace =
        g_raceType == RACE_TIMEATTACK && (g_raceSubMode == SUBMODE_NORMAL || g_raceSubMode == SUBMODE_REVERSE);
    const bool feelsWeather = charId < CHAR_DORVO || (charId >= CHAR_DORVO_ROBO && p->animId != 12);
    if (!ghostRace && feelsWeather && grounded && g_trackId != TRACK_GLIMAR_EMERALD) {
        if (g_weatherType == WEATHER_RAIN) {
            grip = grip * 5 / 6;
            drag = drag * 5 / 6;
        } else if (g_weatherType == WEATHER_SNOW) {
            // In snow a nonzero collisionResult halves grip and drag; otherwise they keep 4/6.
            // Grip 60 thus becomes 50 in rain, and 30 or 40 in snow.
            if (p->collisionResult != 0) {
                grip /= 2;
                drag /= 2;
            } else {
                grip = grip * 4 / 6;
                drag = drag * 4 / 6;
            }
        }
    }

    // 3. Bookkeeping of the previous positions.
    g_prevPrevPosX = p->prevPosX;
    g_prevPrevPosY = p->prevPosY;
    g_prevPrevPosZ = p->prevPosZ;
    // The vertical move of the previous tick.
    p->savedVelocity = p->posY - p->prevPosY;
    p->prevPosX = p->posX;
    p->prevPosY = p->posY;
    p->prevPosZ = p->posZ;

    // 4. Character ability.
    RunCharacterAbility(p, s, input, top, accel, turn);

    // 5. Steep slopes push the racer down; less while it drives against them.
    if (p->groundedFlag != 0 && p->surfNormY >= -3783 && p->sinkGraceTimer == 0) {
        if (IsAccelerating(input) && p->spinDashState <= 0 && !IsBraking(input)) {
            p->velX += p->surfNormX >> 1;
            p->velZ += p->surfNormZ >> 1;
        } else {
            p->velX += 2 * p->surfNormX;
            p->velZ += 2 * p->surfNormZ;
        }
    }

    // 6. Spin dash.
    bool launched = false;
    // Only the character ids up to Brakka have a spin dash.
    if (charId <= CHAR_BRAKKA)
        launched = RunSpinDash(p, s, input, top, turn);

    // 7. A loop has its own handling.
    if (p->loopMode) {
        // ApplyDragAndSteering handles the loop's yaw and speeds, and gravity, launches and the
        // steps below are skipped.
        ApplyDragAndSteering(p, static_cast<int>(input));
        return;
    }

    // 8. Launch surfaces.
    RunLaunchSurface(p);

    // 9. Jump and gravity.
    if (!launched && p->spinDashState <= 1)
        RunVerticalMotion(p, s, input);

    // 10. Speed boost.
    if (p->invincTimer != 0) {
        p->invincTimer--;
        // Adds 20% to the top speed, counted before the ring bonus of step 11.
        top += top / 5;
    }

    // 11. Effective top speed.
    int E;
    const bool inWater = p->yOffset != 0;
    if (inWater)
        E = p->yOffset >= 0x60000 ? s[STAT_SWIM_SPEED] : s[STAT_SWIM_SPEED] / 2;
    else if (p->dynamicSpeedMode == 1)
        E = s[STAT_WATER_RUN_SPEED];
    else
        E = Clamp32(top + static_cast<int64_t>(top) * p->ringCount / 1000);

    // 12. Lean buttons and steering strength.
    int L;
    if (charId == CHAR_OSKA || charId == CHAR_DORVO) {
        int yd = 0;
        if (input & INPUT_STEER_DEC)
            yd += 128;
        if (input & INPUT_STEER_INC)
            yd -= 128;
        if (input & INPUT_LEAN_LEFT)
            yd += 256;
        if (input & INPUT_LEAN_RIGHT)
            yd -= 256;
        p->yawDelta = static_cast<int16_t>(yd);
        // Steering alone (±128) gives no lean strength. Lean left gives 512, lean plus steer-dec
        // gives 768, and both leans cancel to 0.
        L = (yd >= -255 && yd <= 255) ? 0 : 2 * yd;
    } else {
        L = 0;
        // Other characters cannot lean in water.
        if (!inWater) {
            if (input & INPUT_LEAN_LEFT)
                L += 512;
            if (input & INPUT_LEAN_RIGHT)
                L -= 512;
        }
        p->yawDelta = static_cast<int16_t>(L);
        if (charId == CHAR_PEXO && p->groundedFlag == 0) {
            L >>= 1;
            turn >>= 1;
        }
    }
    if (p->forwardSpeed == 0 && p->lateralSpeed == 0) {
        L >>= 1;
        turn /= 2;
    }
    // A skid halves grip but doubles acceleration.
    if (p->skidDir != 0) {
        grip /= 2;
        accel *= 2;
    }

    // 13. Turning; a hard turn with the lean against it starts a skid.
    const bool braking = IsBraking(input);
    int yaw = p->angleYaw;
    if (!(p->forwardSpeed == 0 && braking)) {
        // With L = 512, t is half the turn, so leaning into the steer direction turns 1.5 times as
        // fast and leaning against it 0.5 times.
        const int t = turn * L / 1024;
        if (input & INPUT_STEER_DEC) {
            if (L != 0) {
                turn += t;
                if (p->forwardSpeed < p->lateralSpeed && p->forwardSpeed > 0x8000)
                    p->skidDir = 1;
            }
            yaw -= turn;
        } else if (input & INPUT_STEER_INC) {
            if (L != 0) {
                turn -= t;
                if (p->lateralSpeed < -p->forwardSpeed && p->forwardSpeed > 0x8000)
                    p->skidDir = -1;
            }
            yaw += turn;
        } else {
            // With no steer bit a lean alone turns slowly: 512 moves the heading 16 units.
            yaw -= L >> 5;
        }
    }

    // 14. A skid ends once the racer moves forward faster than sideways again.
    if (p->skidDir == 1 && p->forwardSpeed >= p->lateralSpeed)
        p->skidDir = 0;
    else if (p->skidDir == -1 && p->lateralSpeed >= -p->forwardSpeed)
        p->skidDir = 0;

    // 15. Slope drift and the smoothed heading.
    if (p->groundedFlag != 0)
        yaw += p->slopeYawDrift;
    yaw &= ANGLE_MASK;
    p->angleYaw = yaw;
    // moveMode follows the heading by an eighth of their wrapped difference each tick: a
    // difference of 80 moves it 10.
    p->moveMode = static_cast<int16_t>((p->moveMode - (Sext12(p->moveMode - yaw) >> 3)) & ANGLE_MASK);

    // 16. A charging spin dash holds the racer in place.
    if (p->spinDashState > 1)
        return;

    // 17. Body-frame speeds with grip and drag.
    const int64_t sn = SinA(-yaw) >> 2, cs = CosA(-yaw) >> 2;
    const int64_t side = p->velZ * sn + p->velX * cs;
    const int64_t fwd = p->velZ * cs - sn * p->velX;
    const int64_t leanGrip = (static_cast<int64_t>(L) * grip) >> 10;
    int64_t lat, f;
    // Grip pulls the sideways speed toward zero without crossing it, and the lean term shifts
    // where it settles; under one track unit it is zeroed.
    if (side < -4095) {
        lat = grip + side / 4096 - leanGrip;
        if (lat > 0)
            lat = 0;
    } else if (side <= 4095) {
        lat = 0;
    } else {
        lat = side / 4096 - grip - leanGrip;
        if (lat < 0)
            lat = 0;
    }
    // Drag takes twice the drag stat off the forward speed toward zero, with the same dead zone as
    // the sideways speed.
    if (fwd < -4095) {
        f = fwd / 4096 + 2 * drag;
        if (f > 0)
            f = 0;
    } else if (fwd <= 4095) {
        f = 0;
    } else {
        f = fwd / 4096 - 2 * drag;
        if (f < 0)
            f = 0;
    }

    // 18. Brake with both lean buttons, or accelerate.
    if (p->groundedFlag != 0 && braking) {
        if (f > 0) {
            const int absLat = p->lateralSpeed < 0 ? -p->lateralSpeed : p->lateralSpeed;
            const int absFwd = p->forwardSpeed < 0 ? -p->forwardSpeed : p->forwardSpeed;
            // The counter counts braking ticks while moving mostly forward above 0x1000, and
            // resets otherwise.
            p->brakeCounter = (absLat < absFwd && p->forwardSpeed > 0x1000) ? Clamp16(p->brakeCounter + 1) : 0;
            f = f - accel > 0 ? f - accel : 0;
        }
        if (f <= 0)
            p->brakeCounter = 0;
    } else if (IsAccelerating(input) && g_introCountdown <= 0) {
        p->brakeCounter = -1;
        // Acceleration is added whole whenever the speed is below E, so one tick may overshoot E
        // by less than accel.
        if (f < E)
            f += accel;
    } else {
        p->brakeCounter = 0;
    }

    // 19. Limits.
    if (lat < -E)
        lat = -E;
    if (lat > E)
        lat = E;
    p->lateralSpeed = static_cast<int32_t>(lat);
    // In water an overshoot above E is lost gradually, 0x1000 per tick, instead of being clamped.
    if (inWater && f > E)
        f -= 0x1000;
    // Reversing faster than E recovers by 0x4000 per tick; only ±0x44000 is a hard limit.
    if (f < -E)
        f += 0x4000;
    if (f < -0x44000)
        f = -0x44000;
    if (f > 0x44000)
        f = 0x44000;
    p->forwardSpeed = static_cast<int32_t>(f);

    // 20. World velocity and the horizontal move.
    const int64_t sh = SinA(yaw) >> 2, ch = CosA(yaw) >> 2;
    // Rotates the body-frame speeds back to world axes; the vertical move was already made in
    // RunVerticalMotion.
    p->velX = static_cast<int32_t>((f * sh + lat * ch) / 4096);
    p->posX += p->velX;
    p->velZ = static_cast<int32_t>((f * ch - lat * sh) / 4096);
    p->posZ += p->velZ;
}

