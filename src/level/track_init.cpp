// Level initialisation per track: the per-race reset, the level load and the racers' set-up.
#include "level/track_init.h"

#include <cstring>

#include "render/camera.h"
#include "render/fade_overlay.h"
#include "input/input_words.h"
#include "core/kelvax_globals.h"
#include "render/render_track_d3d.h"
#include "core/player_struct.h"
#include "render/gl/r_gl_backend.h"
#include "race/race_setup.h"
#include "race/race_timing.h"
#include "persist/save.h"
#include "sound/music_sdl.h"
#include "render/gl/texture.h"
#include "level/track_anim_init.h"
#include "track/track_load.h"
#include "level/track_per_level.h"
#include "core/util.h"
#include "level/weather.h"
#include "anim/animation.h"
#include "track/track_types.h"
#include "sound/sound.h"
#include "persist/ghost.h"
#include "net/network.h"
#include "render/render_scene.h"
#include "sound/replay_voice.h"
#include "render/sky_render.h"
#include "core/collect_effect.h"
#include "level/track_anim.h"
#include "render/render_char_sprites.h"
#include "race/race_update.h"

// Best lap of each character for this track and mode, from the progress block; other
// modes keep the values of the race before.
static void LoadBestLapRecords() {
    int t = g_trackId;
    if (t < TRACK_BALMIR_ISLAND || t > TRACK_GLIMAR_EMERALD)
        return;
    int base;
    if (g_raceSubMode == SUBMODE_NORMAL &&
        (g_raceType == RACE_GP || g_raceType == RACE_MULTIPLAYER || g_raceType == RACE_CHAMPIONSHIP))
        base = 147;
    else if (g_raceType == RACE_TIMEATTACK && g_raceSubMode == SUBMODE_NORMAL)
        base = 157;
    else if (g_raceType == RACE_TIMEATTACK && g_raceSubMode == SUBMODE_REVERSE)
        base = 167;
    else
        return;
    for (int k = 0; k < CHAR_COUNT; k++) {
        int word = base + t + 41 * k;
        if (word < SAVE_BLOCK_WORDS)
            g_checkpointB[k] = g_saveBlock[word];
    }
}

// The collected word of every stored ring position.
static void ClearCollectedRings() {
    if (!g_ringSpawnArray)
        return;
    int n = g_ringCount < g_ringStoredCount ? g_ringCount : g_ringStoredCount;
    if (n > RING_SPAWN_STORAGE_WORDS / 4)
        n = RING_SPAWN_STORAGE_WORDS / 4;
    for (int i = 0; i < n; i++)
        g_ringSpawnArray[i * 4 + 3] = 0;
}

static void LoadTrackOfLevel() {
    switch (g_trackId) {
    case TRACK_BALMIR_ISLAND:
        InitIsland();
        break;
    case TRACK_TORVEN_CITY:
        InitCity();
        break;
    case TRACK_VESPIN_RUIN:
        InitRuin();
        break;
    case TRACK_KORBEL_FACTORY:
        InitFactory();
        break;
    case TRACK_GLIMAR_EMERALD:
        InitEmerald();
        break;
    default:
        break;   // no track: the rest runs on whatever data is present
    }
}

static void BuildLevelCameras() {
    if (g_netSessionActive) {
        int i = g_localPlayerIndex & 0xFFFF;
        if (i >= 0 && i < 4)
            BuildChaseCamera(&g_playerBase[i], &g_camStateTable[i]);
        return;
    }
    int humans = g_numHumans > 4 ? 4 : g_numHumans;
    for (int h = 0; h < humans; h++)
        BuildChaseCamera(&g_playerBase[h], &g_camStateTable[h]);
}

void InitLevel() {
    StopCD();
    R_ClearNoColorKey(g_tpageCount);
    g_isMultiRace = g_raceType == RACE_MULTIPLAYER ? 1 : 0;
    ResetInputRecording();
    InitTrackCommon();
    InitTrackTextures();
    LoadTrackOfLevel();
    InitLevelAfterFiles();
}

// Records that sit this race out (a time attack races two) keep only their character: what
// a race before left in them (in the air, mid-lap) stays out of this race's state.
static void EmptyIdleRecords() {
    int racers = g_numPlayers < 0 ? 0 : g_numPlayers;
    for (int i = racers; i < PLAYER_RACE_SLOTS; i++) {
        Player* p = &g_playerBase[i];
        int16_t charId = p->charId, displayCharId = p->displayCharId;
        ResetPlayerRecord(p);
        p->charId = charId;
        p->displayCharId = displayCharId;
    }
}

void InitLevelAfterFiles() {
    ClearCollectedRings();
    ParseTerrainHeader();

    EmptyIdleRecords();
    InitPlayerSpawns();
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        InitPlayerSlot(&g_playerBase[i], g_playerBase[i].charId);
    if (g_ghostToggle == 1 && g_raceType == RACE_TIMEATTACK && g_raceSubMode <= SUBMODE_REVERSE &&
        g_ghostDataExists) {
        int ghostChar = (g_ghostCharId >= 0 && g_ghostCharId < CHAR_COUNT) ? g_ghostCharId : CHAR_PEXO;
        g_playerBase[1].charId = static_cast<int16_t>(ghostChar);
        g_playerBase[1].displayCharId = static_cast<int16_t>(ghostChar);
    }
    InitPlayersForLevel();
    g_introCountdown = g_demoMode != DEMO_NONE ? 80 : 210;
    BuildLevelCameras();
    InitTrackAnimObjects();
    InitOtherParticles();
    InitRaceState();
    LoadBestLapRecords();
    InitFarClipAndFog(g_clipNear + ((g_clipFar - g_clipNear) / 4) * g_qualityLevel);
    RemapCharacterTpages();
    memset(g_renderStateBlock, 0, sizeof(g_renderStateBlock));
}

void ResetAllRaceState() {
    g_isPaused = 0;
    g_pauseLatch = 0;
    g_fadeSpeed = 0;
    g_fadeState = 0;
    g_fadeLevel = 0;
    g_bouncePosition = g_bounceVelocity = 0;
    g_bouncePosition2 = g_bounceVelocity2 = 0;
    g_ringAnimFrame = 0;
    g_itemEffectAnimPhase = 0;
    g_emeraldAnimFrame1 = 0;
    g_postRaceCameraMode = 0;
    g_finishOrderCounter = 0;
    g_raceCheckpoint = 0;
    g_p1CollectionCount = 0;
    g_raceFinished = 0;
    g_orbitAngle = 0;
    memset(g_effectPosItemBurst, 0, sizeof(g_effectPosItemBurst));
    memset(g_raceTimerB, 0, sizeof(g_raceTimerB));
    memset(g_ringCollectPos, 0, sizeof(g_ringCollectPos));
    memset(g_ringRespawnPos, 0, sizeof(g_ringRespawnPos));
    g_introTimer = 0;
    g_introCountdown = 0;
    g_sfxCooldownTimer = 0;
    // The random stream back at its start rather than unset: a null cursor would only be
    // put back there by its next read.
    ResetRandomStream();
    g_ghostReadIndex = 0;
    g_ghostWriteIndex = 0;
    g_configLapCount = 0;
    // The point lists belong to the level: a track without one of them must not use the
    // previous track's (its podium above all).
    ClearTrackPointLists();
    for (int i = 0; i < 4; i++) {
        g_flyoverTimer[i] = 0;
        g_flyoverParam[i] = 0;
        g_flyoverMode[i] = 0;
        g_flyoverNearest[i] = 0;
        g_flyoverWpIdx[i] = 0;
        g_playerFinishFlag[i] = 0;
    }
    for (int i = 0; i <= 8; i++)
        g_raceOrder[i] = 0;
    g_trackAnimTickRate = 0;
    g_effectSlotCursor = 0;
    g_particleIdx = 0;
    g_shotSlotCursor = 0;
    memset(g_perPlayerInput, 0, sizeof(g_perPlayerInput));
    g_combinedInputState = 0;
    memset(g_gpSmoothedCam, 0, sizeof(g_gpSmoothedCam));
    g_savedCamX = g_savedCamY = g_savedCamZ = g_savedCamYaw = g_savedCamPitch = 0;
}

void InitTrackCommon() {
    ResetAllRaceState();
    g_emeraldSineOffX = 123;
    g_emeraldSineOffY = 700;
    g_emeraldSineOffZ = 2011;
    g_trailSrcA = &g_playerBase[0];
    g_trailSrcB = &g_playerBase[1];
    g_raceResult = RACE_RESULT_NONE;
    g_exitRaceFlag = 0;
    memset(g_sharedStateBlock, 0, 128 * sizeof(g_sharedStateBlock[0]));
    memset(g_trackEventTimer, 0, sizeof(g_trackEventTimer));
    g_playerBase[0].sfxTrigger = -1;
    ClearRaceStateArrays();
    g_ringCount = 0;
    g_totalObjects = 0;
}

void InitTrackTextures() {
    g_parallaxExtraX = 128;
    g_parallaxWidth = 1664;
    g_parallaxWidthDouble = 3328;
}
