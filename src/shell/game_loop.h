// The race frame loop: race set-up and start, one frame per tick, the frame cap.
#pragma once

#include <cstdint>

#include "platform/frame_clock.h"

// How RunRace was left; the main flow picks the next screen from it.
enum RaceExit {
    RACE_EXIT_FINISHED = 0,          // the race and its fade-out are over: post-race dispatch
    RACE_EXIT_NETWORK_DROPPED = 1,   // the peers are gone: back to the network screen
    RACE_EXIT_QUIT = 2,              // quit chosen in the pause menu
    RACE_EXIT_TITLE_DEMO = 3,        // a title demo was left or ran out: back to the logos
    RACE_EXIT_REPLAY = 4             // a replay was left: the replay's results
};

// RunRace entry points: a new or restarted race, or a race that follows another on the
// same loaded level (the rival race).
enum RaceEntry {
    RACE_ENTRY_SETUP = 0,
    RACE_ENTRY_START = 1
};

// RunRaceFrame result while the race goes on.
#define RACE_FRAME_CONTINUE (-1)

// Steps of one tick reported to g_raceTickTrace, in frame order.
enum RaceTickStep {
    RACE_STEP_INPUT = 1,
    RACE_STEP_REPLAY_VOICE,
    RACE_STEP_COMPLETION,
    RACE_STEP_WEATHER,
    RACE_STEP_TA_PARTICLES,
    RACE_STEP_WATER_STATE,
    RACE_STEP_LAP_SECTOR,
    RACE_STEP_ITEM_RESPONSE,
    RACE_STEP_POSITIONS,
    RACE_STEP_HUMAN_PHYSICS,
    RACE_STEP_COLLISION_SWEEP,
    RACE_STEP_RIVAL,
    RACE_STEP_FIVE_RACERS,
    RACE_STEP_MOVEMENT,
    RACE_STEP_CAMERA_CONFIG,
    RACE_STEP_ANIMATION,
    RACE_STEP_NET_INTERP,
    RACE_STEP_PARTICLES,
    RACE_STEP_FOOT_SHADOWS,
    RACE_STEP_TRACK_OBJECTS,
    RACE_STEP_TRACK_WORLD,
    RACE_STEP_RACE_OBJECTS,
    RACE_STEP_CAMERAS,
    RACE_STEP_WEATHER_COUNTERS,
    RACE_STEP_FRAME_TIMERS,
    RACE_STEP_DRAW,
    RACE_STEP_LAP_COUNTER,
    RACE_STEP_FLIP,
    RACE_STEP_FRAME_CAP
};

extern int g_optSfxVolumeSave; // effects volume kept while a demo plays at reduced volume

// Test-only trace of the tick's steps: step id and racer index (-1 for race-wide steps,
// 10 * a + b for the collision sweep of racers a and b); NULL in the game.
extern void (*g_raceTickTrace)(int step, int racer);

// Race set-up: layout, time of day and weather (or the lobby's settings), level, weather,
// display state, recording capacity, music, network state, racers, network barrier.
void RaceSetup();
// The part of RaceSetup after InitLevel: pause menu, weather, display state, recording, music,
// network state, racers and the network barrier.
void RaceSetupAfterLevel();
// Race start: mirror mode, weather, clock, demo volume.
void RaceStart();
// 1 while the loop must run: racing, a fade running, or the network end exchange.
int RaceLoopCondition();
// Ends the race loop after this many ticks (0: no limit); a tester's cut-off for quick races.
extern long g_raceTickLimit;
// Test-only: draw and present only every Nth race tick (1, the game: every tick).
extern int g_raceDrawInterval;
// One pass of the loop (steps 1..27); RACE_FRAME_CONTINUE or a RaceExit. A restart chosen
// in the pause menu returns RACE_FRAME_RESTART.
int RunRaceFrame();
#define RACE_FRAME_RESTART (-2)
// Race frame input step, before the racers' words: the start key opens the pause menu
// outside the countdown, fades, demos and the post-race camera; while paused the menu's
// choice resumes, restarts (fade out, RACE_RESULT_RESTART) or quits.
void UpdatePauseInput();
// One simulation tick (steps 12..24) with the given racer input words (4 words, or NULL
// to keep g_perPlayerInput); drawFrame 0 runs it without a window.
void RunRaceTick(const uint16_t* inputWords, int drawFrame);
// Called by the frame loop with the four input words just before each race tick (a quick
// race records or replaces racer 0's word here); null: none.
extern void (*g_raceInputHook)(uint16_t* words);
// 1: the frame loop draws each frame (the game); 0: it runs without drawing (the headless
// runner's network races).
extern int g_raceFrameDraws;
// Waits until at least 33 ms have passed since g_currentTime, pumping events.
void WaitForFrameCap();
// Runs a whole race from the given entry until it is left; restarts run the set-up again.
int RunRace(int entry);
