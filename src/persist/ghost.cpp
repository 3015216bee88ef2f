// Records, ghost files, replay logs and demo files.
//
// Ghost file (".GHO", one per sub-mode, track and character), little-endian:
//   0   int32      race time: the sum of racer 0's three lap times (each masked to 24 bits)
//   4   int32      best lap: the smallest of the three
//   8   int32      word count n, 0..GHOST_MAX_WORDS (32768)
//   12  n x uint16 racer 0's input words, one per tick from 60 ticks before the start
// A file is taken only when it is exactly 12 + 2n bytes and its times can be those of a
// finished race (best lap at least one unit, three best laps no more than the race time).
//
// Replay log and demo file (".DEM"): fifteen uint16 header words, then the channels.
//   0 viewports (channels, 1..4)   1 racers   2 humans   3 track code   4 race type
//   5 sub-mode   6 difficulty   7 weather   8 time of day   9..13 characters of racers 0..4
//   14 n, the words per channel
//   30  channel 0: n uint16, then channel 1, ... up to channel (viewports - 1)
// The track code exchanges tracks 3 and 4 (so the demo files, whose headers were written
// that way, play on the track they were recorded on); every other value is the global itself.
// A file is taken only when every header value is in range, viewports x n fits the
// recording buffer and the file is exactly as long as the header says.
#include "persist/ghost.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_reader.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "persist/atomic_file.h"
#include "persist/save.h"

// Reads, checks and writes the time-attack ghost files and the replay and demo logs, and holds the
// buffers they share with the race. Both decoders check the whole image before writing any output,
// so a refused file changes nothing; the encoders fill static images that WriteFileAtomic puts in
// place. Ghost paths come from GhostPathFor, and TimeAttackRecordIndex indexes the three record
// arrays that LoadAllGhostTimes fills and then uses to lower the progress block's rows. Replays
// read and write g_taGhostSource as one channel per viewport, g_ghostMaxFrames words apart, and
// LoadReplayLog sets the race globals from the header.
uint16_t g_taGhostBuffer[GHOST_MAX_WORDS];
// Words held in g_taGhostBuffer: SaveGhostData writes that many, LoadGhostData sets it, and a
// damaged file sets it to 0.
int g_ghostTotalFrames = 0;

uint16_t g_taGhostSource[RECORD_BUFFER_WORDS];
// Stride between channels in g_taGhostSource and the cap on the recorded length; LoadReplayLog
// sets it to the loaded words per channel.
int g_ghostMaxFrames = RECORD_BUFFER_WORDS;
// SaveReplayLog takes this, clamped to 0..g_ghostMaxFrames, as the words per channel.
int g_ghostWriteIndex = 0;
int g_ghostReadIndex = 0;

// Indexed by TimeAttackRecordIndex; a flag is 1 only when a valid ghost file supplied the two
// times beside it.
uint8_t g_taRecordFlags[GHOST_RECORD_SLOTS];
int32_t g_taBestTotalTime[GHOST_RECORD_SLOTS];
int32_t g_taBestLapTime[GHOST_RECORD_SLOTS];

// -1 so that the first AutoSelectDemo step lands on file 0.
int g_demoCycleIndex = -1;

const char* const g_demoFilePaths[DEMO_FILE_COUNT] = {
    "./BIN/DEMOS/ISLAND.DEM",  "./BIN/DEMOS/CITY.DEM",     "./BIN/DEMOS/RUIN.DEM",
    "./BIN/DEMOS/FACTORY.DEM", "./BIN/DEMOS/ISLAND2.DEM",  "./BIN/DEMOS/CITY2.DEM",
    "./BIN/DEMOS/RUIN2.DEM",   "./BIN/DEMOS/FACTORY2.DEM", "./BIN/DEMOS/EMERALD2.DEM",
};

static const char* const s_raceSubModeNames[2] = {"NORMAL", "REVERSE"};
// Index 0 is empty so track ids index this table directly.
static const char* const s_trackDirNames[6] = {"", "ISLAND", "CITY", "RUIN", "FACTORY", "EMERALD"};
static const char* const s_charGhoNames[CHAR_COUNT] = {
    "PEXO.GHO", "WENDO.GHO", "BRAKKA.GHO", "OSKA.GHO", "DORVO.GHO",
    "METAL.GHO", "WDOLL.GHO", "MBRAK.GHO", "DVROBO.GHO", "SUPER.GHO",
};
// Indexed by track id through ReplayLogPath, which never reads slot 0.
static const char* const s_replayLogPaths[6] = {
    nullptr, "./DEMOS/ISLAND2.DEM", "./DEMOS/CITY2.DEM", "./DEMOS/RUIN2.DEM", "./DEMOS/FACTORY2.DEM",
    "./DEMOS/EMERALD2.DEM",
};

#define LAP_TIME_MASK 0xFFFFFF

// Record row of character c in the progress block: category k, track t at 143 + 41c + 5k + t - 1.
#define ROW_WORD(c, k, t) (143 + 41 * (c) + 5 * (k) + (t) - 1)
// Character 2, reverse time (category 4), track 3: 143 + 82 + 20 + 2 = 247.
#define ROW_TA_TIME(s) (2 + 2 * (s))   // category of the time-attack race time of sub-mode s
#define ROW_TA_LAP(s) (3 + 2 * (s))

// Does nothing when the caller passes no buffer; longer texts are cut to fit.
static void SetWhy(char* why, size_t size, const char* text) {
    if (why && size)
        snprintf(why, size, "%s", text);
}

int TimeAttackRecordIndex(int subMode, int trackId, int charId) {
    if (subMode < SUBMODE_NORMAL || subMode > SUBMODE_REVERSE || trackId < TRACK_BALMIR_ISLAND ||
        trackId > TRACK_GLIMAR_EMERALD || charId < 0 || charId >= CHAR_COUNT)
        return -1;
    // Sub-mode 1, track 3, character 2 gives 50 + 20 + 2 = 72.
    return 50 * subMode + 10 * (trackId - 1) + charId;
}

// Returns the length of the file name at the end of the path, or 0 with buf emptied; sub-mode 1,
// track 3, character 2 under "G" gives "G/REVERSE/RUIN/BRAKKA.GHO" and 10.
int GhostPathFor(char* buf, size_t size, const char* baseDir, int subMode, int trackId, int charId) {
    if (!buf || !size)
        return 0;
    buf[0] = 0;
    if (!baseDir || TimeAttackRecordIndex(subMode, trackId, charId) < 0)
        return 0;
    const char* name = s_charGhoNames[charId];
    int n = snprintf(buf, size, "%s/%s/%s/%s", baseDir, s_raceSubModeNames[subMode], s_trackDirNames[trackId], name);
    // A truncated path would name a different file, so it is dropped entirely.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buf[0] = 0;
        return 0;
    }
    return static_cast<int>(strlen(name));
}

// The current race's sub-mode and track pick the folder.
int BuildGhostPath(char* buf, size_t size, const char* baseDir, int charId) {
    return GhostPathFor(buf, size, baseDir, g_raceSubMode, g_trackId, charId);
}

// A short header sets r.error, so the three reads need only one check. The length check comes
// before the word reads, which keeps every BR_U16LE inside the data.
int DecodeGhostFile(const uint8_t* data, size_t len, int32_t* raceTime, int32_t* bestLap, int* count,
                    uint16_t* words, char* why, size_t whySize) {
    ByteReader r;
    BR_Init(&r, data, len);
    int32_t total = BR_S32LE(&r);
    int32_t best = BR_S32LE(&r);
    int32_t n = BR_S32LE(&r);
    if (r.error) {
        SetWhy(why, whySize, "shorter than its 12-byte header");
        return 0;
    }
    if (n < 0 || n > GHOST_MAX_WORDS) {
        SetWhy(why, whySize, "word count outside 0-32768");
        return 0;
    }
    if (len != GHOST_HEADER_BYTES + 2 * static_cast<size_t>(n)) {
        SetWhy(why, whySize, "size does not match its word count");
        return 0;
    }
    // The product is taken in 64 bits so a huge best lap cannot overflow; laps 100, 120 and 130
    // give total 350 and best 100, and 300 <= 350 passes.
    if (best < 1 || total > 3 * LAP_TIME_MASK || static_cast<int64_t>(best) * 3 > total) {
        SetWhy(why, whySize, "times that no finished race gives");
        return 0;
    }
    if (raceTime)
        *raceTime = total;
    if (bestLap)
        *bestLap = best;
    if (count)
        *count = n;
    if (words)
        for (int i = 0; i < n; i++)
            words[i] = static_cast<uint16_t>(BR_U16LE(&r));
    return 1;
}

// Little-endian, low byte first, matching the readers.
static void PutU16(uint8_t* p, unsigned v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

static void PutS32(uint8_t* p, int32_t v) {
    // Going through uint32_t writes negative times as their two's-complement bytes.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
}

// out must hold 12 + 2 x count bytes; count is clamped to 0..GHOST_MAX_WORDS, and a null words
// pointer writes an empty ghost. Three words give 18 bytes.
size_t EncodeGhostFile(uint8_t* out, int32_t raceTime, int32_t bestLap, const uint16_t* words, int count) {
    if (count < 0 || !words)
        count = 0;
    if (count > GHOST_MAX_WORDS)
        count = GHOST_MAX_WORDS;
    PutS32(out, raceTime);
    PutS32(out + 4, bestLap);
    PutS32(out + 8, count);
    for (int i = 0; i < count; i++)
        PutU16(out + GHOST_HEADER_BYTES + 2 * i, words[i]);
    return GHOST_HEADER_BYTES + 2 * static_cast<size_t>(count);
}

// Reads a ghost file: 1 taken, 0 missing, -1 damaged (logged once here).
static int ReadGhostFile(const char* path, int32_t* raceTime, int32_t* bestLap, int* count, uint16_t* words) {
    std::vector<uint8_t> bytes;
    if (!ReadFileCapped(path, bytes, GHOST_HEADER_BYTES + 2 * GHOST_MAX_WORDS))
        return 0;
    char why[96];
    if (!DecodeGhostFile(bytes.data(), bytes.size(), raceTime, bestLap, count, words, why, sizeof(why))) {
        DebugLog("Ghost %s refused (%s); left as it is\n", path, why);
        return -1;
    }
    return 1;
}

static int RacerZeroChar() {
    // -1 for a character outside the table makes GhostPathFor refuse, so no file is written under
    // a bad name.
    int c = g_playerBase ? g_playerBase[0].charId : 0;
    return c >= 0 && c < CHAR_COUNT ? c : -1;
}

int SaveGhostData() {
    char path[256];
    if (!BuildGhostPath(path, sizeof(path), GHOST_BASE_DIR, RacerZeroChar()) || !g_playerBase)
        return 0;
    const Player* p = &g_playerBase[0];
    // Masking each lap to 24 bits keeps the sum within the 3 x mask bound the decoder checks.
    int32_t laps[3] = {p->lap1Time & LAP_TIME_MASK, p->lap2Time & LAP_TIME_MASK, p->lap3Time & LAP_TIME_MASK};
    int32_t best = laps[0];
    for (int i = 1; i < 3; i++)
        if (laps[i] < best)
            best = laps[i];
    // A damaged ghost is the player's too: it goes aside rather than under the new one.
    if (ReadGhostFile(path, nullptr, nullptr, nullptr, nullptr) < 0) {
        std::string bad = std::string(path) + ".bad";
        // If the rename fails, the atomic write below still replaces the damaged file.
        if (rename(path, bad.c_str()) == 0)
            DebugLog("Ghost %s kept as %s\n", path, bad.c_str());
    }
    // Static, sized for the largest ghost: 12 + 2 x 32768 bytes.
    static uint8_t image[GHOST_HEADER_BYTES + 2 * GHOST_MAX_WORDS];
    size_t len = EncodeGhostFile(image, laps[0] + laps[1] + laps[2], best, g_taGhostBuffer, g_ghostTotalFrames);
    return WriteFileAtomic(path, image, len);
}

int LoadGhostData() {
    char path[256];
    // Cleared first so every failing path leaves the flag at 0.
    g_ghostDataExists = 0;
    if (!BuildGhostPath(path, sizeof(path), GHOST_BASE_DIR, RacerZeroChar()))
        return 0;
    int count = 0;
    int r = ReadGhostFile(path, nullptr, nullptr, &count, g_taGhostBuffer);
    // A damaged file empties the buffer count; a missing one leaves g_ghostTotalFrames as it was.
    if (r < 0) {
        g_ghostTotalFrames = 0;
        return -1;
    }
    if (r == 0)
        return 0;
    g_ghostTotalFrames = count;
    g_ghostDataExists = 1;
    return 1;
}

// Scans every sub-mode, track and character. A slot without a valid ghost gets flag 0 and total 0,
// but keeps its previous best lap.
void LoadAllGhostTimes() {
    for (int s = SUBMODE_NORMAL; s <= SUBMODE_REVERSE; s++)
        for (int t = TRACK_BALMIR_ISLAND; t <= TRACK_GLIMAR_EMERALD; t++)
            for (int c = 0; c < CHAR_COUNT; c++) {
                int idx = TimeAttackRecordIndex(s, t, c);
                char path[256];
                int32_t total = 0, best = 0;
                if (GhostPathFor(path, sizeof(path), GHOST_BASE_DIR, s, t, c) &&
                    ReadGhostFile(path, &total, &best, nullptr, nullptr) == 1) {
                    g_taBestTotalTime[idx] = total;
                    g_taBestLapTime[idx] = best;
                    g_taRecordFlags[idx] = 1;
                } else {
                    g_taRecordFlags[idx] = 0;
                    g_taBestTotalTime[idx] = 0;
                }
            }
    // The records of the character rows can only be lowered by ghost files, never raised.
    for (int s = SUBMODE_NORMAL; s <= SUBMODE_REVERSE; s++)
        for (int t = TRACK_BALMIR_ISLAND; t <= TRACK_GLIMAR_EMERALD; t++)
            for (int c = 0; c < CHAR_COUNT; c++) {
                int idx = TimeAttackRecordIndex(s, t, c);
                if (!g_taRecordFlags[idx])
                    continue;
                int32_t* time = &g_saveBlock[ROW_WORD(c, ROW_TA_TIME(s), t)];
                int32_t* lap = &g_saveBlock[ROW_WORD(c, ROW_TA_LAP(s), t)];
                // A saved time of 5000 and a ghost of 4800 give 4800; a ghost of 5200 leaves 5000.
                if (g_taBestTotalTime[idx] < *time)
                    *time = g_taBestTotalTime[idx];
                if (g_taBestLapTime[idx] < *lap)
                    *lap = g_taBestLapTime[idx];
            }
}

// Swapping twice gives the id back, so the same function maps ids to codes on save and codes to
// ids on load.
int ReplayTrackCode(int trackIdOrCode) {
    if (trackIdOrCode == TRACK_VESPIN_RUIN)
        return TRACK_KORBEL_FACTORY;
    if (trackIdOrCode == TRACK_KORBEL_FACTORY)
        return TRACK_VESPIN_RUIN;
    return trackIdOrCode;
}

static int InRange(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// Why a header cannot be played, or null.
static const char* HeaderProblem(const ReplayHeader& h) {
    if (!InRange(h.numViewports, 1, REPLAY_MAX_CHANNELS))
        return "channel count outside 1-4";
    // Rejecting counts over the buffer here is what lets LoadReplayLog copy the channels without
    // further checks.
    if (h.framesPerChannel < 1 || h.numViewports * h.framesPerChannel > RECORD_BUFFER_WORDS)
        return "channels that do not fit the 32768-word recording buffer";
    // There are never fewer racers than viewports.
    if (!InRange(h.numPlayers, h.numViewports, PLAYER_RACE_SLOTS) || !InRange(h.numHumans, 1, REPLAY_MAX_CHANNELS))
        return "racer counts out of range";
    if (!InRange(h.trackCode, TRACK_BALMIR_ISLAND, TRACK_GLIMAR_EMERALD) || !InRange(h.raceType, RACE_GP, RACE_CHAMPIONSHIP) ||
        !InRange(h.raceSubMode, SUBMODE_NORMAL, SUBMODE_BALLOON) || !InRange(h.difficulty, DIFF_EASY, DIFF_HARD) ||
        !InRange(h.weatherType, WEATHER_CLEAR, WEATHER_SNOW) || !InRange(h.timeOfDay, TOD_SUNRISE, TOD_NIGHT))
        return "race settings out of range";
    for (int i = 0; i < 5; i++)
        if (!InRange(h.charIds[i], 0, CHAR_COUNT - 1))
            return "a character out of range";
    return nullptr;
}

int DecodeReplayLog(const uint8_t* data, size_t len, ReplayHeader* h, uint16_t* channels, char* why,
                    size_t whySize) {
    // After this check all fifteen header words can be peeked directly from data.
    if (len < REPLAY_HEADER_BYTES || !data) {
        SetWhy(why, whySize, "shorter than its 30-byte header");
        return 0;
    }
    unsigned w[REPLAY_HEADER_WORDS];
    for (int i = 0; i < REPLAY_HEADER_WORDS; i++)
        w[i] = BR_PeekU16LE(data + 2 * i);
    ReplayHeader got;
    got.numViewports = static_cast<int>(w[0]);
    got.numPlayers = static_cast<int>(w[1]);
    got.numHumans = static_cast<int>(w[2]);
    got.trackCode = static_cast<int>(w[3]);
    got.raceType = static_cast<int>(w[4]);
    got.raceSubMode = static_cast<int>(w[5]);
    got.difficulty = static_cast<int>(w[6]);
    got.weatherType = static_cast<int>(w[7]);
    got.timeOfDay = static_cast<int>(w[8]);
    for (int i = 0; i < 5; i++)
        got.charIds[i] = static_cast<int>(w[9 + i]);
    got.framesPerChannel = static_cast<int>(w[14]);
    const char* problem = HeaderProblem(got);
    if (problem) {
        SetWhy(why, whySize, problem);
        return 0;
    }
    // Two viewports of 100 words need exactly 30 + 400 = 430 bytes; size_t keeps the product from
    // overflowing.
    size_t words = static_cast<size_t>(got.numViewports) * static_cast<size_t>(got.framesPerChannel);
    if (len != REPLAY_HEADER_BYTES + 2 * words) {
        SetWhy(why, whySize, len < REPLAY_HEADER_BYTES + 2 * words ? "shorter than its header says"
                                                                    : "longer than its header says");
        return 0;
    }
    if (h)
        *h = got;
    if (channels)
        for (size_t i = 0; i < words; i++)
            channels[i] = static_cast<uint16_t>(BR_PeekU16LE(data + REPLAY_HEADER_BYTES + 2 * i));
    return 1;
}

// src holds channel k at k x stride; the last channel must end inside the buffer, so 2 channels of
// 100 words need stride 100..16384. Returns 0 when refused, otherwise 30 + 2 x channels x words.
size_t EncodeReplayLog(uint8_t* out, const ReplayHeader* h, const uint16_t* src, int stride) {
    int ch = h->numViewports, n = h->framesPerChannel;
    if (!InRange(ch, 1, REPLAY_MAX_CHANNELS) || n < 0 || ch * n > RECORD_BUFFER_WORDS || stride < n ||
        static_cast<int64_t>(ch - 1) * stride + n > RECORD_BUFFER_WORDS)
        return 0;
    const int header[REPLAY_HEADER_WORDS] = {ch, h->numPlayers, h->numHumans, h->trackCode, h->raceType,
                                             h->raceSubMode, h->difficulty, h->weatherType, h->timeOfDay,
                                             h->charIds[0], h->charIds[1], h->charIds[2], h->charIds[3],
                                             h->charIds[4], n};
    for (int i = 0; i < REPLAY_HEADER_WORDS; i++)
        PutU16(out + 2 * i, static_cast<unsigned>(header[i]) & 0xFFFF);
    uint8_t* p = out + REPLAY_HEADER_BYTES;
    for (int k = 0; k < ch; k++)
        for (int t = 0; t < n; t++, p += 2)
            PutU16(p, src[k * stride + t]);
    return static_cast<size_t>(p - out);
}

const char* ReplayLogPath(int trackId) {
    // Null outside the track range, which makes SaveReplayLog skip.
    return InRange(trackId, TRACK_BALMIR_ISLAND, TRACK_GLIMAR_EMERALD) ? s_replayLogPaths[trackId] : nullptr;
}

void RaceReplayHeader(ReplayHeader* h, int framesPerChannel) {
    h->numViewports = g_numViewports;
    h->numPlayers = g_numPlayers;
    h->numHumans = g_numHumans;
    h->trackCode = ReplayTrackCode(g_trackId);
    h->raceType = g_raceType;
    h->raceSubMode = g_raceSubMode;
    h->difficulty = g_difficultyConfig;
    h->weatherType = g_weatherType;
    h->timeOfDay = g_timeOfDay;
    for (int i = 0; i < 5; i++)
        h->charIds[i] = g_playerBase ? g_playerBase[i].charId : 0;
    h->framesPerChannel = framesPerChannel;
}

int SaveReplayLog() {
    const char* path = ReplayLogPath(g_trackId);
    // A race with no one at the controls, or no tick recorded yet, has nothing to replay.
    if (!path || !g_playerBase || !InRange(g_numViewports, 1, REPLAY_MAX_CHANNELS) || g_ghostMaxFrames < 1)
        return 0;
    int n = g_ghostWriteIndex;
    if (n < 0)
        n = 0;
    if (n > g_ghostMaxFrames)
        n = g_ghostMaxFrames;
    if (n < 1)
        return 0;
    ReplayHeader h;
    RaceReplayHeader(&h, n);
    static uint8_t image[REPLAY_MAX_BYTES];
    // The channels are read at the recording stride g_ghostMaxFrames, whatever the words per
    // channel.
    size_t len = EncodeReplayLog(image, &h, g_taGhostSource, g_ghostMaxFrames);
    if (!len)
        return 0;
    return WriteFileAtomic(path, image, len);
}

int LoadReplayLog(const char* path) {
    // Set before any check, so it follows the configured difficulty even when loading fails.
    g_gpDifficultyLevel = g_difficultyConfig;
    std::vector<uint8_t> bytes;
    if (!path || !ReadFileCapped(path, bytes, REPLAY_MAX_BYTES))
        return 0;
    ReplayHeader h;
    char why[96];
    static uint16_t channels[RECORD_BUFFER_WORDS];
    if (!DecodeReplayLog(bytes.data(), bytes.size(), &h, channels, why, sizeof(why))) {
        DebugLog("Replay %s cannot be played: %s\n", path, why);
        return 0;
    }
    // Race globals change only after the whole file has passed the decoder.
    g_numViewports = h.numViewports;
    g_numPlayers = h.numPlayers;
    g_numHumans = h.numHumans;
    g_trackId = ReplayTrackCode(h.trackCode);
    g_raceType = h.raceType;
    g_raceSubMode = h.raceSubMode;
    g_difficultyConfig = h.difficulty;
    g_weatherType = h.weatherType;
    g_timeOfDay = h.timeOfDay;
    for (int i = 0; i < 5; i++) {
        g_replayCharIds[i] = h.charIds[i];
        if (g_playerBase) {
            g_playerBase[i].charId = static_cast<int16_t>(h.charIds[i]);
            g_playerBase[i].displayCharId = static_cast<int16_t>(h.charIds[i]);
        }
    }
    // The loaded channels are packed back to back, so the stride becomes the words per channel.
    g_ghostMaxFrames = h.framesPerChannel;
    memcpy(g_taGhostSource, channels, sizeof(uint16_t) * static_cast<size_t>(h.numViewports) * h.framesPerChannel);
    return 1;
}

int AutoSelectDemo() {
    // Each demo is tried at most once, starting after the last one played; after the last file the
    // index wraps to 0, and when none loads it ends where it began.
    for (int tries = 0; tries < DEMO_FILE_COUNT; tries++) {
        g_demoCycleIndex = (g_demoCycleIndex + 1) % DEMO_FILE_COUNT;
        // Guards against a negative index, which % would keep negative.
        if (g_demoCycleIndex < 0)
            g_demoCycleIndex = 0;
        if (LoadReplayLog(g_demoFilePaths[g_demoCycleIndex]))
            return 1;
    }
    return 0;
}

void ResetDemoCycle() {
    // The next AutoSelectDemo starts again from the first demo file.
    g_demoCycleIndex = -1;
}
