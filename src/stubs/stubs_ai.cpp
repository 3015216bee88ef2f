// Stand-ins used by the computer driver until their owners land; dropped at merge.
#include "stubs/stubs_ai.h"

void ResolvePlayerCollision(Player*, Player*) {
}
