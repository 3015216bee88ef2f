// Stand-ins for other developers' modules used by the race rules; dropped at merge.
#include "stubs_rules.h"

alignas(8) static uint8_t s_aiImage[AI_IMAGE_BYTES];

uint8_t* GetAIDataBuffer() {
    return s_aiImage;
}

int32_t* g_trackBoundaryWaypoints = nullptr;
int g_trackBoundaryCount = 0;
int32_t* g_podiumCenter = nullptr;
int g_podiumCenterCount = 0;
int g_posDataCount4 = 0;

const uint8_t* g_animDataPtrs[10];

void BuildChaseCamera(Player*, CamStateEntry*) {
}

void UpdateRaceSFX() {
}

int SoundStop(int) {
    return 0;
}

void SaveReplayLog() {
}

int NetRaceResultFinal() {
    return 0;
}
