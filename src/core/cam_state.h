// The smoothed per-viewport camera record: the cameras write it, the race sound listens from it.
#pragma once

#include <cstdint>

// Smoothed camera of one viewport (40 bytes). The eye is kept as (-x*16, h*16, -z*16).
// The "Yaw" fields hold the elevation and the "Pitch" fields the heading.
struct CamStateEntry {
    int32_t posX, posY, posZ;
    int16_t smoothYaw;
    int16_t smoothPitch;
    int16_t targetYaw;
    int16_t targetPitch;
    int16_t fovDetail;     // camera lag: the larger, the slower the eye follows
    int16_t reserved;
    int32_t camDist;       // trailing distance, quarter units
    int32_t camHeight;     // extra eye height, units
    int32_t stateCounter;  // selected view 0-2
    int32_t initFlag;      // 1 while the change-view button is held
};

// One per viewport; written by the cameras (render), read by the race sound.
extern CamStateEntry g_camStateTable[4];
