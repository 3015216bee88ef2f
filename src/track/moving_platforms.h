// Moving platforms: the tops of track objects that move (FACTORY's lifts). The track world
// publishes them after each tick's update; the racers' ground step stands on them next tick.
#pragma once

#include <cstdint>

// One platform: a disc in x/z around a centre and the height of its top (track units, height
// up), with the move it made since the previous publish.
struct MovingPlatform {
    int32_t object;            // object index it belongs to
    int32_t centerX, centerZ;
    int64_t radiusSq;
    int32_t top;
    int32_t dx, dy, dz;        // last move (dy up)
};

#define MOVING_PLATFORM_MAX 4

// Written by PublishMovingPlatforms only; read by the physics ground step.
extern MovingPlatform g_movingPlatforms[MOVING_PLATFORM_MAX];
extern int g_movingPlatformCount;

// Forgets every platform (level set-up; tracks without lifts stay empty).
void ClearMovingPlatforms();
// Replaces the table with `count` platforms (object, centre, radius, top; the moves are
// ignored). Each move is taken from the entry the previous table had for the same object,
// zero for a new one. Called by the track world after it moved its objects.
void PublishMovingPlatforms(const MovingPlatform* list, int count);
