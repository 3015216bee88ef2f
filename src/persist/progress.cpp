// The progress block, its defaults, and the save slot files holding its raw image.
#include "persist/progress.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_reader.h"
#include "core/kelvax_globals.h"
#include "core/util.h"
#include "persist/atomic_file.h"
#include "persist/save.h"
#include "persist/word_file.h"

int32_t g_saveBlock[SAVE_BLOCK_WORDS];

// Default record of each category, times g_raceSpeedMult: with the game's 30 that is 10,800
// (3:00.00 in 60ths of a second) for race times, 3,600 (1:00.00) for laps, 18,000 (5:00.00)
// for balloon and tag.
static const int s_rowDefaultFactor[REC_CATEGORY_COUNT] = {360, 120, 360, 120, 360, 120, 600, 600};
#define GAME_SPEED_MULT 30

// The global records in block order (words 23..62), as row categories.
static const int s_globalCategory[8] = {
    REC_RACE_TIME, REC_BEST_LAP, REC_TA_NORMAL_TIME, REC_TA_REVERSE_TIME,
    REC_TA_NORMAL_LAP, REC_TA_REVERSE_LAP, REC_BALLOON_TIME, REC_TAG_TIME,
};

void InitDefaultTimeTables() {
    int32_t* b = g_saveBlock;
    for (int t = 1; t <= 4; t++)
        b[SAVE_WORD_TRACK_STATE(t)] = 1;
    b[SAVE_WORD_TRACK_STATE(5)] = 0;
    for (int c = 0; c < 10; c++)
        b[SAVE_WORD_CHAR_STATE(c)] = c < 4 ? 2 : (c == 4 ? 1 : 0);
    for (int e = 0; e < 7; e++)
        b[SAVE_WORD_EMERALD(e)] = 0;
    for (int g = 0; g < 8; g++)
        for (int t = 1; t <= 5; t++)
            b[SAVE_WORD_RACE_TIME(t) + 5 * g] = g_raceSpeedMult * s_rowDefaultFactor[s_globalCategory[g]];
    for (int w = SAVE_WORD_MP_RACES(0); w < SAVE_WORD_ROW(0); w++)
        b[w] = 0;
    for (int c = 0; c < 10; c++) {
        for (int k = 0; k < REC_CATEGORY_COUNT; k++)
            for (int t = 1; t <= 5; t++)
                b[SAVE_WORD_ROW_TIME(c, k, t)] = g_raceSpeedMult * s_rowDefaultFactor[k];
        b[SAVE_WORD_ROW_MP_RACES(c)] = 0;
    }
    b[SAVE_WORD_RACES_STARTED] = 0;
}

/*
 * Save slot file "SAVE/Rnn.SAV": the block's 554 words as little-endian int32, exactly
 * 2216 bytes, nothing else.
 *
 * A slot is refused as damaged when its size is not exactly 2216 bytes or when a word holds
 * a value no game can have written: a track, character or emerald state outside 0..2; a
 * record time outside 0 to its default (records start at the default and are only ever
 * lowered); a race counter outside 0..99; a first-win mark outside 0..1; a grand-prix win
 * count outside 0..5; a negative races-started count. Word 0 and words 63..78 may hold
 * anything.
 */

// The plausible range of word w.
static void WordRange(int w, int32_t* lo, int32_t* hi) {
    *lo = INT32_MIN;
    *hi = INT32_MAX;
    if (w >= SAVE_WORD_TRACK_STATE(1) && w <= SAVE_WORD_EMERALD(6)) {
        *lo = 0;
        *hi = 2;
    } else if (w >= SAVE_WORD_RACE_TIME(1) && w <= SAVE_WORD_TAG_TIME(5)) {
        *lo = 0;
        *hi = GAME_SPEED_MULT * s_rowDefaultFactor[s_globalCategory[(w - SAVE_WORD_RACE_TIME(1)) / 5]];
    } else if (w >= SAVE_WORD_MP_RACES(0) && w <= SAVE_WORD_MP_RACES(3)) {
        *lo = 0;
        *hi = SAVE_COUNTER_MAX;
    } else if (w >= SAVE_WORD_GP_FIRST_WIN(1, 0) && w <= SAVE_WORD_GP_FIRST_WIN(5, 9)) {
        *lo = 0;
        *hi = 1;
    } else if (w >= SAVE_WORD_GP_WINS(0) && w <= SAVE_WORD_GP_WINS(9)) {
        *lo = 0;
        *hi = 5;
    } else if (w >= SAVE_WORD_ROW(0) && w < SAVE_WORD_RACES_STARTED) {
        int k = (w - SAVE_WORD_ROW(0)) % 41;
        *lo = 0;
        *hi = k == 40 ? SAVE_COUNTER_MAX : GAME_SPEED_MULT * s_rowDefaultFactor[k / 5];
    } else if (w == SAVE_WORD_RACES_STARTED) {
        *lo = 0;
    }
}

int DecodeSaveBlock(const uint8_t* data, size_t len, int32_t* block, char* why, size_t whySize) {
    int32_t words[SAVE_BLOCK_WORDS];
    if (!DecodeWords(data, len, words, SAVE_BLOCK_WORDS, why, whySize))
        return 0;
    for (int w = 0; w < SAVE_BLOCK_WORDS; w++) {
        int32_t lo, hi;
        WordRange(w, &lo, &hi);
        if (words[w] < lo || words[w] > hi) {
            snprintf(why, whySize, "holds %d in word %d, outside %d..%d", words[w], w, lo, hi);
            return 0;
        }
    }
    memcpy(block, words, sizeof(words));
    return 1;
}

int SaveSlotPath(int slot, char* buf, size_t size) {
    if (slot < 0 || slot >= SAVE_SLOT_COUNT || !buf)
        return 0;
    return snprintf(buf, size, "SAVE/R%02d.SAV", slot + 1) < static_cast<int>(size);
}

// -1 refused (reason in why), 0 missing, 1 read.
static int ReadSlotFile(const char* path, int32_t* block, char* why, size_t whySize) {
    std::vector<uint8_t> bytes;
    errno = 0;
    if (!ReadFileCapped(path, bytes, SAVE_BLOCK_BYTES)) {
        if (errno == ENOENT)
            return 0;
        snprintf(why, whySize, "cannot be read: %s", strerror(errno ? errno : EIO));
        return -1;
    }
    return DecodeSaveBlock(bytes.data(), bytes.size(), block, why, whySize) ? 1 : -1;
}

int ReadSaveSlot(int slot, int32_t* block) {
    char path[32];
    if (!block || !SaveSlotPath(slot, path, sizeof(path)))
        return 0;
    char why[96];
    int got = ReadSlotFile(path, block, why, sizeof(why));
    if (got < 0)
        DebugLog("Save slot %s refused, file left as it is: %s\n", path, why);
    return got;
}

int WriteSaveSlot(int slot, const int32_t* block) {
    char path[32];
    if (!block || !SaveSlotPath(slot, path, sizeof(path)))
        return 0;
    int32_t old[SAVE_BLOCK_WORDS];
    char why[96];
    if (ReadSlotFile(path, old, why, sizeof(why)) < 0) {
        // A second name for the damaged file, so that no moment is without a slot file.
        char bad[40];
        snprintf(bad, sizeof(bad), "%s.bad", path);
        unlink(bad);
        if (link(path, bad) != 0) {
            DebugLog("Could not save %s: the damaged file there (%s) cannot be kept aside: %s\n", path, why,
                     strerror(errno));
            return 0;
        }
        DebugLog("Save slot %s was damaged (%s): kept as %s\n", path, why, bad);
    }
    uint8_t bytes[SAVE_BLOCK_BYTES];
    EncodeWords(block, SAVE_BLOCK_WORDS, bytes);
    if (WriteFileAtomic(path, bytes, sizeof(bytes)))
        return 1;
    ReportCannotSave(errno);
    return 0;
}
