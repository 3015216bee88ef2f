// Track object animation.
#include "level/track_anim.h"

int g_trackAnimTickRate;
