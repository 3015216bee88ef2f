// Stand-ins for calls and globals of modules being built alongside the computer driver
// (vehicle shot, racer collision response, track animation block). Dropped at merge.
#pragma once

#include <cstdint>

struct Player;

// Vehicle racers' lock-on and shot (human control physics).
void VehiclePhysicsPreUpdate(Player* player, uint16_t abilityBits);
// Collision response of two racers after the sweep.
void ResolvePlayerCollision(Player* a, Player* b);

// The screens' scratch block that holds the track animation words during a race.
#define SHARED_STATE_WORDS 151
extern int g_sharedStateBlock[SHARED_STATE_WORDS];
