// The voice commentary of replays: one of six clips, cut into two or three pieces that
// play back to back in slots 56-58 while the music is ducked.
#pragma once

#define REPLAY_CLIPS 6
#define REPLAY_MAX_PIECES 3
#define REPLAY_PIECE_RATE 22050

struct ReplayClipInfo {
    const char* pieceNames[REPLAY_MAX_PIECES];
    int pieceSamples[REPLAY_MAX_PIECES];   // at 22050 Hz; the schedule relies on these
    int pieceCount;
    int totalSamples;
    int durationMs;
};

extern const ReplayClipInfo g_replayClipInfo[REPLAY_CLIPS];

// Replay set-up: picks a clip other than the previous one and loads it.
void SetupReplayData();
// Loads a clip's pieces into slots 56 upwards (clip above 5 ignored).
void ReplayVoice_Load(int clip);
// Race loop, when the intro timer reaches 30 in a replay: starts the loaded clip.
void ReplayVoice_Start();
// Every race frame: starts the next pieces on time, ends with the clip or the replay.
void ReplayVoice_Tick();
void ReplayVoice_Stop();
// State for the race loop and the tests.
int ReplayVoice_ClipIndex();
int ReplayVoice_IsPlaying();
int ReplayVoice_NextPiece();
