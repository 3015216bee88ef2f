// Music stream decoders (ADX, ADP) and the virtual WAV stream the mixer reads, on
// hand-built files, encoder round trips and hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/gen_audio_codec.h"
#include "sound/adp.h"
#include "sound/adx.h"
#include "sound/music_rwops.h"
#include "test_support.h"

namespace {

// Fixture with a per-test temporary directory. Write stores the bytes under a given name and
// returns the full path; the loops below reuse one name for every case.
class AudioFiles : public testing::Test {
protected:
    void SetUp() override { dir = MakeTempDir("audiodec"); }
    void TearDown() override { RemoveTree(dir); }
    std::string Write(const char* name, const std::vector<uint8_t>& b) {
        std::string p = dir + "/" + name;
        EXPECT_TRUE(WriteWholeFile(p, b.data(), b.size()));
        return p;
    }
    std::string dir;
};

// Builds an ADX header of exactly dataStart bytes, zero-padded. Bytes 2-3 hold dataStart - 4, byte
// 7 the channel count, 8-11 the rate, 12-15 the total sample count and 16-17 the cutoff, all
// big-endian. With the defaults that is 32 bytes, with 28 (0x001C) at bytes 2-3.
std::vector<uint8_t> AdxHeader(int channels, uint32_t rate, uint32_t total, int cutoff = 500,
                               int dataStart = 32) {
    std::vector<uint8_t> h = {0x80, 0x00, (uint8_t)((dataStart - 4) >> 8), (uint8_t)(dataStart - 4),
                              3, 18, 4, (uint8_t)channels,
                              (uint8_t)(rate >> 24), (uint8_t)(rate >> 16), (uint8_t)(rate >> 8), (uint8_t)rate,
                              (uint8_t)(total >> 24), (uint8_t)(total >> 16), (uint8_t)(total >> 8), (uint8_t)total,
                              (uint8_t)(cutoff >> 8), (uint8_t)cutoff};
    h.resize((size_t)dataStart, 0);
    return h;
}

// Reads until Adx_Read returns 0 or less, then joins the collected bytes as little-endian 16-bit
// samples. The join happens after the loop, so a sample split between two reads still comes out
// whole; an odd trailing byte is dropped by the halving.
std::vector<int16_t> DecodeAllAdx(AdxDecoder* d) {
    std::vector<uint8_t> bytes;
    uint8_t buf[1000];   // not a multiple of the frame output, on purpose
    int n;
    while ((n = Adx_Read(d, buf, sizeof(buf))) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = (int16_t)(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
    return s;
}

// Same as DecodeAllAdx for ADP. The odd 777-byte buffer makes reads end in the middle of a sample,
// which the join after the loop absorbs.
std::vector<int16_t> DecodeAllAdp(AdpDecoder* d) {
    std::vector<uint8_t> bytes;
    uint8_t buf[777];
    int n;
    while ((n = Adp_Read(d, buf, sizeof(buf))) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = (int16_t)(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
    return s;
}

// Stereo sine sweep 100 Hz -> 8 kHz, the right channel a fifth above the left.
std::vector<int16_t> SineSweep(int rate, double seconds) {
    // The frequency rises exponentially with i: 100 Hz at i = 0, nearing 100 * 80 = 8000 Hz at i =
    // n. The phases accumulate per sample instead of being computed as sin(2*pi*f*t), so the wave
    // stays continuous while f changes. Peaks of 20000 and 16000 stay inside int16.
    size_t n = (size_t)(rate * seconds);
    std::vector<int16_t> s(n * 2);
    double pl = 0, pr = 0;
    for (size_t i = 0; i < n; i++) {
        double f = 100.0 * std::pow(80.0, (double)i / n);
        s[i * 2] = (int16_t)std::lround(20000.0 * std::sin(pl));
        s[i * 2 + 1] = (int16_t)std::lround(16000.0 * std::sin(pr));
        pl += 2 * M_PI * f / rate;
        pr += 2 * M_PI * f * 1.5 / rate;
    }
    return s;
}

// Ratio of ref's energy to the error energy, in dB. Samples missing from got count as 0, so a
// short decode lowers the score. Zero noise is replaced by 1e-9 to avoid dividing by zero.
double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
    double sig = 0, noise = 0;
    for (size_t i = 0; i < ref.size(); i++) {
        sig += (double)ref[i] * ref[i];
        double e = (double)ref[i] - (i < got.size() ? got[i] : 0);
        noise += e * e;
    }
    return 10.0 * std::log10(sig / (noise > 0 ? noise : 1e-9));
}

}  // namespace

TEST_F(AudioFiles, AdxHandBuiltFrameDecodesToTheExactSamples) {
    // Mono, 44100 Hz, cutoff 500: the fixed coefficients 7334 / -3283.
    std::vector<uint8_t> f = AdxHeader(1, 44100, 32);
    uint8_t frame[18] = {0x01, 0x00, 0x1F, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x88};
    f.insert(f.end(), frame, frame + 18);
    AdxDecoder d;
    ASSERT_EQ(Adx_Open(&d, Write("a.adx", f).c_str()), 0);
    EXPECT_EQ(d.coef1, 7334);
    EXPECT_EQ(d.coef2, -3283);
    std::vector<int16_t> s = DecodeAllAdx(&d);
    Adx_Close(&d);
    // One 18-byte mono frame after the 32-byte header decodes to 32 samples, matching the total of
    // 32 in the header.
    ASSERT_EQ(s.size(), 32u);
    // 1*256; -1*256 + (7334*256 >> 12); 7*256 + ((7334*202 - 3283*256) >> 12);
    // -8*256 + ((7334*1948 - 3283*202) >> 12)
    EXPECT_EQ(s[0], 256);
    EXPECT_EQ(s[1], 202);
    EXPECT_EQ(s[2], 1948);
    EXPECT_EQ(s[3], -2048 + ((7334 * 1948 - 3283 * 202) >> 12));
    // Zero nibbles: the predictor alone, with arithmetic shifts of negative sums.
    int h1 = s[3], h2 = s[2];
    // Each expected value uses the two previous outputs, shifted as the decoder must do it, so a
    // single wrong step shows up at its own index.
    for (int i = 4; i < 30; i++) {
        int e = (7334 * h1 - 3283 * h2) >> 12;
        EXPECT_EQ(s[i], e) << i;
        h2 = h1;
        h1 = e;
    }
    // The last checked sample adds the same -2048 term as s[3] on top of the predictor.
    EXPECT_EQ(s[30], -2048 + ((7334 * h1 - 3283 * h2) >> 12));
}

// Each case changes one byte of an otherwise valid stereo header and expects Adx_Open's negative
// code for it. 36 bytes of zero frames are appended so that only the header change can cause the
// failure. After a refusal, fp must be null and the WAV stream wrapper must refuse the same file.
TEST_F(AudioFiles, AdxHeaderChecksGiveTheirErrorCodes) {
    struct Case {
        int offset;
        uint8_t value;
        int expect;
    } cases[] = {
        {0, 0x81, -2}, {1, 0x01, -2}, {4, 2, -3}, {5, 16, -4}, {6, 8, -4}, {7, 0, -5}, {7, 3, -5},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = AdxHeader(2, 44100, 32);
        f.resize(f.size() + 36, 0);
        f[(size_t)c.offset] = c.value;
        AdxDecoder d;
        EXPECT_EQ(Adx_Open(&d, Write("h.adx", f).c_str()), c.expect) << c.offset;
        EXPECT_EQ(d.fp, nullptr);
        EXPECT_EQ(MusicRW_OpenAdx((dir + "/h.adx").c_str()), nullptr);
    }
    AdxDecoder d;
    std::vector<uint8_t> shortFile = AdxHeader(2, 44100, 32);
    // 19 bytes stop well before the 32-byte data start and give -1, the same code as a missing
    // file.
    shortFile.resize(19);
    EXPECT_EQ(Adx_Open(&d, Write("s.adx", shortFile).c_str()), -1);
    EXPECT_EQ(Adx_Open(&d, (dir + "/missing.adx").c_str()), -1);
}

// Only 44100 Hz with a cutoff of 500 yields the fixed pair checked directly. For 22050 Hz the
// expected values are recomputed from the second-order filter formula, scaled by 4096 and
// truncated by the int casts.
TEST(AdxCoefficients, FixedPairAndFormula) {
    int c1, c2;
    Adx_Coefficients(44100, 500, &c1, &c2);
    EXPECT_EQ(c1, 7334);
    EXPECT_EQ(c2, -3283);
    Adx_Coefficients(22050, 500, &c1, &c2);
    double a = std::sqrt(2.0) - std::cos(2.0 * M_PI * 500 / 22050), b = std::sqrt(2.0) - 1.0;
    double c = (a - std::sqrt((a + b) * (a - b))) / b;
    EXPECT_EQ(c1, (int)(2 * c * 4096));
    EXPECT_EQ(c2, (int)(-c * c * 4096));
    // Hostile headers: a rate of 0 or a cutoff above the rate must not reach undefined casts.
    Adx_Coefficients(0, 500, &c1, &c2);
    EXPECT_EQ(c1, 0);
    Adx_Coefficients(1000, 60000, &c1, &c2);
    EXPECT_LE(std::abs(c1), 65536);
}

// 40 stereo frames need two 32-sample groups per channel, each 18 bytes per channel, hence 32 + 2
// * 2 * 18 bytes. The second group is only 8 frames full, so exactly 80 samples (160 bytes) must
// come out, again after a rewind.
TEST_F(AudioFiles, AdxShortLastGroupOutputsOnlyTheTotal) {
    std::vector<int16_t> pcm(40 * 2, 1000);
    std::vector<uint8_t> f = Gen_EncodeAdx(pcm, 2, 44100, 500);
    ASSERT_EQ(f.size(), 32u + 2 * 2 * 18);
    AdxDecoder d;
    ASSERT_EQ(Adx_Open(&d, Write("t.adx", f).c_str()), 0);
    EXPECT_EQ(Adx_PcmBytes(&d), 40u * 2 * 2);
    EXPECT_EQ(DecodeAllAdx(&d).size(), 80u);
    Adx_Rewind(&d);
    EXPECT_EQ(DecodeAllAdx(&d).size(), 80u);
    Adx_Close(&d);
}

TEST_F(AudioFiles, AdxAndAdpRoundTripASineSweep) {
    std::vector<int16_t> sweep = SineSweep(44100, 1.0);
    AdxDecoder ax;
    ASSERT_EQ(Adx_Open(&ax, Write("s.adx", Gen_EncodeAdx(sweep, 2, 44100, 500)).c_str()), 0);
    std::vector<int16_t> adx = DecodeAllAdx(&ax);
    Adx_Close(&ax);
    ASSERT_EQ(adx.size(), sweep.size());
    double snrAdx = SnrDb(sweep, adx);
    EXPECT_GT(snrAdx, 30.0);

    AdpDecoder ap;
    // This ADP file has no header: rate and channel count come from the caller, and PcmBytes must
    // equal two bytes per sweep sample.
    ASSERT_EQ(Adp_Open(&ap, Write("s.adp", Gen_EncodeAdp(sweep, 2)).c_str(), 44100, 2), 0);
    EXPECT_EQ(Adp_PcmBytes(&ap), sweep.size() * 2);
    std::vector<int16_t> adp = DecodeAllAdp(&ap);
    Adp_Close(&ap);
    ASSERT_EQ(adp.size(), sweep.size());
    double snrAdp = SnrDb(sweep, adp);
    EXPECT_GT(snrAdp, 25.0);

    // Mono ADP: two samples per byte.
    std::vector<int16_t> mono(sweep.size() / 2);
    for (size_t i = 0; i < mono.size(); i++)
        mono[i] = sweep[i * 2];
    ASSERT_EQ(Adp_Open(&ap, Write("m.adp", Gen_EncodeAdp(mono, 1)).c_str(), 44100, 1), 0);
    std::vector<int16_t> adpMono = DecodeAllAdp(&ap);
    Adp_Close(&ap);
    EXPECT_GT(SnrDb(mono, adpMono), 25.0);
    // The SNR values go into gtest's XML report as well as stdout.
    RecordProperty("adx_snr_db", std::to_string(snrAdx));
    RecordProperty("adp_snr_db", std::to_string(snrAdp));
    printf("sine sweep SNR: ADX %.1f dB, ADP %.1f dB\n", snrAdx, snrAdp);
}

TEST_F(AudioFiles, AdpMonoByteDecodesLowNibbleFirst) {
    AdpDecoder d;
    // One byte yields two samples in both modes. Integer division gives 127*3/8 = 47 and 127*5/8 =
    // 79, so mono produces 47 and then 126. Stereo puts the high nibble on the left, so the second
    // value comes first.
    ASSERT_EQ(Adp_Open(&d, Write("b.adp", {0x21}).c_str(), 44100, 1), 0);
    std::vector<int16_t> s = DecodeAllAdp(&d);
    Adp_Close(&d);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], 127 * 3 / 8);              // nibble 1
    EXPECT_EQ(s[1], 127 * 3 / 8 + 127 * 5 / 8);   // nibble 2, step back at its floor of 127
    // Stereo: high nibble left.
    ASSERT_EQ(Adp_Open(&d, Write("b2.adp", {0x21}).c_str(), 44100, 2), 0);
    s = DecodeAllAdp(&d);
    Adp_Close(&d);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], 127 * 5 / 8);
    EXPECT_EQ(s[1], 127 * 3 / 8);
    // Three channels are refused with -2 even though the file exists; a missing file gives -1.
    EXPECT_EQ(Adp_Open(&d, (dir + "/b.adp").c_str(), 44100, 3), -2);
    EXPECT_EQ(Adp_Open(&d, (dir + "/none.adp").c_str(), 44100, 2), -1);
}

// Truncated frames, a sample count beyond the file and a data offset past the end: the
// decoder and the stream end cleanly (the sanitizers watch the reads).
TEST_F(AudioFiles, HostileAdxFilesEndCleanly) {
    std::vector<int16_t> pcm = SineSweep(22050, 0.1);
    std::vector<uint8_t> good = Gen_EncodeAdx(pcm, 2, 22050, 500);
    // groups counts 36-byte stereo groups after the 32-byte header, each worth 32 frames, which
    // the maxSamples bounds below rely on.
    size_t groups = (good.size() - 32) / 36;

    // Cutting 20 bytes damages the last group, so at most groups - 1 groups of 32 stereo frames
    // may decode.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 20);   // last group cut
    std::vector<uint8_t> overclaim = good;
    overclaim[12] = 0x7F;                                             // ~2 billion samples
    std::vector<uint8_t> pastEnd = good;
    pastEnd[2] = 0xFF;
    pastEnd[3] = 0xF0;                                                // data at 65524
    std::vector<uint8_t> rate0 = good;
    // A rate of 0 still opens and decodes at most the source's samples; only the WAV stream
    // refuses it.
    rate0[8] = rate0[9] = rate0[10] = rate0[11] = 0;
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        size_t maxSamples;
    } cases[] = {
        {"truncated", &truncated, (groups - 1) * 32 * 2},
        {"overclaim", &overclaim, groups * 32 * 2},
        {"pastEnd", &pastEnd, 0},
        {"rate0", &rate0, pcm.size()},
    };
    // Each case must open, decode no more than its bound, report PcmBytes within the bound, and
    // serve through the stream exactly the size that the stream advertises.
    for (const Case& c : cases) {
        std::string p = Write("x.adx", *c.bytes);
        AdxDecoder d;
        ASSERT_EQ(Adx_Open(&d, p.c_str()), 0) << c.name;
        std::vector<int16_t> s = DecodeAllAdx(&d);
        EXPECT_LE(s.size(), c.maxSamples) << c.name;
        EXPECT_LE(Adx_PcmBytes(&d), c.maxSamples * 2) << c.name;
        Adx_Close(&d);

        SDL_RWops* rw = MusicRW_OpenAdx(p.c_str());
        if (!strcmp(c.name, "rate0")) {
            EXPECT_EQ(rw, nullptr);   // no WAV stream at rate 0
            continue;
        }
        ASSERT_NE(rw, nullptr) << c.name;
        // Reads 64 KiB at a time until SDL_RWread returns 0.
        std::vector<uint8_t> buf(1 << 16);
        size_t total = 0, got;
        while ((got = SDL_RWread(rw, buf.data(), 1, buf.size())) > 0)
            total += got;
        EXPECT_LE(total, 44 + c.maxSamples * 2) << c.name;
        EXPECT_EQ((Sint64)total, SDL_RWsize(rw)) << c.name;
        SDL_RWclose(rw);
    }
}

TEST_F(AudioFiles, VirtualWavStreamServesHeaderAndSeeksByRedecoding) {
    std::vector<int16_t> pcm = SineSweep(22050, 0.3);
    std::string p = Write("v.adx", Gen_EncodeAdx(pcm, 2, 22050, 500));
    AdxDecoder d;
    ASSERT_EQ(Adx_Open(&d, p.c_str()), 0);
    std::vector<int16_t> direct = DecodeAllAdx(&d);
    Adx_Close(&d);

    SDL_RWops* rw = MusicRW_OpenAdx(p.c_str());
    ASSERT_NE(rw, nullptr);
    Sint64 size = SDL_RWsize(rw);
    // The stream is a 44-byte WAV header followed by exactly the directly decoded PCM.
    ASSERT_EQ(size, 44 + (Sint64)direct.size() * 2);
    std::vector<uint8_t> all((size_t)size);
    ASSERT_EQ(SDL_RWread(rw, all.data(), 1, all.size()), all.size());
    EXPECT_EQ(memcmp(all.data(), "RIFF", 4), 0);
    EXPECT_EQ(memcmp(all.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(all[22], 2);                                   // channels
    EXPECT_EQ(all[24] | (all[25] << 8), 22050);              // rate
    EXPECT_EQ(memcmp(all.data() + 44, direct.data(), direct.size() * 2), 0);

    // Back to an earlier point (the mixer's loop): re-decoded from the first frame.
    EXPECT_EQ(SDL_RWseek(rw, 100, RW_SEEK_SET), 100);
    std::vector<uint8_t> again(5000);
    ASSERT_EQ(SDL_RWread(rw, again.data(), 1, again.size()), again.size());
    EXPECT_EQ(memcmp(again.data(), all.data() + 100, again.size()), 0);
    // Forward past the decoder: skipped by decoding.
    EXPECT_EQ(SDL_RWseek(rw, 20000, RW_SEEK_CUR), 25100);
    ASSERT_EQ(SDL_RWread(rw, again.data(), 1, 1000), 1000u);
    EXPECT_EQ(memcmp(again.data(), all.data() + 25100, 1000), 0);
    // Seeks are clamped; an unknown origin fails; writing writes nothing.
    EXPECT_EQ(SDL_RWseek(rw, 10, RW_SEEK_END), size);
    EXPECT_EQ(SDL_RWseek(rw, -10, RW_SEEK_SET), 0);
    EXPECT_EQ(SDL_RWseek(rw, 0, 7), -1);
    EXPECT_EQ(SDL_RWwrite(rw, all.data(), 1, 4), 0u);
    SDL_RWclose(rw);

    // Raw PCM: the file itself behind the header; ADP: four bytes per file byte.
    std::vector<uint8_t> raw = Gen_BuildRaw16(pcm);
    raw.push_back(7);   // a trailing partial frame is not served
    rw = MusicRW_OpenSon(Write("r.son", raw).c_str(), 44100, 2, 16);
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(SDL_RWsize(rw), 44 + (Sint64)raw.size() - 1);
    // Skips the 44-byte header so the read returns only the file's own bytes.
    SDL_RWseek(rw, 44, RW_SEEK_SET);
    std::vector<uint8_t> back(raw.size());
    EXPECT_EQ(SDL_RWread(rw, back.data(), 1, back.size()), raw.size() - 1);
    EXPECT_EQ(memcmp(back.data(), raw.data(), raw.size() - 1), 0);
    SDL_RWclose(rw);

    // The ADP stream's size depends only on the sample count (44 + two bytes per sample), even
    // though it is opened at 44100 Hz for PCM encoded from 22050 Hz.
    rw = MusicRW_OpenAdp(Write("r.adp", Gen_EncodeAdp(pcm, 2)).c_str(), 44100, 2);
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(SDL_RWsize(rw), 44 + (Sint64)pcm.size() * 2);
    SDL_RWclose(rw);
    EXPECT_EQ(MusicRW_OpenSon((dir + "/none.son").c_str(), 44100, 2, 16), nullptr);
    EXPECT_EQ(MusicRW_OpenAdp((dir + "/r.adp").c_str(), 44100, 5), nullptr);
}

// Deterministic corruption of valid files: every variant opens or is refused, and reading
// the whole stream stays inside its buffers (the sanitizers check) and ends.
TEST_F(AudioFiles, CorruptedStreamsStayInBounds) {
    // The seed is fixed, so every run applies the same corruptions. Even rounds corrupt the ADX
    // file, odd rounds the ADP file.
    std::vector<int16_t> pcm = SineSweep(22050, 0.05);
    const std::vector<uint8_t> adx = Gen_EncodeAdx(pcm, 2, 22050, 500);
    const std::vector<uint8_t> adp = Gen_EncodeAdp(pcm, 2);
    uint32_t seed = 12345;
    // Linear congruential step modulo 2^32; the value returned is bits 16-30, from 0 to 32767.
    auto next = [&]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    std::vector<uint8_t> buf(3000);
    for (int round = 0; round < 300; round++) {
        int isAdx = round % 2 == 0;
        std::vector<uint8_t> f = isAdx ? adx : adp;
        int edits = 1 + (int)(next() % 6);
        for (int e = 0; e < edits; e++) {
            // For ADX an extra draw chooses, about half the time, an offset inside the 32-byte
            // header, so header fields are hit often; other edits fall anywhere in the file.
            size_t at = next() % (isAdx && next() % 2 ? 32 : f.size());
            f[at] = (uint8_t)next();
        }
        // One round in three also truncates the file to a random shorter length, which can be 0.
        if (next() % 3 == 0)
            f.resize(next() % f.size());
        std::string p = Write(isAdx ? "c.adx" : "c.adp", f);
        SDL_RWops* rw = isAdx ? MusicRW_OpenAdx(p.c_str()) : MusicRW_OpenAdp(p.c_str(), 44100, 2);
        if (!rw)
            continue;
        Sint64 size = SDL_RWsize(rw);
        size_t total = 0, got;
        while ((got = SDL_RWread(rw, buf.data(), 1, buf.size())) > 0)
            total += got;
        // Whatever was corrupted, the bytes served never exceed the size advertised when the
        // stream opened.
        EXPECT_LE((Sint64)total, size) << round;
        // A seek back below the current position forces a re-decode from the first frame on the
        // corrupted data.
        SDL_RWseek(rw, 44 + (Sint64)(next() % 4000), RW_SEEK_SET);   // back: a re-decode
        SDL_RWread(rw, buf.data(), 1, buf.size());
        SDL_RWclose(rw);
    }
}
