// Stand-ins used by the computer driver until their owners land; dropped at merge.
#include "stubs_ai.h"

int g_sharedStateBlock[SHARED_STATE_WORDS];

void VehiclePhysicsPreUpdate(Player*, uint16_t) {
}

void ResolvePlayerCollision(Player*, Player*) {
}
