// Fuzz target: a title demo file where the data set keeps it, played as the title sequence
// plays it (computer racers at the title's pace) until its recording has been played; then
// the title sequence's own pick of the next demo, which reads the demo files in turn.
//
// Input: byte 0 the demo file (modulo 9), then the file.
#include "fuzz_support.h"

#include "persist/ghost.h"
#include "shell/ghost_flow.h"

namespace {

int Fields(const uint8_t*, size_t size, FuzzField* out, int max) {
    return FuzzFixedFields(out, max, size, 1, REPLAY_HEADER_WORDS, 2, 2, 0);
}

void Seeds(FuzzSeedSink* sink) {
    for (int i = 0; i < DEMO_FILE_COUNT; i++) {
        uint8_t which = static_cast<uint8_t>(i);
        FuzzSeedFiles(sink, g_demoFilePaths[i] + 2, &which, 1);
    }
}

const int kStores[] = {RECORD_BUFFER_WORDS, REPLAY_MAX_CHANNELS, DEMO_FILE_COUNT, 0};

}  // namespace

KELVAX_FUZZ_TARGET(demo, Seeds, Fields, kStores, REPLAY_MAX_BYTES + 4096);

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    int which = data[0] % DEMO_FILE_COUNT;
    FuzzPutFile(g_demoFilePaths[which], data + 1, size - 1);
    FuzzPlayRecording(g_demoFilePaths[which], 1, 600, 150);
    // The title sequence's next pick starts at this demo; a refused file is passed over.
    g_demoCycleIndex = which - 1;
    AutoSelectDemo();
    ResetDemoCycle();
    ReplayFinish();
    FuzzQuickRace();
    return 0;
}
