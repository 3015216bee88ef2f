// Time attacks against the ghost and replays of recorded races: what the main flow does
// before and after such a race. Until the menus exist the quick race and the headless runner
// call these too.
#pragma once

// 0 no record check, 1 a record against the player's own ghost not beaten, 2 beaten.
extern int g_timeAttackResult;

// A time attack on a track with racer 0's character: sub-mode normal or reverse (or balloon
// or tag), one human; with the ghost option on, racer 0's ghost for the track is loaded and,
// when there is one, races as racer 1.
void TimeAttackAssign(int track, int character, int subMode);
// The time-attack step of the race set-up: with the ghost option on and sub-mode normal or
// reverse, loads the ghost of racer 0's character and races two racers when it exists; racer
// 0's character becomes g_ghostCharId.
void TimeAttackLoadGhost();
// After a time attack: writes the end mark after the recording; when racer 0 ran three laps
// with the ghost option on (normal or reverse) and the run is a record, the recording becomes
// the ghost and its file is written at once. 0 no record; 1 a record, its ghost file written;
// 2 a record whose ghost file could not be written (logged; the ghost stays in memory).
int TimeAttackStoreRecord();

// 1 when path names one of the data set's title demos (so it plays as the title sequence
// plays it: computer racers at the title's pace); the working directory is the data directory.
int IsTitleDemoFile(const char* path);
// Loads a replay log or demo file and sets its race up to play back: as a title demo when
// titleDemo is set, else as the replay of a race. 1 when loaded.
int ReplaySetup(const char* path, int titleDemo);
// After a replay or demo: demo mode off, the difficulty option back, one human and one viewport.
void ReplayFinish();
// 1 once the playback has used the whole recording.
int ReplayPlaybackOver();
