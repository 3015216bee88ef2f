// Storage for the race-wide state and the screen globals.
#include "core/kelvax_globals.h"
#include "core/player_struct.h"

// Defaults before any screen or option chooses: a grand prix on track 1 with five racers, one
// human, one viewport and no demo.
int g_raceType = RACE_GP;
int g_raceSubMode = SUBMODE_NORMAL;
int g_trackId = TRACK_BALMIR_ISLAND;
int g_numPlayers = 5;
int g_numViewports = 1;
int g_numHumans = 1;
int g_demoMode = DEMO_NONE;
int g_difficultyConfig = DIFF_NORMAL;
int g_gpDifficultyLevel = DIFF_NORMAL;
int g_weatherType = WEATHER_CLEAR;
int g_weatherConfig = WC_RANDOM;
int g_timeOfDay = 0;
// -1 in both leaves weather and time of day to the usual choice.
int g_forcedWeather = -1;
int g_forcedTimeOfDay = -1;
int g_raceResult = RACE_RESULT_NONE;
int g_raceOrder[10];
int g_mirrorMode = 0;
int g_isNetworkGame = 0;
int g_netSessionActive = 0;
int g_localPlayerIndex = 0;
int g_netPlayerCount = 0;
int g_isMultiRace = 0;
int g_introCountdown = 0;
int g_postRaceCameraMode = 0;
int g_raceFinished = 0;
int g_raceCheckpoint = 0;
int g_p1CollectionCount = 0;
int g_ghostDataExists = 0;
int g_ghostCharId = 0;
int g_raceSpeedMult = 30;
int g_computerDrivesRacer0 = 0;

// Each of the four selection slots starts on a different character, ids 0 to 3.
int g_charSelectIndex[4] = {0, 1, 2, 3};
int g_charSelection[4] = {0, 1, 2, 3};
int g_replayCharIds[5] = {0, 1, 2, 3, 4};
int g_superPexoSeed = 0;
int g_nextScreenId = 3;

int g_renderMode = RENDER_SOFT;
int g_screenWidth = 640;
int g_screenHeight = 480;
int g_screenHeightBase = 480;
int g_bitsPerPixel = 16;
int g_surfaceStride = 640;
int g_doubleWidthFlag = 0;
int g_diDeviceReady = 0;
int g_d3dSurfaceMode = 0;
int g_tpageGroupShift = 0;
int g_prevNumViewports = 1;

// These stay in force until LoadGameState sets the render limits.
int g_clipFar = 1023;
int g_clipNear = 255;
int g_maxPolyCount = 10240;
int g_qualityLevel = 4;

unsigned char g_lsPackedCursor[20];
int g_rankCursorPersist = 0;
int g_rankPagePersist = 0;
int g_netSavedModeIdx = 0;
int g_netSavedTrackIdx = 0;
int g_netSavedCharId = 0;
int g_netSavedButtonByte = 0;

int g_shutdownStarted = 0;

const char* g_cmdHostIP = nullptr;

int g_isPaused = 0;
int g_pauseLatch = 0;
int g_exitRaceFlag = 0;
int g_introTimer = 0;
// 2048 is the upright logo, matching g_mirrorMode starting off.
int g_titleLogoAngle = 2048;
// Lobby index i maps to track id i + 1, in the enum's order.
const int g_trackIdTable[5] = {TRACK_BALMIR_ISLAND, TRACK_TORVEN_CITY, TRACK_VESPIN_RUIN,
                               TRACK_KORBEL_FACTORY, TRACK_GLIMAR_EMERALD};

int g_ringAnimFrame = 0;
int g_emeraldAnimFrame1 = 0;
int g_itemEffectAnimPhase = 0;
int g_animFrameCounter = 0;
int g_collectAnimTimer = 0;
int g_sfxPhaseCounter = 0;
int g_trackEventActive = 0;
int g_totalFrames = 0;
int g_totalFrames2 = 0;
int g_orbitAngle = 0;
int g_sfxCooldownTimer = 0;

// Both speed factors start equal, inside the 32..200 range.
uint16_t g_baseSpeedFactor = 72;
uint16_t g_aiSpeedFactor = 72;
int g_precompMaxSpeed = 0;
int g_precompSpeed2 = 0;
int g_precompSpeed3 = 0;
int g_precompSpeed4 = 0;
int g_aiTurnThreshold = 78;
int g_rubberBandThreshold = 10;
// Non-zero, as the header requires of this divisor.
int g_rubberBandDivisor = 80;
int g_rubberBandLowerBound = -3;
int g_autoSteerFlag = 0;
int g_avoidanceBias = 48;
int g_avoidanceCounter = 12;

// The assert ties the five-entry pointer storage to the racer slot count, and the table points at
// that storage by default.
static_assert(PLAYER_RACE_SLOTS == 5, "the pointer table holds the five racers");
Player* g_playerPtrStorage[5];
Player** g_playerPtrTable = g_playerPtrStorage;

// Zero-initialised as static storage; word 99 carries a screen's result.
int32_t g_sharedStateBlock[SHARED_STATE_WORDS];

// Null until a racer's trail is chosen for the track effects.
Player* g_trailSrcA = nullptr;
Player* g_trailSrcB = nullptr;
