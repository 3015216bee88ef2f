// Fuzz target: an ADX music file opened as the music player opens it and read as the mixer
// reads the stream it is given (at most 64 KB of sound decoded per input).
#include "fuzz_support.h"

#include "sound/music_rwops.h"

namespace {

int Fields(const uint8_t*, size_t size, FuzzField* out, int max) {
    // First-frame offset, the four format bytes, rate, sample count, cutoff.
    static const FuzzField kHeader[] = {{2, 2, 1}, {4, 1, 0}, {5, 1, 0}, {6, 1, 0},
                                        {7, 1, 0}, {8, 4, 1}, {12, 4, 1}, {16, 2, 1}};
    int n = 0;
    for (const FuzzField& f : kHeader)
        if (n < max && f.offset + f.width <= size)
            out[n++] = f;
    return n;
}

void Seeds(FuzzSeedSink* sink) {
    FuzzSeedFiles(sink, "MUSIC/track2.adx");
    FuzzSeedFiles(sink, "MUSIC/*.adx", nullptr, 0, 16384);
}

const int kStores[] = {ADX_FRAME_SIZE, ADX_INBUF_SIZE, 44100, 0};

}  // namespace

KELVAX_FUZZ_TARGET(adx, Seeds, Fields, kStores, 1 << 20);

int FuzzOneInput(const uint8_t* data, size_t size) {
    const char* path = "./MUSIC/track2.adx";
    FuzzPutFile(path, data, size);
    FuzzPlayMusicStream(MusicRW_OpenAdx(path), 65536);
    return 0;
}
