// Globals the human control physics uses whose owners (settings, race start, race
// objects and effects) have not landed yet. Dropped at merge in favour of the owners'.
#pragma once

#include <cstdint>

struct Player;

// Settings: catch-up help for the human racers in multiplayer (0 or 1).
extern int g_catchUpToggle;
// Shared bobbing state of the water-running icon; the second pair is racer 1's in a
// two-racer race.
extern int g_bounceVelocity, g_bouncePosition;
extern int g_bounceVelocity2, g_bouncePosition2;
// Racer whose effects use the second bounce pair (record 1, set at race start).
extern Player* g_trailSrcB;
// Shots: four slots of (ticks left, target racer, effect entry); 0 ticks = free.
extern int64_t g_bounceStateArray[4][3];
// Next shot slot 0..3.
extern int g_shotSlotCursor;
