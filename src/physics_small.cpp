// Racer-to-racer collision.
#include "physics_small.h"

void SweepPlayerCollision(Player*, Player*) {
}
