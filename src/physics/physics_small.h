// Racer-to-racer collision, the loop ride of a human racer and the vehicles' shot.
#pragma once

#include <cstdint>

struct Player;

// Race frame: swept collision of two racers over their last movement step (16 sub-steps);
// at the first contact pushes the velocities apart (A is the first of the pair: it makes
// the bump sound and, in tag as racer 0, catches B). A pair still closing after the exchange
// loses the rest of its closing speed, and a pair that went on into or through each other
// after meeting is put back where it met. Racers in a warp gate pass through.
void SweepPlayerCollision(Player* a, Player* b);
// The velocity exchange of a contact, from both racers' x and z at the moment of contact:
// both horizontal velocities lose an eighth, then B is pushed away from A and A back.
void CollisionResponse(Player* a, Player* b, int32_t bX, int32_t aX, int32_t bZ, int32_t aZ);
// Race frame, after the sweep of every pair: two riders of the same loop push apart in
// the loop's own coordinates.
void ResolvePlayerCollision(Player* a, Player* b);

// One tick of a human racer riding a loop: steering, push and drag in loop coordinates.
void ApplyDragAndSteering(Player* player, int input);

// The vehicle racers' lock-on and shot (CHAR_DORVO, CHAR_DORVO_ROBO); abilityBits are the
// racer's jump/ability input bits. Shots take missile slots 0-3 (effects 60-63).
void VehiclePhysicsPreUpdate(Player* player, uint16_t abilityBits);
