// Globals the human control physics uses whose owners (settings, race start, race
// objects and effects) have not landed yet. Dropped at merge in favour of the owners'.
#pragma once

#include <cstdint>

struct Player;

// Settings: catch-up help for the human racers in multiplayer (0 or 1).
extern int g_catchUpToggle;
// Bounce pairs, the shot slot cursor and the trail racers come with the level set-up.
#include "stubs/stubs_level.h"
#include "level/track_init.h"
// Shots: four slots of (ticks left, target racer, effect entry); 0 ticks = free.
extern int64_t g_bounceStateArray[4][3];
