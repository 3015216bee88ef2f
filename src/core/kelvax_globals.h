// Race-wide state and screen globals shared by every subsystem (one thread, no locking).
#pragma once

#include <cstdint>

#include "core/kelvax_types.h"

// What kind of race runs, where and with whom.
extern int g_raceType;
extern int g_raceSubMode;
extern int g_trackId;
extern int g_numPlayers;
extern int g_numViewports;
extern int g_numHumans;
extern int g_demoMode;
extern int g_difficultyConfig;
extern int g_gpDifficultyLevel;
extern int g_weatherType;
extern int g_weatherConfig;
extern int g_timeOfDay;
// --weather and --time: the weather and time of day every local race takes (-1: chosen as
// usual). Demos and replays keep their own.
extern int g_forcedWeather;
extern int g_forcedTimeOfDay;
extern int g_raceResult;
extern int g_raceOrder[10];
extern int g_mirrorMode;
extern int g_isNetworkGame;
extern int g_netSessionActive;
extern int g_localPlayerIndex;
extern int g_netPlayerCount;
extern int g_isMultiRace;
extern int g_introCountdown;
extern int g_postRaceCameraMode;
extern int g_raceFinished;
extern int g_raceCheckpoint;
extern int g_p1CollectionCount;
extern int g_ghostDataExists;
extern int g_ghostCharId;
extern int g_raceSpeedMult;
// Set for a race of computer racers only: racer 0 is driven like the others (headless runs).
extern int g_computerDrivesRacer0;

// Character choices made on the front-end screens.
extern int g_charSelectIndex[4];
extern int g_charSelection[4];
extern int g_replayCharIds[5];
extern int g_superPexoSeed;
extern int g_nextScreenId;

// Screen globals set at start-up, read by the renderer and the viewport code.
extern int g_renderMode;
extern int g_screenWidth;
extern int g_screenHeight;
extern int g_screenHeightBase;
extern int g_bitsPerPixel;
extern int g_surfaceStride;
extern int g_doubleWidthFlag;
extern int g_diDeviceReady;
extern int g_d3dSurfaceMode;
extern int g_tpageGroupShift;
extern int g_prevNumViewports;

// Render limits set once by LoadGameState.
extern int g_clipFar;
extern int g_clipNear;
extern int g_maxPolyCount;
extern int g_qualityLevel;

// Front-end memory cleared at start-up.
extern unsigned char g_lsPackedCursor[20];
extern int g_rankCursorPersist;
extern int g_rankPagePersist;
extern int g_netSavedModeIdx;
extern int g_netSavedTrackIdx;
extern int g_netSavedCharId;
extern int g_netSavedButtonByte;

// Set once Shutdown has begun; a second call returns at once.
extern int g_shutdownStarted;

// Address given with --host, or NULL.
extern const char* g_cmdHostIP;

// Racers that have finished, in order (race timing; the network code counts remote finishers).
extern int g_finishOrderCounter;

// Screen fade (render/fade_overlay): 0 idle, 1 fading in, 2 fading out; level 0 visible ..
// -256 black; speed per frame. The network code starts a fade-out when its peers are lost.
#define FADE_NONE 0
#define FADE_IN 1
#define FADE_OUT 2
#define FADE_LEVEL_BLACK (-256)
extern int g_fadeState;
extern int g_fadeLevel;
extern int g_fadeSpeed;

// Pause and race exit (pause menu and race loop).
extern int g_isPaused;
extern int g_pauseLatch;
extern int g_exitRaceFlag;
// Ticks of the start sequence after the countdown (race start, HUD, replay voice).
extern int g_introTimer;
// Title logo angle: 2048 upright (mirror off), 0 flipped (mirror on).
extern int g_titleLogoAngle;
// Track id of each lobby track index (0..4).
extern const int g_trackIdTable[5];

// The race clock and the phase counters that simulation, renderers and sound read; the race
// timing advances them and the level set-up resets them.
// Ring and emerald animation frames (HUD and sprites).
extern int g_ringAnimFrame;
extern int g_emeraldAnimFrame1;
extern int g_itemEffectAnimPhase;
extern int g_animFrameCounter;
extern int g_collectAnimTimer;
extern int g_sfxPhaseCounter;
extern int g_trackEventActive;
// Ticks since level start; 150 sixty ticks before the start signal.
extern int g_totalFrames;
// Flips, in races and on every screen.
extern int g_totalFrames2;
// 12-bit angle of the post-race orbit camera.
extern int g_orbitAngle;
// Ticks before another bump sound may play.
extern int g_sfxCooldownTimer;

struct Player;

// The computer racers' tuning, set at race start, read by the driver and the racers' physics.
// Computer-racer speed: the difficulty's base factor and the factor in force (32..200).
extern uint16_t g_baseSpeedFactor;
extern uint16_t g_aiSpeedFactor;
// Driver speeds derived from the factor at race start.
extern int g_precompMaxSpeed;
extern int g_precompSpeed2;
extern int g_precompSpeed3;
extern int g_precompSpeed4;
// Per-track tuning of the rubber band (in course spline points).
extern int g_aiTurnThreshold;
extern int g_rubberBandThreshold;
extern int g_rubberBandDivisor;   // never 0
extern int g_rubberBandLowerBound;
// Ticks of steering lock after the start; lane avoidance bias and its counter.
extern int g_autoSteerFlag;
extern int g_avoidanceBias;
extern int g_avoidanceCounter;
// The five racer records, racer 0 first (pointing at its own store unless a test redirects it).
extern Player** g_playerPtrTable;
extern Player* g_playerPtrStorage[5];

// Scratch block of the screens (word 99: a screen's result), the track animation state
// during a race.
#define SHARED_STATE_WORDS 151
extern int32_t g_sharedStateBlock[SHARED_STATE_WORDS];

// Racers whose trails the track effects follow.
extern Player* g_trailSrcA;
extern Player* g_trailSrcB;
