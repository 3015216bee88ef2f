// Stand-ins for level globals that level initialisation owns; dropped at merge in favour of
// the owner's definitions.
#pragma once

// Playfield grid and water-test bounds of the current track (scale, x min, z max, x max, z min).
extern float g_worldBoundsA, g_worldBoundsB, g_worldBoundsC, g_worldBoundsD, g_worldBoundsE;
