// Records, ghost files, replay logs and demo files.
#pragma once

// Start-up: the title demos start again from the first.
void ResetDemoCycle();
// Start-up: the best times of the ghost files.
void LoadAllGhostTimes();
// Race end: the replay log of the race just run.
int SaveReplayLog();

#include <cstddef>
#include <cstdint>

// A ghost holds as many ticks as recording channel 0 of a one-player race, so a record run on
// a long track keeps its whole race (5632 words, three minutes, would cut it short).
#define GHOST_MAX_WORDS 32768
#define GHOST_HEADER_BYTES 12
#define GHOST_RECORD_SLOTS 100        // sub-mode (2) x track (5) x character (10)
#define GHOST_BASE_DIR "./GHOST"

#define RECORD_BUFFER_WORDS 32768
// A recording ends with a word with every bit set (no recorded word has the start bit).
#define RECORD_END_MARK 0xFFFF

#define REPLAY_HEADER_WORDS 15
#define REPLAY_HEADER_BYTES (REPLAY_HEADER_WORDS * 2)
#define REPLAY_MAX_CHANNELS 4
#define REPLAY_MAX_BYTES (REPLAY_HEADER_BYTES + RECORD_BUFFER_WORDS * 2)
#define DEMO_FILE_COUNT 9

// The ghost to race against: one input word per tick, g_ghostTotalFrames of them.
extern uint16_t g_taGhostBuffer[GHOST_MAX_WORDS];
extern int g_ghostTotalFrames;

// Recording buffer of the racers' input words: g_numViewports channels of g_ghostMaxFrames
// words (channel k starts at word k * g_ghostMaxFrames); the indices count ticks. Written by
// the input layer as a race runs and by LoadReplayLog; read by playback, replay logs and ghosts.
extern uint16_t g_taGhostSource[RECORD_BUFFER_WORDS];
extern int g_ghostMaxFrames;
extern int g_ghostWriteIndex;
extern int g_ghostReadIndex;

// What the ghost files say, by TimeAttackRecordIndex: 1 when the file exists, its race time
// and its best lap (60ths of a second). Rebuilt by LoadAllGhostTimes; a new record writes them.
extern uint8_t g_taRecordFlags[GHOST_RECORD_SLOTS];
extern int32_t g_taBestTotalTime[GHOST_RECORD_SLOTS];
extern int32_t g_taBestLapTime[GHOST_RECORD_SLOTS];

// Index of the last title demo played (-1 before the first) and the demo files in cycle order.
extern int g_demoCycleIndex;
extern const char* const g_demoFilePaths[DEMO_FILE_COUNT];

// 50 * subMode + 10 * (track - 1) + charId for sub-mode normal or reverse, track 1-5 and
// character 0-9; -1 for anything else (no ghost exists for it).
int TimeAttackRecordIndex(int subMode, int trackId, int charId);
// The ghost file of a sub-mode, track and character: baseDir "/" sub-mode "/" track "/"
// character file. Returns the length of the file name part, or 0 (buf empty) when no ghost
// exists for them or the path does not fit.
int GhostPathFor(char* buf, size_t size, const char* baseDir, int subMode, int trackId, int charId);
// The same for the current sub-mode (g_raceSubMode) and track (g_trackId).
int BuildGhostPath(char* buf, size_t size, const char* baseDir, int charId);

// A ghost file image: race time, best lap, count n (0-GHOST_MAX_WORDS), then n input words. Returns 1 and
// the fields when the image is exactly 12 + 2n bytes with plausible times; otherwise 0, the
// outputs untouched and the reason in why. words (room for GHOST_MAX_WORDS) may be null.
int DecodeGhostFile(const uint8_t* data, size_t len, int32_t* raceTime, int32_t* bestLap, int* count,
                    uint16_t* words, char* why, size_t whySize);
// Writes the image of a ghost file into out (room for GHOST_HEADER_BYTES + 2 * GHOST_MAX_WORDS);
// count is clamped to 0-GHOST_MAX_WORDS. Returns the image's length.
size_t EncodeGhostFile(uint8_t* out, int32_t raceTime, int32_t bestLap, const uint16_t* words, int count);

// Time-attack record: writes racer 0's ghost file for the current sub-mode and track from its
// lap times and g_taGhostBuffer (g_ghostTotalFrames words). A damaged file in its place is
// first renamed to "*.bad". 1 when the new file is in place, 0 when it could not be written.
int SaveGhostData();
// Time-attack set-up: reads racer 0's ghost file for the current sub-mode and track into
// g_taGhostBuffer. 1 loaded (g_ghostDataExists = 1); 0 no file (g_ghostDataExists = 0, the
// buffer and count kept); -1 refused as damaged (a message is logged, the file left as it is,
// g_ghostDataExists = g_ghostTotalFrames = 0).
int LoadGhostData();

// The header of a replay log or demo file, as stored (the track word is the file's code: 3 and
// 4 stand for tracks 4 and 3).
struct ReplayHeader {
    int numViewports;   // channels, 1-4
    int numPlayers;
    int numHumans;
    int trackCode;
    int raceType;
    int raceSubMode;
    int difficulty;
    int weatherType;
    int timeOfDay;
    int charIds[5];
    int framesPerChannel;   // n
};
// The track of a file's track code and back (3 and 4 exchanged).
int ReplayTrackCode(int trackIdOrCode);
// A replay log or demo file image: the 15-word header, then its channels of n words. Returns
// 1 and the header (and the channels, placed at k * n, when channels is not null: room for
// RECORD_BUFFER_WORDS) when the header's values are in range, the channels fit the recording
// buffer and the image is exactly as long as the header says; otherwise 0, the outputs
// untouched and the reason in why.
int DecodeReplayLog(const uint8_t* data, size_t len, ReplayHeader* h, uint16_t* channels, char* why,
                    size_t whySize);
// The image of a replay log; channel k is read from src at k * stride. Returns its length (out
// needs room for REPLAY_MAX_BYTES), 0 when the header's channel count or n do not fit.
size_t EncodeReplayLog(uint8_t* out, const ReplayHeader* h, const uint16_t* src, int stride);
// The header of the race set up now (its settings and racers' characters), with n words per channel.
void RaceReplayHeader(ReplayHeader* h, int framesPerChannel);
// The replay log path of a track ("./DEMOS/CITY2.DEM"), or null outside tracks 1-5.
const char* ReplayLogPath(int trackId);
// Reads a replay log or demo file into the race configuration, the racers' characters and the
// recording buffer (g_ghostMaxFrames = n). The difficulty option is first kept in
// g_gpDifficultyLevel, whatever happens. 1 when read; 0 when the file is missing or refused
// (a message is logged for a refused one; nothing else changes then).
int LoadReplayLog(const char* path);
// Title sequence: tries the next demo files in cycle order, at most all nine; 1 at the first
// that loads, 0 when none does.
int AutoSelectDemo();
