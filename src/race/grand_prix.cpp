// The podium scene, the rival introduction and the emeralds of a grand-prix race.
#include "race/grand_prix.h"

#include <cstring>

#include "core/collect_effect.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "persist/progress.h"
#include "race/race_setup.h"
#include "race/race_timing.h"
#include "race/race_update.h"
#include "render/camera.h"
#include "render/fade_overlay.h"
#include "sound/music_sdl.h"
#include "track/track_load.h"

// State 2 means held, as read by CollectRaceEmeralds and CommitEmeralds.
int32_t g_charUnlockSource[7];

int RivalOfTrack(int trackId) {
    switch (trackId) {
    case TRACK_TORVEN_CITY: return CHAR_WENDO_DOLL;
    case TRACK_VESPIN_RUIN: return CHAR_DORVO_ROBO;
    case TRACK_KORBEL_FACTORY: return CHAR_METAL_BRAKKA;
    default: return CHAR_METAL_PEXO;
    }
}

void TrackEmeralds(int trackId, int* first, int* second) {
    // Rows are track ids 0 to 5, with -1 meaning none; track 2 gives first 2, second 1.
    static const int kPerTrack[6][2] = {{-1, -1}, {0, -1}, {2, 1}, {3, 4}, {5, 6}, {-1, -1}};
    // Ids outside 0 to 5 read row 0 and get no emeralds.
    int t = trackId >= 0 && trackId <= 5 ? trackId : 0;
    *first = kPerTrack[t][0];
    *second = kPerTrack[t][1];
}

// Point i of the gathering list, or 0 when this data set's track has fewer points.
static int PodiumPoint(int i, int32_t out[3]) {
    // Points are three int32 each, so point 2 is elements 6 to 8.
    if (!g_podiumCenter || i < 0 || i >= g_podiumCount)
        return 0;
    memcpy(out, g_podiumCenter + 3 * i, 3 * sizeof(int32_t));
    return 1;
}

static void PlaceOnPoint(Player* p, int point, int yaw) {
    int32_t pt[3];
    // A track without that point leaves the racer where it stands.
    if (PodiumPoint(point, pt)) {
        // Scaling by 4096 matches the shift by 12 used below: point (10, 20, 30) becomes (40960,
        // -81920, 122880).
        p->posX = pt[0] * 4096;
        p->posY = -(pt[1] * 4096);
        p->posZ = pt[2] * 4096;
    }
    // Angles are set even when the point is missing.
    p->anglePitch = 0;
    p->angleRoll = 0;
    p->angleYaw = yaw & ANGLE_MASK;
}

static void ClearSceneEffects() {
    memset(g_ringCollectPos, 0, sizeof(g_ringCollectPos));
    memset(g_raceTimerB, 0, sizeof(g_raceTimerB));
    memset(g_ringRespawnPos, 0, sizeof(g_ringRespawnPos));
    memset(g_effectPosItemBurst, 0, sizeof(g_effectPosItemBurst));
    g_effectSlotCursor = 0;
    g_particleIdx = 0;
    g_shotSlotCursor = 0;
    ClearRaceStateArrays();
}

static void FadeInScene() {
    g_fadeLevel = FADE_LEVEL_BLACK;
    g_fadeState = FADE_IN;
    g_fadeSpeed = 16;
}

void AdvanceGrandPrixTrack() {
    g_finishOrderCounter = 0;
    if (g_raceType != RACE_SPECIAL) {
        UpdateCDPlayback(4);
        DebugLog("advance gp track\n");
        g_cdPlaybackState = 3;
    }
    Player* racers = g_playerBase;
    if (g_raceType == RACE_CHAMPIONSHIP) {
        g_raceOrder[0] = 1;
        int rival = racers[1].charId;
        // A lower place number is better; places become 1 or 5, sending the winner to point 0 and
        // the loser to point 4, and the rival's word to 2 on a win, 1 on a loss.
        int won = racers[0].racePosition < racers[1].racePosition;
        racers[0].racePosition = static_cast<int16_t>(won ? 1 : 5);
        racers[1].racePosition = static_cast<int16_t>(won ? 5 : 1);
        if (rival >= 0 && rival < CHAR_COUNT)
            g_saveBlock[SAVE_WORD_CHAR_STATE(rival)] = won ? 2 : 1;
    }
    FadeInScene();
    g_orbitAngle = 0;
    g_raceFinished = 0;
    g_postRaceCameraMode = 1;
    ClearSceneEffects();

    // Racers are placed before InitPlayerSlot, which copies the position into the previous
    // position and the ground height.
    static const int kYaw[PLAYER_RACE_SLOTS] = {1024, 512, 1536, 1536, 1280};
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        PlaceOnPoint(&racers[i], racers[i].racePosition - 1, kYaw[i]);
    int n = g_numPlayers < 0 ? 0 : (g_numPlayers > PLAYER_RACE_SLOTS ? PLAYER_RACE_SLOTS : g_numPlayers);
    for (int i = 0; i < n; i++) {
        // InitPlayerSlot zeroes lapsCompleted, so it is kept across the call.
        int16_t laps = racers[i].lapsCompleted;
        InitPlayerSlot(&racers[i], racers[i].charId);
        racers[i].lapsCompleted = laps;
    }

    // The orbit starts a quarter turn round: the eye 100 units beside and 192 above each racer.
    int s = g_sinTable[(g_orbitAngle - 1024) & ANGLE_MASK];
    int c = g_cosTable[(g_orbitAngle - 1024) & ANGLE_MASK];
    // With g_orbitAngle just reset to 0, the radius is 400.
    int r = g_orbitAngle / 2 + 400;
    if (g_netSessionActive) {
        // Online only the local view is aimed, and only when the low 16 bits of its index are 0 to
        // 3.
        int l = g_localPlayerIndex & 0xFFFF;
        if (l < 4) {
            Player* p = &racers[l];
            CamPoint t = {((-p->posX) >> 12) - ((s * r) >> 16), 192 + ((-p->posY) >> 12),
                          ((c * r) >> 16) + ((-p->posZ) >> 12)};
            ComputeLookAtAngles(p, t, &g_camStateTable[l]);
        }
    } else {
        int views = g_numHumans < 0 ? 0 : (g_numHumans > 4 ? 4 : g_numHumans);
        for (int v = 0; v < views; v++) {
            Player* p = &racers[v];
            CamPoint t = {-(p->posX >> 12) - ((s * r) >> 16), 192 - (p->posY >> 12),
                          ((c * r) >> 16) - (p->posZ >> 12)};
            ComputeLookAtAngles(p, t, &g_camStateTable[v]);
        }
    }
}

void SetupSpecialRace() {
    g_raceType = RACE_SPECIAL;
    g_finishOrderCounter = 0;
    int rival = RivalOfTrack(g_trackId);
    g_replayCharIds[1] = rival;
    g_playerBase[1].charId = static_cast<int16_t>(rival);

    g_orbitAngle = 0;
    FadeInScene();
    g_raceFinished = 0;
    // A speed multiplier of 4 gives mode 0, and 5 gives 4.
    g_postRaceCameraMode = 4 * g_raceSpeedMult - 16;
    ClearSceneEffects();

    int yaw = TrackStartHeading();
    PlaceOnPoint(&g_playerBase[0], 6, yaw);
    PlaceOnPoint(&g_playerBase[1], 8, yaw);
    PlaceOnPoint(&g_playerBase[2], 7, yaw);
    // Initialising after placement makes the previous position and ground height match the point.
    for (int i = 0; i < 3; i++)
        InitPlayerSlot(&g_playerBase[i], g_playerBase[i].charId);

    // Racer 2's position is the fallback when the track has no point 7.
    int32_t pt[3] = {-(g_playerBase[2].posX >> 12), -(g_playerBase[2].posY >> 12), g_playerBase[2].posZ >> 12};
    PodiumPoint(7, pt);
    int a = (2048 - g_playerBase[2].angleYaw) & ANGLE_MASK;
    CamPoint t = {-pt[0] - g_sinTable[a] * 600 / 65536, pt[1] + 144, g_cosTable[a] * 600 / 65536 - pt[2]};
    ComputeLookAtAngles(&g_playerBase[2], t, &g_camStateTable[0]);
    const CamStateEntry* cam = &g_camStateTable[0];
    g_gpSmoothedCam[0] = cam->posX;
    g_gpSmoothedCam[1] = cam->posY;
    g_gpSmoothedCam[2] = cam->posZ;
    // Yaw fills the high 16 bits and pitch the low: yaw 0x0400 with pitch 0x0010 packs to
    // 0x04000010, and the uint16 casts keep a negative pitch out of the high half.
    g_gpSmoothedCam[3] = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(cam->smoothYaw)) << 16) |
                                              static_cast<uint16_t>(cam->smoothPitch));
    g_savedCamX = cam->posX;
    g_savedCamY = cam->posY;
    g_savedCamZ = cam->posZ;
    g_savedCamPitch = cam->smoothPitch;
    g_savedCamYaw = cam->smoothYaw;

    g_raceOrder[0] = 1;
    g_cdPlaybackState = 1;

    // Objects that would stand in the rival's way; a data set with fewer objects has none.
    static const int kDisabled[6][2] = {{-1, -1}, {498, -1}, {896, 897}, {807, 808}, {781, 777}, {-1, -1}};
    // Ids outside 0 to 5 use row 0, which disables nothing; an index past the object count or the
    // bound is skipped, and so is every index when the array is null.
    int tr = g_trackId >= 0 && g_trackId <= 5 ? g_trackId : 0;
    for (int k = 0; k < 2; k++) {
        int idx = kDisabled[tr][k];
        if (idx >= 0 && idx < g_objectCount && idx < MAX_TRACK_OBJECTS && g_objectStructArray)
            g_objectStructArray[idx].flags = -1;
    }
}

void RaceEmeralds(int* first, int* second) {
    TrackEmeralds(g_trackId, first, second);
    // Bit 0 of g_raceCheckpoint keeps the first emerald and bit 1 the second: value 2 on track 3
    // gives -1 and 4.
    if (!(g_raceCheckpoint & 1))
        *first = -1;
    if (!(g_raceCheckpoint & 2))
        *second = -1;
}

int CollectRaceEmeralds() {
    int e1, e2;
    RaceEmeralds(&e1, &e2);
    // The copy is refilled from the progress block on each call, so repeated calls never stack,
    // and nothing is written back here.
    for (int i = 0; i < 7; i++)
        g_charUnlockSource[i] = g_saveBlock[SAVE_WORD_EMERALD(i)];
    if (g_playerBase[0].racePosition == 1) {
        if (e1 >= 0)
            g_charUnlockSource[e1] = 2;
        if (e2 >= 0)
            g_charUnlockSource[e2] = 2;
    }
    // Emeralds held from earlier races count toward the seven.
    for (int i = 0; i < 7; i++)
        if (g_charUnlockSource[i] != 2)
            return 0;
    return 1;
}

void CommitEmeralds() {
    int all = 1;
    for (int i = 0; i < 7; i++) {
        // Run CollectRaceEmeralds first, or this saves a stale copy.
        g_saveBlock[SAVE_WORD_EMERALD(i)] = g_charUnlockSource[i];
        all &= g_charUnlockSource[i] == 2;
    }
    // Granted only while the character word is 0, so an existing state is never overwritten.
    if (all && g_saveBlock[SAVE_WORD_CHAR_STATE(CHAR_SUPER_PEXO)] == 0) {
        g_saveBlock[SAVE_WORD_CHAR_STATE(CHAR_SUPER_PEXO)] = 2;
        g_superPexoSeed = 40;
    }
}
