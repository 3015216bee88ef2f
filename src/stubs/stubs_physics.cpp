// Stand-ins for globals of modules that have not landed (see stubs_physics.h).
#include "stubs/stubs_physics.h"

int g_catchUpToggle = 1;
int64_t g_bounceStateArray[4][3];
