// Replay commentary. The pieces are scheduled by their fixed lengths, not by the
// loaded samples, so a piece that fails to load leaves a gap instead of shifting the rest.
#include "sound/replay_voice.h"

#include <cstdio>

#include "core/kelvax_globals.h"
#include "sound/sfx_sdl.h"
#include "sound/sound.h"
#include "core/util.h"

// Only pieceSamples drive the schedule; for clip 0, 48129 + 63678 = 111807 samples, which is 5070
// ms at 22050 Hz.
const ReplayClipInfo g_replayClipInfo[REPLAY_CLIPS] = {
    {{"REPLAY1A", "REPLAY1B", nullptr}, {48129, 63678, 0}, 2, 111807, 5070},
    {{"REPLAY2A", "REPLAY2B", nullptr}, {50311, 20782, 0}, 2, 71093, 3224},
    {{"REPLAY3A", "REPLAY3B", nullptr}, {64139, 45480, 0}, 2, 109619, 4971},
    {{"REPLAY4A", "REPLAY4B", "REPLAY4C"}, {64005, 58875, 29235}, 3, 152115, 6898},
    {{"REPLAY5A", "REPLAY5B", nullptr}, {50560, 32246, 0}, 2, 82806, 3755},
    {{"REPLAY6A", "REPLAY6B", nullptr}, {21888, 52939, 0}, 2, 74827, 3393},
};

static int s_lastDrawnClip = 0;
static int s_clipIndex = -1;
static int s_pieceCount = 0;
static int s_nextPiece = 0;
static int s_playing = 0;
static unsigned s_pieceStartMs[REPLAY_MAX_PIECES];
static unsigned s_endMs = 0;

void SetupReplayData() {
    int clip;
    do {
        // Redraws until the pick differs from the previous one; since s_lastDrawnClip starts at 0,
        // the first replay never gets clip 0.
        clip = Random() / 5462;
    } while (clip == s_lastDrawnClip);
    s_lastDrawnClip = clip;
    ReplayVoice_Load(clip);
}

void ReplayVoice_Load(int clip) {
    if (clip < 0 || clip >= REPLAY_CLIPS)
        return;
    ReplayVoice_Stop();
    const ReplayClipInfo& info = g_replayClipInfo[clip];
    for (int k = 0; k < info.pieceCount; k++) {
        char name[32];
        snprintf(name, sizeof(name), "%s.WAV", info.pieceNames[k]);
        // Piece k goes to slot SFX_REPLAY_SLOT_FIRST + k, replacing whatever those slots held.
        LoadSoundEffect(name, SFX_REPLAY_SLOT_FIRST + k);
    }
    s_clipIndex = clip;
    s_pieceCount = info.pieceCount;
}

void ReplayVoice_Start() {
    if (s_clipIndex < 0)
        return;
    const ReplayClipInfo& info = g_replayClipInfo[s_clipIndex];
    unsigned now = Sound_NowMs();
    unsigned t = now;
    // Start times follow from piece lengths: for clip 0, piece B starts 48129 * 1000 / 22050 =
    // 2182 ms after the first piece, and the clip ends 2887 ms after that.
    for (int k = 0; k < s_pieceCount; k++) {
        s_pieceStartMs[k] = t;
        t += (unsigned)((long long)info.pieceSamples[k] * 1000 / REPLAY_PIECE_RATE);
    }
    s_endMs = t;
    SFX_Play(SFX_REPLAY_SLOT_FIRST, 0, 0);
    s_nextPiece = 1;
    s_playing = 1;
    // The music stays ducked for the whole scheduled span, even if a piece failed to load.
    SFX_DuckMusic((int)(s_endMs - now));
}

void ReplayVoice_Tick() {
    if (!s_playing)
        return;
    if (g_demoMode != DEMO_REPLAY) {
        ReplayVoice_Stop();
        return;
    }
    unsigned now = Sound_NowMs();
    // A piece due within 16 ms is started now rather than a frame late; the signed difference
    // keeps the test right across a wrap of the clock.
    while (s_nextPiece < s_pieceCount && (int)(s_pieceStartMs[s_nextPiece] - now) <= 16) {
        SFX_Play(SFX_REPLAY_SLOT_FIRST + s_nextPiece, 0, 0);
        s_nextPiece++;
    }
    // Only the flag drops here; the replay slots are not halted.
    if ((int)(now - s_endMs) >= 0)
        s_playing = 0;
}

// The loaded clip is kept, so ReplayVoice_Start can run it again.
void ReplayVoice_Stop() {
    for (int slot = SFX_REPLAY_SLOT_FIRST; slot <= SFX_REPLAY_SLOT_LAST; slot++)
        SFX_Stop(slot);
    s_playing = 0;
    s_nextPiece = 0;
}

int ReplayVoice_ClipIndex() {
    return s_clipIndex;
}

int ReplayVoice_IsPlaying() {
    return s_playing;
}

int ReplayVoice_NextPiece() {
    return s_nextPiece;
}
