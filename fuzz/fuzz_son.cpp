// Fuzz target: a SON music file (raw 16-bit stereo PCM at 44.1 kHz) opened as the music
// player opens it and read as the mixer reads the stream (at most 64 KB of sound read).
#include "fuzz_support.h"

#include "sound/music_rwops.h"

namespace {

void Seeds(FuzzSeedSink* sink) {
    FuzzSeedFiles(sink, "MUSIC/*.son", nullptr, 0, 16384);
}

const int kStores[] = {4, 65536, 0};

}  // namespace

KELVAX_FUZZ_TARGET(son, Seeds, nullptr, kStores, 1 << 18);

int FuzzOneInput(const uint8_t* data, size_t size) {
    const char* path = "./MUSIC/track19.son";
    FuzzPutFile(path, data, size);
    FuzzPlayMusicStream(MusicRW_OpenSon(path, 44100, 2, 16), 65536);
    return 0;
}
