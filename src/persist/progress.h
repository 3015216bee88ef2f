// The progress block: unlocks, records and counters, with its defaults, and the save slots
// that store its raw image.
#pragma once

#include <cstddef>
#include <cstdint>

#define SAVE_BLOCK_WORDS 554
#define SAVE_BLOCK_BYTES (SAVE_BLOCK_WORDS * 4)
#define SAVE_SLOT_COUNT 10

// Word indices. t is a track id 1..5, c a character id 0..9, e an emerald 0..6, i a human
// racer 0..3.
#define SAVE_WORD_MIRROR_ALLOWED 0
#define SAVE_WORD_TRACK_STATE(t) (t)              // 0 locked, 1 open, 2 won
#define SAVE_WORD_CHAR_STATE(c) (6 + (c))         // 0 not met, 1 met but locked, 2 selectable
#define SAVE_WORD_EMERALD(e) (16 + (e))           // 2 collected, else 0
#define SAVE_WORD_RACE_TIME(t) (22 + (t))         // ordinary three-lap races
#define SAVE_WORD_BEST_LAP(t) (27 + (t))
#define SAVE_WORD_TA_TIME(s, t) (32 + 5 * (s) + (t))   // s: 0 normal, 1 reverse
#define SAVE_WORD_TA_LAP(s, t) (42 + 5 * (s) + (t))
#define SAVE_WORD_BALLOON_TIME(t) (52 + (t))
#define SAVE_WORD_TAG_TIME(t) (57 + (t))
#define SAVE_WORD_UNUSED_FIRST 63                 // 63..78: kept by the reset
#define SAVE_WORD_UNUSED_LAST 78
#define SAVE_WORD_MP_RACES(i) (79 + (i))          // at most 99
#define SAVE_WORD_GP_FIRST_WIN(t, c) (82 + (t) + 5 * (c))
#define SAVE_WORD_GP_WINS(c) (133 + (c))
#define SAVE_WORD_ROW(c) (143 + 41 * (c))         // the record row of character c
#define SAVE_WORD_ROW_TIME(c, k, t) (SAVE_WORD_ROW(c) + 5 * (k) + (t) - 1)
#define SAVE_WORD_ROW_MP_RACES(c) (SAVE_WORD_ROW(c) + 40)   // at most 99
#define SAVE_WORD_RACES_STARTED 553

// Record row categories (k above).
enum RecordCategory {
    REC_RACE_TIME = 0,
    REC_BEST_LAP = 1,
    REC_TA_NORMAL_TIME = 2,
    REC_TA_NORMAL_LAP = 3,
    REC_TA_REVERSE_TIME = 4,
    REC_TA_REVERSE_LAP = 5,
    REC_BALLOON_TIME = 6,
    REC_TAG_TIME = 7,
    REC_CATEGORY_COUNT = 8
};

#define SAVE_COUNTER_MAX 99

// The progress block: unlocks, records and counters, stored whole in the save slots.
// Written by the race set-up, the end-of-race records and the load/save screen.
extern int32_t g_saveBlock[SAVE_BLOCK_WORDS];

// Sets the block to its defaults, leaving word 0 and words 63-78 as they are. The default
// times come from g_raceSpeedMult, so start-up sets that first.
void InitDefaultTimeTables();

// "SAVE/R01.SAV" for slot 0 ... "SAVE/R10.SAV" for slot 9; 0 for a slot out of range.
int SaveSlotPath(int slot, char* buf, size_t size);
// Writes the raw image of block to the slot file. 1 when the new file is in place; 0 (the old
// file kept) when it could not be written. A slot file that is damaged is first renamed to
// "Rnn.SAV.bad" so that saving over it loses nothing.
int WriteSaveSlot(int slot, const int32_t* block);
// Reads a slot file into block. 1 read; 0 no such file (an empty slot); -1 refused because it
// is damaged (a message is logged, the file and block are left as they are).
int ReadSaveSlot(int slot, int32_t* block);
// The slot image in data: 1 and block filled when it is exactly SAVE_BLOCK_BYTES long and
// every word is plausible; else 0, block untouched, and the reason in why.
int DecodeSaveBlock(const uint8_t* data, size_t len, int32_t* block, char* why, size_t whySize);
