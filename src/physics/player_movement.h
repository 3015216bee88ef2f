// Movement step and water state.
#pragma once

struct Player;

// Race frame, at the start of each tick for every simulated racer: the water state.
void UpdatePlayerPhysicsA(Player* player);
void UpdatePlayerPhysicsB(Player* player);
// Race frame: settles a racer in the world after its control physics.
void UpdatePlayerMovement(Player* player);
// The angle halfway from current towards target, the shorter way round (12-bit angles).
int ConvergeAngle12(int current, int target);
