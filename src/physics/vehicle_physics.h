// Motion model of the computer racers: heading, body-frame speeds, jumps, launch surfaces,
// rubber band on top speed, tag-mode chase rules and loops.
#pragma once

#include <cstdint>

struct Player;

// Chase distance per pair of characters (human character x 16 + this racer's character),
// in 128ths of the course spline.
extern const uint8_t g_charDistTable[10 * 16];
// Tag mode: distance (spline points) beyond which a computer racer stops and waits.
extern int g_raceDistThreshold;

// One tick of a computer racer between TrackSurfaceAI and the movement step.
void PlayerPhysicsMain(Player* player);
// One tick of a computer racer on a loop, in loop coordinates.
void AISteeringAndDrag(Player* player);
// 1 when a launch surface took over the racer's vertical motion this tick.
int TrackHeightCheck(Player* player);
