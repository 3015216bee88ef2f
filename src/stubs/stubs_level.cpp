// Stand-ins for other modules' globals and calls used by the level set-up; see stubs_level.h.
#include "stubs/stubs_level.h"

#include "core/collect_effect.h"
#include "stubs/stubs_chars.h"

int32_t g_gpSmoothedCam[10];
int32_t g_savedCamX, g_savedCamY, g_savedCamZ, g_savedCamYaw, g_savedCamPitch;

int32_t g_bouncePosition, g_bounceVelocity, g_bouncePosition2, g_bounceVelocity2;
int32_t g_effectPosItemBurst[4], g_raceTimerB[4], g_ringCollectPos[4], g_ringRespawnPos[4];
int g_effectSlotCursor, g_particleIdx, g_shotSlotCursor;

// Frees slots by zeroing only their life word: element 3 of each foot-shadow control record and
// the lifetime of each collect effect. Positions and the other fields keep their old values until
// the slot is reused.
void ClearRaceStateArrays() {
    for (int i = 0; i < FOOT_SHADOW_SLOTS; i++)
        g_footShadowCtrl[i][3] = 0;
    for (int i = 0; i < COLLECT_EFFECT_COUNT; i++)
        g_collectEffectBuf[i].lifetime = 0;
}

int g_configLapCount;
int g_trackAnimTickRate;
int32_t g_sharedStateBlock[SHARED_STATE_WORDS];
uint8_t g_balloonPolyTpage[BALLOON_POLY_COUNT];
