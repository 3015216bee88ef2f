// Records, ghost files, replay logs and demo files.
#pragma once

// Start-up: the title demos start again from the first.
void ResetDemoCycle();
// Start-up: the best times of the ghost files.
void LoadAllGhostTimes();
// Race end: the replay log of the race just run.
void SaveReplayLog();

#include <cstdint>

#define GHOST_MAX_WORDS 5632

// The ghost to race against: one input word per tick, g_ghostTotalFrames of them.
extern uint16_t g_taGhostBuffer[GHOST_MAX_WORDS];
extern int g_ghostTotalFrames;
