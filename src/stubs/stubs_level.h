// Stand-ins for globals and calls of modules still being built (cameras, race effects,
// screens, the balloon model) that the level set-up resets. Dropped at merge in favour of
// the owners' definitions.
#pragma once

#include <cstdint>

// Flyover camera state per viewport.
#include "render/camera.h"
// Grand-prix smoothed camera and the camera saved across a pause.
extern int32_t g_gpSmoothedCam[10];
extern int32_t g_savedCamX, g_savedCamY, g_savedCamZ, g_savedCamYaw, g_savedCamPitch;

// Race effects: bobbing state of the water-running icon, pending bursts, slot cursors.
extern int32_t g_bouncePosition, g_bounceVelocity, g_bouncePosition2, g_bounceVelocity2;
extern int32_t g_effectPosItemBurst[4], g_raceTimerB[4], g_ringCollectPos[4], g_ringRespawnPos[4];
extern int g_effectSlotCursor, g_particleIdx, g_shotSlotCursor;
// Frees every foot-shadow slot, effect record, flying ring and shot slot.
void ClearRaceStateArrays();

// Lap count chosen in the options; track animation rate.
extern int g_configLapCount;
extern int g_trackAnimTickRate;

// Scratch block of the screens, the track animation state during a race.
#define SHARED_STATE_WORDS 151
extern int32_t g_sharedStateBlock[SHARED_STATE_WORDS];

// Texture page of each quadrilateral of the built-in balloon model.
#define BALLOON_POLY_COUNT 34
extern uint8_t g_balloonPolyTpage[BALLOON_POLY_COUNT];
