// Fuzz target: a save slot read into the progress block as the load screen reads it, a race
// with that progress (the level set-up reads its records, the HUD its unlocks), the ghost
// files' times over it and the race's records into it as a race end does, then the slot
// written back over the file (a damaged one is kept aside first). The block is the world's
// again afterwards.
//
// Input: byte 0 the slot (modulo 10), then the slot file.
#include "fuzz_support.h"

#include <cstring>

#include "core/kelvax_globals.h"
#include "persist/ghost.h"
#include "persist/progress.h"
#include "persist/word_file.h"
#include "race/race_records.h"

namespace {

int Fields(const uint8_t*, size_t size, FuzzField* out, int max) {
    return FuzzFixedFields(out, max, size, 1, SAVE_BLOCK_WORDS, 4, 4, 0);
}

// Slot files as the game writes them: the defaults, and a block with progress made.
void Seeds(FuzzSeedSink* sink) {
    static int32_t kept[SAVE_BLOCK_WORDS];
    memcpy(kept, g_saveBlock, sizeof(kept));
    int mult = g_raceSpeedMult;
    g_raceSpeedMult = 30;
    InitDefaultTimeTables();
    std::vector<uint8_t> bytes(1 + SAVE_BLOCK_BYTES);
    bytes[0] = 0;
    EncodeWords(g_saveBlock, SAVE_BLOCK_WORDS, bytes.data() + 1);
    FuzzSeedBytes(sink, "seed-R01-defaults", bytes);
    for (int t = 1; t <= 5; t++) {
        g_saveBlock[SAVE_WORD_TRACK_STATE(t)] = 2;
        g_saveBlock[SAVE_WORD_RACE_TIME(t)] -= 1000 * t;
        g_saveBlock[SAVE_WORD_GP_FIRST_WIN(t, 2)] = 1;
    }
    for (int c = 0; c < CHAR_COUNT; c++) {
        g_saveBlock[SAVE_WORD_CHAR_STATE(c)] = 2;
        g_saveBlock[SAVE_WORD_ROW_MP_RACES(c)] = 99;
    }
    g_saveBlock[SAVE_WORD_EMERALD(3)] = 2;
    g_saveBlock[SAVE_WORD_GP_WINS(2)] = 5;
    g_saveBlock[SAVE_WORD_RACES_STARTED] = 1234;
    bytes[0] = 7;
    EncodeWords(g_saveBlock, SAVE_BLOCK_WORDS, bytes.data() + 1);
    FuzzSeedBytes(sink, "seed-R08-progress", bytes);
    g_raceSpeedMult = mult;
    memcpy(g_saveBlock, kept, sizeof(kept));
}

const int kStores[] = {SAVE_BLOCK_WORDS, SAVE_COUNTER_MAX, SAVE_SLOT_COUNT, 0};

}  // namespace

KELVAX_FUZZ_TARGET(slot, Seeds, Fields, kStores, 8192);

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static int32_t kept[SAVE_BLOCK_WORDS];
    memcpy(kept, g_saveBlock, sizeof(kept));
    int slot = data[0] % SAVE_SLOT_COUNT;
    char path[32], bad[40];
    SaveSlotPath(slot, path, sizeof(path));
    snprintf(bad, sizeof(bad), "%s.bad", path);
    FuzzPutFile(path, data + 1, size - 1);
    FuzzScratchFile(bad);
    ReadSaveSlot(slot, g_saveBlock);
    LoadAllGhostTimes();
    FuzzBeginLevel();
    FuzzStartRace(0);
    FuzzRunTicks(60, 30);
    CalculateChampionshipPoints();
    WriteSaveSlot(slot, g_saveBlock);
    memcpy(g_saveBlock, kept, sizeof(kept));
    return 0;
}
