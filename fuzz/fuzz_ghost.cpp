// Fuzz target: a ghost file where the time attack reads it. Start-up reads the times of every
// ghost file; the time attack loads the ghost of racer 0's track, mode and character and
// races it as racer 1 (the ghost's words played back for as long as it lasts); a record then
// writes the ghost file again (a damaged one is kept aside first). A ghost the game takes
// must be written back byte for byte.
//
// Input: byte 0 the mode (bit 0: reversed) and racer 0's character (the rest, modulo 10),
// then the ghost file.
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>

#include "core/kelvax_globals.h"
#include "input/input_words.h"
#include "persist/ghost.h"
#include "persist/progress.h"
#include "shell/game_loop.h"
#include "shell/ghost_flow.h"

namespace {

int Fields(const uint8_t*, size_t size, FuzzField* out, int max) {
    // Race time, best lap, word count.
    return FuzzFixedFields(out, max, size, 1, 3, 4, 4, 0);
}

// Ghost files as the game writes them: short and long runs of plausible words.
void Seeds(FuzzSeedSink* sink) {
    static uint8_t image[GHOST_HEADER_BYTES + 2 * GHOST_MAX_WORDS];
    static uint16_t words[GHOST_MAX_WORDS];
    const int counts[3] = {0, 300, 6000};
    for (int k = 0; k < 3; k++) {
        for (int i = 0; i < counts[k]; i++)
            words[i] = static_cast<uint16_t>(INPUT_UP | ((i / 40) % 3 == 1 ? INPUT_LEFT : 0) |
                                             ((i / 55) % 4 == 2 ? INPUT_RIGHT | INPUT_KEY8 : 0));
        size_t len = EncodeGhostFile(image, 5400 + 100 * k, 1700 + 30 * k, words, counts[k]);
        std::vector<uint8_t> bytes(1, static_cast<uint8_t>(k == 2 ? 2 * 3 + 1 : 2 * k));
        bytes.insert(bytes.end(), image, image + len);
        FuzzSeedBytes(sink, "seed-ghost-" + std::to_string(counts[k]), bytes);
    }
}

const int kStores[] = {GHOST_MAX_WORDS, GHOST_RECORD_SLOTS, 0};

}  // namespace

KELVAX_FUZZ_TARGET(ghost, Seeds, Fields, kStores, GHOST_HEADER_BYTES + 2 * GHOST_MAX_WORDS + 4096);

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    int subMode = data[0] & 1 ? SUBMODE_REVERSE : SUBMODE_NORMAL;
    int character = (data[0] >> 1) % CHAR_COUNT;
    const uint8_t* file = data + 1;
    size_t len = size - 1;
    char path[256];
    if (!GhostPathFor(path, sizeof(path), GHOST_BASE_DIR, subMode, TRACK_BALMIR_ISLAND, character))
        abort();
    std::string bad = std::string(path) + ".bad";
    FuzzPutFile(path, file, len);
    FuzzScratchFile(bad.c_str());
    static int32_t kept[SAVE_BLOCK_WORDS];
    memcpy(kept, g_saveBlock, sizeof(kept));
    LoadAllGhostTimes();

    // What the game takes it writes back unchanged.
    int32_t raceTime = 0, bestLap = 0;
    int count = 0;
    static uint16_t words[GHOST_MAX_WORDS];
    static uint8_t image[GHOST_HEADER_BYTES + 2 * GHOST_MAX_WORDS];
    char why[96];
    if (DecodeGhostFile(file, len, &raceTime, &bestLap, &count, words, why, sizeof(why))) {
        size_t back = EncodeGhostFile(image, raceTime, bestLap, words, count);
        if (back != len || memcmp(image, file, len) != 0)
            abort();
    }

    TimeAttackAssign(TRACK_BALMIR_ISLAND, character, subMode);
    FuzzBeginLevel();
    FuzzStartRace(0);
    int ticks = g_ghostDataExists ? g_ghostTotalFrames + 30 : 30;
    if (ticks > 400)
        ticks = 400;
    for (int t = 1; t <= ticks; t++) {
        UpdatePerPlayerInput();
        RunRaceTick(g_perPlayerInput, t % 100 == 0);
    }
    // A record run writes the ghost it raced as its own.
    if (g_ghostDataExists)
        SaveGhostData();
    g_ghostDataExists = 0;
    FuzzQuickRace();
    memcpy(g_saveBlock, kept, sizeof(kept));
    return 0;
}
