// Records, ghost files, replay logs and demo files.
#pragma once

// Start-up: the title demos start again from the first.
void ResetDemoCycle();
// Start-up: the default record times (uses g_raceSpeedMult).
void InitDefaultTimeTables();
// Start-up: the best times of the ghost files.
void LoadAllGhostTimes();
