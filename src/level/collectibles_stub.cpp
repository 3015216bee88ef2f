// Stands in for the balloon set and the pick-up shadows until they are built: no balloons,
// flat empty shadows.
#include "level/collectibles.h"

void InitCollectibles_SP() {
}

void InitItems_SP() {
}

void InitItems_MP() {
}

void ShuffleCollectiblePlacement() {
}

void CollectiblePickupCheck() {
}

void BuildGroundShadowQuad(int, int, int, int32_t quad[12], int) {
    for (int i = 0; i < 12; i++)
        quad[i] = 0;
}
