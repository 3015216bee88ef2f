// Decoding speed of the music stream decoders, in samples (per channel) per second.
// The mixer thread needs 44100 per second for a playing track.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "sound/adp.h"
#include "sound/adx.h"
#include "sound/music_rwops.h"

namespace {

// Ten seconds of a stereo chord at 44100 Hz.
std::vector<int16_t> Music() {
    // n is 441,000 frames; the vector holds two int16 values per frame, left then right, so
    // 882,000 in all.
    const int rate = 44100, n = rate * 10;
    std::vector<int16_t> s((size_t)n * 2);
    for (int i = 0; i < n; i++) {
        double t = (double)i / rate;
        // Tones of 220, 277 and 330 Hz, with fmod restarting the third tone's decay every half
        // second. The sum stays within 1 + 0.5 + 0.4 = 1.9, and 1.9 × 9000 = 17,100 fits an int16.
        double v = std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 277 * t) +
                   0.4 * std::sin(2 * M_PI * 330 * t) * std::exp(-std::fmod(t, 0.5) * 6);
        s[(size_t)i * 2] = (int16_t)(v * 9000);
        s[(size_t)i * 2 + 1] = (int16_t)(v * 8000);
    }
    return s;
}

// Appends the low bytes of v, most significant first: Put(b, 0x1234, 2) pushes 0x12 then 0x34.
void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; k--)
        b.push_back((uint8_t)(v >> (8 * k)));
}

// A plain encoder is enough here: the decoder's work does not depend on the nibbles.
std::string WriteAdx(const std::vector<int16_t>& s) {
    std::vector<uint8_t> b;
    uint32_t frames = (uint32_t)(s.size() / 2);
    Put(b, 0x8000, 2);
    Put(b, 28, 2);
    b.insert(b.end(), {3, 18, 4, 2});
    Put(b, 44100, 4);
    Put(b, frames, 4);
    Put(b, 500, 2);
    // Zero-pads the header to 32 bytes; the blocks follow it.
    b.resize(32, 0);
    uint32_t x = 1;
    // One block per 32 frames per channel, for two channels: 441,000 frames give 13,782 × 2 =
    // 27,564 blocks, each a 2-byte value and 16 bytes.
    for (uint32_t g = 0; g < (frames + 31) / 32 * 2; g++) {
        Put(b, 300, 2);
        for (int i = 0; i < 16; i++) {
            // Linear congruential step; bits 16 to 23 of the state become the byte.
            x = x * 1103515245u + 12345u;
            b.push_back((uint8_t)(x >> 16));
        }
    }
    // The process id keeps concurrent runs from sharing a file.
    std::string path = "/tmp/kelvax-bench-" + std::to_string(getpid()) + ".adx";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    return path;
}

std::string WriteAdp(const std::vector<int16_t>& s) {
    std::string path = "/tmp/kelvax-bench-" + std::to_string(getpid()) + ".adp";
    FILE* f = fopen(path.c_str(), "wb");
    uint32_t x = 7;
    // One pseudorandom byte per frame and no header, so 441,000 bytes.
    for (size_t i = 0; i < s.size() / 2; i++) {
        x = x * 1103515245u + 12345u;
        fputc((int)((x >> 16) & 0xFF), f);
    }
    fclose(f);
    return path;
}

void BM_AdxDecode(benchmark::State& state) {
    std::string path = WriteAdx(Music());
    AdxDecoder* d = new AdxDecoder;
    Adx_Open(d, path.c_str());
    // 8192 bytes is 2048 frames of two 16-bit channels.
    std::vector<uint8_t> buf(8192);   // the mixer's 2048-frame buffer
    int64_t samples = 0;
    for (auto _ : state) {
        int n = Adx_Read(d, buf.data(), (int)buf.size());
        // A read of zero bytes ends the stream; rewinding keeps the loop going, and that iteration
        // adds no samples.
        if (n == 0) {
            Adx_Rewind(d);
            continue;
        }
        // Four bytes per stereo frame, so n / 4 is samples per channel.
        samples += n / 4;
        benchmark::DoNotOptimize(buf.data());
    }
    // kIsRate divides the total by elapsed time, giving the figure to set against 44,100.
    state.counters["samples/s"] = benchmark::Counter((double)samples, benchmark::Counter::kIsRate);
    Adx_Close(d);
    delete d;
    remove(path.c_str());
}
BENCHMARK(BM_AdxDecode);

void BM_AdpDecode(benchmark::State& state) {
    std::string path = WriteAdp(Music());
    AdpDecoder* d = new AdpDecoder;
    // Rate and channel count are passed in because the file has no header.
    Adp_Open(d, path.c_str(), 44100, 2);
    std::vector<uint8_t> buf(8192);
    int64_t samples = 0;
    for (auto _ : state) {
        int n = Adp_Read(d, buf.data(), (int)buf.size());
        if (n == 0) {
            Adp_Rewind(d);
            continue;
        }
        samples += n / 4;
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["samples/s"] = benchmark::Counter((double)samples, benchmark::Counter::kIsRate);
    Adp_Close(d);
    delete d;
    remove(path.c_str());
}
BENCHMARK(BM_AdpDecode);

// The whole path the mixer takes: the virtual WAV stream over the ADX decoder.
void BM_AdxThroughStream(benchmark::State& state) {
    std::string path = WriteAdx(Music());
    SDL_RWops* rw = MusicRW_OpenAdx(path.c_str());
    std::vector<uint8_t> buf(8192);
    int64_t samples = 0;
    // Byte 44 is past the stream's WAV header, so reads return sound data only; the end-of-stream
    // seek goes back there too.
    SDL_RWseek(rw, 44, RW_SEEK_SET);
    for (auto _ : state) {
        size_t n = SDL_RWread(rw, buf.data(), 1, buf.size());
        if (n == 0) {
            SDL_RWseek(rw, 44, RW_SEEK_SET);
            continue;
        }
        samples += (int64_t)n / 4;
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["samples/s"] = benchmark::Counter((double)samples, benchmark::Counter::kIsRate);
    SDL_RWclose(rw);
    remove(path.c_str());
}
BENCHMARK(BM_AdxThroughStream);

}  // namespace

BENCHMARK_MAIN();
