// Records, ghost files, replay logs and demo files.
#include "persist/ghost.h"

uint16_t g_taGhostBuffer[GHOST_MAX_WORDS];
int g_ghostTotalFrames = 0;
