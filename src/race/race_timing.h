// Laps, positions, timing and race completion.
#pragma once

#include <cstdint>

struct Player;

// A race is always three laps.
#define RACE_LAP_COUNT 3
// Lap time word: the time in 60ths of a second in the low 24 bits, flags above.
#define LAP_TIME_MASK 0xFFFFFF
#define LAP_FLAG_BEST 0x01000000u
// Race time after which a race is stopped, in seconds (59 minutes).
#define RACE_TIME_LIMIT_SECONDS 7080
// Post-race orbit camera run, in seconds.
#define POST_RACE_CAMERA_SECONDS 8

// Why a race ended (g_raceFinished).
enum RaceFinishCode {
    RACE_FINISH_NONE = 0,
    RACE_FINISH_HUMAN = 1,
    RACE_FINISH_LIMIT = 2,
    RACE_FINISH_DEMO_LEFT = 3,
    RACE_FINISH_CAMERA_DONE = 4
};

// g_totalFrames2 when the countdown reached 3 (the network start hold).
extern int g_countdownHoldStart;
// g_finishOrderCounter (racers that have finished) is declared in core/kelvax_globals.h.
// Best lap time per character for the current track and mode; lowest lap seen.
extern int g_checkpointB[10];
extern int g_bestOverallLap;

// Masked time of a lap word, and the race time of a racer (sum of its three laps).
int LapTimeValue(int32_t lapWord);
int RaceTime(const Player* player);

// Race frame, once per unpaused tick: sets g_raceFinished when the race ends.
void CheckRaceCompletion();
// Race frame: race positions of the n racers (not in time attack or tag).
void ComputeRacePositions(int n);
// Race frame, per simulated racer in sub-modes normal and reverse: finish-line crossings.
void UpdatePlayerLapSector(Player* player);
// Race frame, once per unpaused tick after drawing: lap and race timers.
void UpdateLapCounter(int isGameActive);
