// WAV, ADX, ADP and raw PCM writers.
#include "gen_audio_codec.h"

#include <cstdlib>

#include "gen_fs.h"
#include "sound/adp.h"
#include "sound/adx.h"

// Lays out a 44-byte PCM header followed by the samples as 16-bit little-endian values. For 1000
// mono samples the data chunk is 2000 bytes, the RIFF size field is 2036 and the whole file is
// 2044 bytes.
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
    // Byte rate and block align follow from 16-bit samples: 44100 Hz stereo gives 176400 bytes a
    // second and 4 bytes a block.
    Gen_PutLE32(b, rate * channels * 2);
    Gen_PutLE16(b, channels * 2);
    Gen_PutLE16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Gen_PutLE32(b, dataBytes);
    for (int16_t s : samples)
        Gen_PutLE16(b, s);
    return b;
}

// The headerless counterpart of the WAV writer: only the little-endian sample bytes, two per
// sample.
std::vector<uint8_t> Gen_BuildRaw16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    b.reserve(samples.size() * 2);
    for (int16_t s : samples)
        Gen_PutLE16(b, s);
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
        // Rounds the residual to the nearest multiple of scale, with halves going away from zero.
        // With scale = 4, r = 10 gives (10 + 2) / 4 = 3 and r = -10 gives -3.
        int q = r >= 0 ? (r + scale / 2) / scale : -((-r + scale / 2) / scale);
        // Clamped to the signed 4-bit range a nibble can hold.
        q = q < -8 ? -8 : (q > 7 ? 7 : q);
        int s = Adx_DecodeSample(q, scale, c1, c2, h1, h2);
        // The clamp at full scale can make a neighbour closer.
        for (int alt = q - 1; (s == 32767 || s == -32768) && alt <= q + 1; alt += 2) {
            // The neighbour search runs only while the decoded sample sits at a 16-bit limit. It
            // tries q - 1 and q + 1 and skips any value outside -8..7.
            if (alt < -8 || alt > 7)
                continue;
            int sa = Adx_DecodeSample(alt, scale, c1, c2, h1, h2);
            if (abs(sa - x[i]) < abs(s - x[i])) {
                s = sa;
                q = alt;
            }
        }
        // The squared error is summed in 64 bits so that 32 large errors cannot overflow the
        // total.
        err += (int64_t)(s - x[i]) * (s - x[i]);
        nib[i] = q;
        // History takes the decoded value s, not x[i], so each sample's quantisation error feeds
        // into the next prediction.
        h2 = h1;
        h1 = s;
    }
    *outH1 = h1;
    *outH2 = h2;
    return err;
}

// Writes a 32-byte big-endian header, then one block per channel for each group of
// ADX_SAMPLES_PER_FRAME sample frames. Each block is a 16-bit scale followed by the nibbles packed
// two to a byte. Predictor history is kept in two slots, one per channel.
std::vector<uint8_t> Gen_EncodeAdx(const std::vector<int16_t>& samples, int channels, int rate,
                                   int cutoff) {
    const int dataStart = 32;
    // Samples are interleaved, so the frame count is per channel; leftover samples that do not
    // fill a whole frame are not counted.
    size_t frames = samples.size() / (size_t)channels;
    std::vector<uint8_t> b;
    Gen_PutU8(b, 0x80);
    Gen_PutU8(b, 0x00);
    // The offset field holds dataStart - 4 = 28, and the loop below pads the header with zeros up
    // to byte 32.
    Gen_PutBE16(b, dataStart - 4);
    Gen_PutU8(b, 3);
    Gen_PutU8(b, ADX_FRAME_SIZE);
    Gen_PutU8(b, 4);
    Gen_PutU8(b, channels);
    Gen_PutBE32(b, rate);
    Gen_PutBE32(b, (int32_t)frames);
    Gen_PutBE16(b, cutoff);
    while (b.size() < (size_t)dataStart)
        Gen_PutU8(b, 0);

    int c1, c2;
    Adx_Coefficients((uint32_t)rate, (uint32_t)cutoff, &c1, &c2);
    int h1[2] = {0, 0}, h2[2] = {0, 0};
    // The last group is padded with zeros past the end of the input, so every block carries a full
    // set of nibbles.
    for (size_t f0 = 0; f0 < frames; f0 += ADX_SAMPLES_PER_FRAME) {
        for (int ch = 0; ch < channels; ch++) {
            int x[ADX_SAMPLES_PER_FRAME];
            for (int i = 0; i < ADX_SAMPLES_PER_FRAME; i++)
                x[i] = f0 + i < frames ? samples[(f0 + i) * channels + ch] : 0;
            // Scale guess from the residual of the ideal predictor, then a few neighbours.
            int p1 = h1[ch], p2 = h2[ch], maxRes = 0;
            for (int i = 0; i < ADX_SAMPLES_PER_FRAME; i++) {
                int r = abs(x[i] - ((c1 * p1 + c2 * p2) >> 12));
                if (r > maxRes)
                    maxRes = r;
                p2 = p1;
                p1 = x[i];
            }
            // Divides by 7, rounding up, so the largest residual fits the top positive nibble. For
            // example, maxRes = 700 gives guess 100, and the tries below then use scales 75, 100
            // and 137.
            int guess = (maxRes + 6) / 7;
            int best[ADX_SAMPLES_PER_FRAME], bestScale = 1, bh1 = 0, bh2 = 0;
            int64_t bestErr = -1;
            static const int kTry[] = {6, 8, 11};
            for (int t : kTry) {
                int scale = guess * t / 8;
                // The clamp gives a silent frame scale 1 and keeps the value within the 16-bit
                // field.
                scale = scale < 1 ? 1 : (scale > 32767 ? 32767 : scale);
                int nib[ADX_SAMPLES_PER_FRAME], oh1, oh2;
                int64_t e = QuantiseFrame(x, scale, c1, c2, h1[ch], h2[ch], nib, &oh1, &oh2);
                // bestErr starts at -1, so the first try is always taken. After that a strict
                // comparison keeps the earlier scale on a tie.
                if (bestErr < 0 || e < bestErr) {
                    bestErr = e;
                    bestScale = scale;
                    bh1 = oh1;
                    bh2 = oh2;
                    for (int i = 0; i < ADX_SAMPLES_PER_FRAME; i++)
                        best[i] = nib[i];
                }
            }
            // The channel's history carries the chosen encoding's decoded tail into the next
            // frame.
            h1[ch] = bh1;
            h2[ch] = bh2;
            Gen_PutBE16(b, bestScale);
            // The even sample goes in the high nibble and the odd one in the low nibble. The & 15
            // turns negative nibbles into their 4-bit two's-complement form, so -3 becomes 13.
            for (int i = 0; i < ADX_SAMPLES_PER_FRAME; i += 2)
                Gen_PutU8(b, (unsigned)(((best[i] & 15) << 4) | (best[i + 1] & 15)));
        }
    }
    return b;
}

// Tries all 16 nibbles on copies of the decoder state and keeps the one whose decoded value is
// closest to x, taking the lowest nibble on ties. It then advances the real state with that
// nibble.
static int EncodeAdpSample(int x, int* cur, int* quant) {
    int bestNib = 0, bestErr = -1;
    for (int n = 0; n < 16; n++) {
        int c = *cur, q = *quant;
        int s = Adp_Step(&c, &q, n);
        int e = abs(s - x);
        if (bestErr < 0 || e < bestErr) {
            bestErr = e;
            bestNib = n;
        }
    }
    Adp_Step(cur, quant, bestNib);
    return bestNib;
}

// Per-channel state starts at cur 0 and quant 127. Stereo puts the left sample in the high nibble
// and the right in the low nibble of each byte. Mono packs two consecutive samples, the first in
// the low nibble. In both cases a trailing unpaired sample is not written.
std::vector<uint8_t> Gen_EncodeAdp(const std::vector<int16_t>& samples, int channels) {
    std::vector<uint8_t> b;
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
