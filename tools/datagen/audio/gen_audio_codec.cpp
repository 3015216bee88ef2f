// WAV, ADX, ADP and raw PCM writers.
#include "audio/gen_audio_codec.h"

#include <cmath>
#include <cstdlib>

#include "gen_fs.h"
#include "sound/adp.h"
#include "sound/adx.h"

// Lays out the standard 44-byte PCM RIFF header and then the samples; for 100 mono samples at
// 22050 Hz the data size is 200, the RIFF size 236, the byte rate 44100 and the block align 2.
std::vector<uint8_t> Gen_BuildWav16(const std::vector<int16_t>& samples, int rate, int channels) {
    std::vector<uint8_t> b;
    int dataBytes = (int)samples.size() * 2;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    Gen_PutLE32(b, dataBytes + 36);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Gen_PutLE32(b, 16);
    Gen_PutLE16(b, 1);
    Gen_PutLE16(b, channels);
    Gen_PutLE32(b, rate);
    Gen_PutLE32(b, rate * channels * 2);
    Gen_PutLE16(b, channels * 2);
    Gen_PutLE16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Gen_PutLE32(b, dataBytes);
    std::vector<uint8_t> pcm = Gen_BuildRaw16(samples);
    b.insert(b.end(), pcm.begin(), pcm.end());
    return b;
}

std::vector<uint8_t> Gen_BuildRaw16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); i++) {
        // Low byte first; the cast to uint16_t before shifting gives a negative sample its
        // two's-complement high byte, so -2 becomes FE FF.
        b[i * 2] = (uint8_t)(samples[i] & 0xFF);
        b[i * 2 + 1] = (uint8_t)(((uint16_t)samples[i]) >> 8);
    }
    return b;
}

// Quantises one frame against the decoder's own history with a given scale.
// Returns the squared error; fills the 32 nibbles and the final history.
static int64_t QuantiseFrame(const int* x, int scale, int c1, int c2, int h1, int h2, int* nib,
                             int* outH1, int* outH2) {
    int64_t err = 0;
    for (int i = 0; i < ADX_SAMPLES_PER_FRAME; i++) {
        int pred = (c1 * h1 + c2 * h2) >> 12;
        int r = x[i] - pred;
        // Rounds the residual to the nearest multiple of scale, halves away from zero: r = 10 with
        // scale 4 gives 3 and r = -10 gives -3; the next line clamps to the signed 4-bit range.
        int q = r >= 0 ? (r + scale / 2) / scale : -((-r + scale / 2) / scale);
        q = q < -8 ? -8 : (q > 7 ? 7 : q);
        int s = q * scale + pred;   // the decoder's sample, written out for speed
        s = s < -32768 ? -32768 : (s > 32767 ? 32767 : s);
        // The clamp at full scale can make a neighbour closer.
        for (int alt = q - 1; (s == 32767 || s == -32768) && alt <= q + 1; alt += 2) {
            if (alt < -8 || alt > 7)
                continue;
            int sa = Adx_DecodeSample(alt, scale, c1, c2, h1, h2);
            if (abs(sa - x[i]) < abs(s - x[i])) {
                s = sa;
                q = alt;
            }
        }
        err += (int64_t)(s - x[i]) * (s - x[i]);
        nib[i] = q;
        // History advances with the reconstructed sample, not the input, so the next prediction is
        // built from what these nibbles actually reproduce.
        h2 = h1;
        h1 = s;
    }
    *outH1 = h1;
    *outH2 = h2;
    return err;
}

std::vector<uint8_t> Gen_EncodeAdx(const std::vector<int16_t>& samples, int channels, int rate,
                                   int cutoff) {
    const int dataStart = 32;
    // frames counts samples per channel; groups rounds up, so a trailing partial group is filled
    // with zero input by the loop below.
    size_t frames = samples.size() / (size_t)channels;
    size_t groups = (frames + ADX_SAMPLES_PER_FRAME - 1) / ADX_SAMPLES_PER_FRAME;
    std::vector<uint8_t> b;
    b.reserve(dataStart + groups * channels * ADX_FRAME_SIZE);
    Gen_PutU8(b, 0x80);
    Gen_PutU8(b, 0x00);
    Gen_PutBE16(b, dataStart - 4);
    Gen_PutU8(b, 3);
    Gen_PutU8(b, ADX_FRAME_SIZE);
    Gen_PutU8(b, 4);
    Gen_PutU8(b, channels);
    Gen_PutBE32(b, rate);
    Gen_PutBE32(b, (int32_t)frames);
    Gen_PutBE16(b, cutoff);
    b.resize(dataStart + groups * channels * ADX_FRAME_SIZE, 0);
    uint8_t* out = b.data() + dataStart;

    int c1, c2;
    Adx_Coefficients((uint32_t)rate, (uint32_t)cutoff, &c1, &c2);
    int h1[2] = {0, 0}, h2[2] = {0, 0};
    const int16_t* in = samples.data();
    for (size_t f0 = 0; f0 < frames; f0 += ADX_SAMPLES_PER_FRAME) {
        for (int ch = 0; ch < channels; ch++) {
            int x[ADX_SAMPLES_PER_FRAME];
            for (int i = 0; i < ADX_SAMPLES_PER_FRAME; i++)
                x[i] = f0 + i < frames ? in[(f0 + i) * channels + ch] : 0;
            int p1 = h1[ch], p2 = h2[ch], maxRes = 0;
            for (int i = 0; i < ADX_SAMPLES_PER_FRAME; i++) {
                int r = abs(x[i] - ((c1 * p1 + c2 * p2) >> 12));
                if (r > maxRes)
                    maxRes = r;
                p2 = p1;
                p1 = x[i];
            }
            // The scale that just covers the largest residual of the ideal predictor;
            // the quantiser then follows the decoder's own history.
            int scale = (maxRes + 6) / 7;
            // For maxRes 50, (50+6)/7 = 8 and 7*8 = 56 covers it; maxRes 0 gives 0, raised to 1 so
            // QuantiseFrame never divides by zero, and the cap keeps the scale within the two
            // bytes written below.
            scale = scale < 1 ? 1 : (scale > 32767 ? 32767 : scale);
            int best[ADX_SAMPLES_PER_FRAME];
            QuantiseFrame(x, scale, c1, c2, h1[ch], h2[ch], best, &h1[ch], &h2[ch]);
            int bestScale = scale;
            *out++ = (uint8_t)(bestScale >> 8);
            *out++ = (uint8_t)bestScale;
            for (int i = 0; i < ADX_SAMPLES_PER_FRAME; i += 2)
                *out++ = (uint8_t)(((best[i] & 15) << 4) | (best[i + 1] & 15));
        }
    }
    return b;
}

// The nibble whose decoded sample lands closest to x. The decoded value grows with the
// nibble's difference, so only the neighbours of the ideal difference need trying.
static int EncodeAdpSample(int x, int* cur, int* quant) {
    // t is the magnitude in eighths of quant, and m the magnitude whose odd multiple 2m+1 of those
    // eighths is nearest; delta 100 with quant 127 gives t 6.30 and m round(2.65) = 3, so 2, 3 and
    // 4 are tried.
    int delta = x - *cur;
    int neg = delta < 0;
    double t = (double)(neg ? -delta : delta) * 8.0 / *quant;
    int m = (int)std::lround((t - 1.0) / 2.0);
    m = m < 0 ? 0 : (m > 7 ? 7 : m);
    int cands[4] = {m - 1, m, m + 1, -1};
    int bestNib = -1, bestErr = 0;
    for (int k = 0; k < 4; k++) {
        int nib;
        if (k == 3)
            nib = neg ? 0 : 8;   // the smallest step the other way
        else if (cands[k] < 0 || cands[k] > 7)
            continue;
        else
            nib = cands[k] | (neg ? 8 : 0);
        // Each trial steps copies of the state; only the winner advances cur and quant below, and
        // ties keep the earlier candidate.
        int c = *cur, q = *quant;
        int e = abs(Adp_Step(&c, &q, nib) - x);
        if (bestNib < 0 || e < bestErr) {
            bestErr = e;
            bestNib = nib;
        }
    }
    Adp_Step(cur, quant, bestNib);
    return bestNib;
}

std::vector<uint8_t> Gen_EncodeAdp(const std::vector<int16_t>& samples, int channels) {
    std::vector<uint8_t> b;
    // Every stream starts from cur 0 and quant 127; stereo gives each side its own state, while
    // mono runs both nibbles of a byte through channel 0.
    int cur[2] = {0, 0}, quant[2] = {127, 127};
    if (channels == 2) {
        for (size_t i = 0; i + 1 < samples.size(); i += 2) {
            int hi = EncodeAdpSample(samples[i], &cur[0], &quant[0]);
            int lo = EncodeAdpSample(samples[i + 1], &cur[1], &quant[1]);
            Gen_PutU8(b, (unsigned)((hi << 4) | lo));
        }
    } else {
        for (size_t i = 0; i + 1 < samples.size(); i += 2) {
            int lo = EncodeAdpSample(samples[i], &cur[0], &quant[0]);
            int hi = EncodeAdpSample(samples[i + 1], &cur[0], &quant[0]);
            Gen_PutU8(b, (unsigned)((hi << 4) | lo));
        }
    }
    return b;
}
