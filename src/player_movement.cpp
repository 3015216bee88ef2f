// Movement step and water state.
#include "player_movement.h"

void UpdatePlayerPhysicsA(Player*) {
}

void UpdatePlayerPhysicsB(Player*) {
}

void UpdatePlayerMovement(Player*) {
}
