// Racer-to-racer collision, the loop ride of a human racer and the vehicles' shot.
#pragma once

#include <cstdint>

struct Player;

// Race frame: swept collision of two racers.
void SweepPlayerCollision(Player* a, Player* b);
// Race frame, after the sweep of every pair: the response of two racers that touch.
void ResolvePlayerCollision(Player* a, Player* b);

// One tick of a human racer riding a loop: steering, push and drag in loop coordinates.
void ApplyDragAndSteering(Player* player, int input);

// The vehicle racers' lock-on and shot (CHAR_DORVO, CHAR_DORVO_ROBO); abilityBits are the
// racer's jump/ability input bits. Shots take missile slots 0-3 (effects 60-63).
void VehiclePhysicsPreUpdate(Player* player, uint16_t abilityBits);
