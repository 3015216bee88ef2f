// Race-wide state and screen globals shared by every subsystem (one thread, no locking).
#pragma once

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
