// The race world a test starts from: the state a race reads and writes, put back as a
// freshly started process has it.
#pragma once

// Puts back, as the process has them after start-up:
// - the next race's choices: a one-human, five-racer grand prix on ISLAND at normal
//   difficulty, clear weather, no demo, no mirror, no ghost, no network session;
// - the per-race globals, through the engine's ResetAllRaceState (which also unsets the
//   level's point lists and puts the random stream back at its start), and what that leaves
//   different from a process start: no flyover waypoint, no result, no best laps, an empty
//   screen scratch block, the random tables as start-up fills them;
// - the ten racer records, all zero, and no animation stream for any of them;
// - the effect records (collect effects, bounce states, foot shadows);
// - the input: default key maps and controller words, no key held, every input word 0, no
//   controller assigned to a racer.
// The loaded track (geometry, terrain, route), the pages and the screen are left alone, and
// so is g_diDeviceReady: tests that press keys set it.
void FreshRaceWorld();

// A grand prix on the track as the quick race starts it: the random tables and stream from
// their start, the level loaded and the racers on the grid, ready for the first tick.
void StartQuickGrandPrix(int track);
