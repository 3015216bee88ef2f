// The race HUD.
#include "hud_full.h"

int g_minimapToggle = 1;
