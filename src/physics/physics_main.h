// Human control physics: one tick of a racer's input word.
#pragma once

#include "core/char_stats.h"

#include <cstdint>

struct Player;

// Input word bits as the control physics reads them.
#define INPUT_STEER_DEC 0x4000      // heading decreases
#define INPUT_STEER_INC 0x8000      // heading increases
#define INPUT_ACCEL_A 0x0100        // accelerate; also raises the spin-dash charge
#define INPUT_ACCEL_B 0x1000        // accelerate
#define INPUT_LEAN_LEFT 0x0008      // lean; with INPUT_LEAN_RIGHT: brake
#define INPUT_LEAN_RIGHT 0x0080
#define INPUT_SPIN 0x2000           // spin dash (characters 0-2)
#define INPUT_ABILITY_MASK 0x0620   // jump and ability

// Race frame: heading, speeds and horizontal move of a human racer or the ghost.
// Nothing for a null racer.
void UpdateHumanPlayerPhysics(Player* p_player, uint16_t input);

// Take-off vertical speed of a jump of the given power; on a slope it may also set the
// racer's velocity (along the last move, or off the slope). The caller sets velY.
int CalcJumpVelocity(Player* player, int jumpPower);

// Position of the racer being processed at the start of its previous tick (scratch of
// UpdateHumanPlayerPhysics, read by the jump).
extern int32_t g_prevPrevPosX, g_prevPrevPosY, g_prevPrevPosZ;

