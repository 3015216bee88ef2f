// Racers on moving platforms (FACTORY's lifts): a racer standing on a platform moves with it,
// and a platform top under a racer is ground like a terrain surface.
#pragma once

#include "core/player_struct.h"

// Marks a racer whose ground this tick is a platform top (overSurface); no terrain face, so
// no launch code and a flat normal.
#define OVER_PLATFORM 2

// Before the wall sweep: a grounded racer whose feet lie on a platform's previous top is moved
// with its previous position by that platform's last move. Called by UpdatePlayerMovement.
void RidePlatform(Player* p);
// After GroundCollision: the highest platform top under the racer that is higher than the
// terrain ground found and at most a ledge above its feet becomes its ground. Returns 1 when
// it did. Called by UpdatePlayerMovement.
int PlatformGround(Player* p);
