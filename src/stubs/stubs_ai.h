// Stand-ins for calls and globals of modules being built alongside the computer driver
// (vehicle shot, racer collision response, track animation block). Dropped at merge.
#pragma once

#include <cstdint>

struct Player;

#include "physics/physics_small.h"
// Collision response of two racers after the sweep.
void ResolvePlayerCollision(Player* a, Player* b);

#include "stubs/stubs_level.h"
