// Stands in for racer-to-racer collision until it is built: racers pass through each other.
#include "physics/physics_small.h"

void SweepPlayerCollision(Player*, Player*) {
}

void ResolvePlayerCollision(Player*, Player*) {
}
