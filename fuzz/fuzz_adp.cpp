// Fuzz target: an ADP music file (headerless stereo ADPCM at 44.1 kHz) opened as the music
// player opens it and read as the mixer reads the stream (at most 64 KB of sound decoded).
#include "fuzz_support.h"

#include "sound/music_rwops.h"

namespace {

void Seeds(FuzzSeedSink* sink) {
    FuzzSeedFiles(sink, "MUSIC/*.adp", nullptr, 0, 16384);
}

const int kStores[] = {ADP_INBUF_SIZE, 65536, 0};

}  // namespace

KELVAX_FUZZ_TARGET(adp, Seeds, nullptr, kStores, 1 << 18);

int FuzzOneInput(const uint8_t* data, size_t size) {
    const char* path = "./MUSIC/track5.adp";
    FuzzPutFile(path, data, size);
    FuzzPlayMusicStream(MusicRW_OpenAdp(path, 44100, 2), 65536);
    return 0;
}
