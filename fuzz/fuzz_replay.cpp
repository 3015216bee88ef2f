// Fuzz target: a replay log where the game writes it, played as the replay screen plays it:
// the race it names set up (its track loaded when that is another one), then race ticks with
// the recorded words of every channel until the recording has been played. A log the game
// takes must be written back byte for byte.
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>

#include "core/kelvax_globals.h"
#include "input/input_words.h"
#include "persist/ghost.h"

namespace {

int Fields(const uint8_t*, size_t size, FuzzField* out, int max) {
    return FuzzFixedFields(out, max, size, 0, REPLAY_HEADER_WORDS, 2, 2, 0);
}

// Replay logs as the game writes them (one, two and four channels, several tracks and race
// kinds), and the data set's demo files, which have the same form.
void Seeds(FuzzSeedSink* sink) {
    static uint16_t words[RECORD_BUFFER_WORDS];
    static uint8_t image[REPLAY_MAX_BYTES];
    struct Kind {
        int viewports, players, humans, track, raceType, subMode, frames;
    };
    const Kind kinds[] = {
        {1, 5, 1, TRACK_BALMIR_ISLAND, RACE_GP, SUBMODE_NORMAL, 400},
        {2, 5, 2, TRACK_BALMIR_ISLAND, RACE_MULTIPLAYER, SUBMODE_NORMAL, 250},
        {4, 4, 4, TRACK_BALMIR_ISLAND, RACE_MULTIPLAYER, SUBMODE_NORMAL, 120},
        {1, 5, 1, TRACK_VESPIN_RUIN, RACE_GP, SUBMODE_NORMAL, 200},
    };
    int n = 0;
    for (const Kind& k : kinds) {
        ReplayHeader h = {};
        h.numViewports = k.viewports;
        h.numPlayers = k.players;
        h.numHumans = k.humans;
        h.trackCode = ReplayTrackCode(k.track);
        h.raceType = k.raceType;
        h.raceSubMode = k.subMode;
        h.difficulty = DIFF_NORMAL;
        h.weatherType = WEATHER_CLEAR;
        h.timeOfDay = TOD_DAY;
        for (int i = 0; i < 5; i++)
            h.charIds[i] = (i + n) % CHAR_COUNT;
        h.framesPerChannel = k.frames;
        for (int ch = 0; ch < k.viewports; ch++)
            for (int t = 0; t < k.frames; t++)
                words[ch * k.frames + t] = static_cast<uint16_t>(
                    INPUT_UP | ((t / (30 + 7 * ch)) % 3 == 1 ? INPUT_LEFT : 0) | (t % 97 == 5 ? INPUT_KEY5 : 0));
        size_t len = EncodeReplayLog(image, &h, words, k.frames);
        FuzzSeedBytes(sink, "seed-replay-" + std::to_string(n++), std::vector<uint8_t>(image, image + len));
    }
    FuzzSeedFiles(sink, "BIN/DEMOS/ISLAND*.DEM");
    FuzzSeedFiles(sink, "BIN/DEMOS/CITY.DEM");
}

const int kStores[] = {RECORD_BUFFER_WORDS, REPLAY_MAX_CHANNELS, 5, 0};

}  // namespace

KELVAX_FUZZ_TARGET(replay, Seeds, Fields, kStores, REPLAY_MAX_BYTES + 4096);

int FuzzOneInput(const uint8_t* data, size_t size) {
    ReplayHeader h;
    static uint16_t channels[RECORD_BUFFER_WORDS];
    static uint8_t image[REPLAY_MAX_BYTES];
    char why[96];
    if (DecodeReplayLog(data, size, &h, channels, why, sizeof(why))) {
        size_t back = EncodeReplayLog(image, &h, channels, h.framesPerChannel);
        if (back != size || memcmp(image, data, size) != 0)
            abort();
    }
    const char* path = ReplayLogPath(TRACK_BALMIR_ISLAND);
    FuzzPutFile(path, data, size);
    FuzzPlayRecording(path, 0, 600, 150);
    return 0;
}
