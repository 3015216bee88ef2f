// Stand-ins for globals of modules that have not landed (see stubs_physics.h).
#include "stubs_physics.h"

int g_catchUpToggle = 1;
int g_bounceVelocity, g_bouncePosition;
int g_bounceVelocity2, g_bouncePosition2;
Player* g_trailSrcB;
int64_t g_bounceStateArray[4][3];
int g_shotSlotCursor;
