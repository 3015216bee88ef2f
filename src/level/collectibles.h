// The balloon set of the balloon race and the ground shadows of the pick-ups.
#pragma once

#include <cstdint>

// Local races: the balloon positions and shadows, then which balloons are present; then
// their colours (shuffled in balloon races only).
void InitCollectibles_SP();
void InitItems_SP();
// Network races: the balloons of the lobby's placement words, the same on every peer.
void InitItems_MP();
// New placement words for a network lobby.
void ShuffleCollectiblePlacement();
// Balloon race, per tick: racers touching a present balloon collect it.
void CollectiblePickupCheck();
// A square of half size `halfSize` on the ground under (x, z), searched from height y (track
// units, height up), tilted to the ground's normal: four corners x, y, z into quad.
void BuildGroundShadowQuad(int x, int y, int z, int32_t quad[12], int halfSize);
