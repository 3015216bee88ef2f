// ADX stream decoder.
//
// File layout (big-endian; only the first 20 bytes are read):
//   0  u8[2]  0x80 0x00
//   2  u16    offset of the first frame minus 4
//   4  u8     encoding, 3
//   5  u8     frame size, 18
//   6  u8     bits per sample, 4
//   7  u8     channels, 1 or 2
//   8  u32    sample rate
//   12 u32    samples per channel
//   16 u16    high-pass cutoff frequency
// Data: frame groups of one 18-byte frame per channel, channel 0 first. A frame is a
// signed 16-bit scale followed by 32 signed nibbles, high nibble first.
#include "sound/adx.h"

#include <cmath>
#include <cstring>

void Adx_Coefficients(uint32_t rate, uint32_t cutoff, int* coef1, int* coef2) {
    if (rate == 44100 && cutoff == 500) {
        *coef1 = 7334;
        *coef2 = -3283;
        return;
    }
    *coef1 = 0;
    *coef2 = 0;
    if (rate == 0)
        return;
    double a = std::sqrt(2.0) - std::cos(2.0 * M_PI * (double)cutoff / (double)rate);
    double b = std::sqrt(2.0) - 1.0;
    double c = (a - std::sqrt((a + b) * (a - b))) / b;
    double c1 = 2.0 * c * 4096.0;
    double c2 = -c * c * 4096.0;
    // A cutoff above half the rate has no real solution: such a file decodes without prediction.
    if (!std::isfinite(c1) || !std::isfinite(c2) || std::fabs(c1) > 65536.0 || std::fabs(c2) > 65536.0)
        return;
    *coef1 = (int)c1;
    *coef2 = (int)c2;
}

static uint32_t ReadBE32(const uint8_t* p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

int Adx_Open(AdxDecoder* d, const char* path) {
    memset(d, 0, sizeof(*d));
    FILE* fp = fopen(path, "rb");
    if (!fp)
        return -1;
    uint8_t h[ADX_HEADER_BYTES];
    if (fread(h, 1, sizeof(h), fp) != sizeof(h)) {
        fclose(fp);
        return -1;
    }
    int err = 0;
    if (h[0] != 0x80 || h[1] != 0x00)
        err = -2;
    else if (h[4] != 3)
        err = -3;
    else if (h[5] != ADX_FRAME_SIZE || h[6] != 4)
        err = -4;
    else if (h[7] != 1 && h[7] != 2)
        err = -5;
    if (err) {
        fclose(fp);
        return err;
    }
    long fileSize = -1;
    if (fseek(fp, 0, SEEK_END) == 0)
        fileSize = ftell(fp);
    if (fileSize < 0) {
        fclose(fp);
        return -1;
    }
    d->fp = fp;
    d->channels = h[7];
    d->sampleRate = ReadBE32(h + 8);
    d->frameSize = ADX_FRAME_SIZE;
    d->dataStart = (uint32_t)((h[2] << 8) | h[3]) + 4;
    Adx_Coefficients(d->sampleRate, (uint32_t)((h[16] << 8) | h[17]), &d->coef1, &d->coef2);

    // The header's count is only a claim: keep it within the frames the file holds and
    // within what a WAV stream can describe.
    uint64_t total = ReadBE32(h + 12);
    d->claimedSamples = (uint32_t)total;
    uint64_t groups = 0;
    if ((uint64_t)fileSize > d->dataStart)
        groups = ((uint64_t)fileSize - d->dataStart) / ((uint64_t)ADX_FRAME_SIZE * d->channels);
    if (total > groups * ADX_SAMPLES_PER_FRAME)
        total = groups * ADX_SAMPLES_PER_FRAME;
    uint64_t maxTotal = (0xFFFFFFFFull - 44) / (2ull * d->channels);
    if (total > maxTotal)
        total = maxTotal;
    d->totalSamples = (uint32_t)total;
    Adx_Rewind(d);
    return 0;
}

void Adx_Rewind(AdxDecoder* d) {
    if (d->fp)
        fseek(d->fp, d->dataStart, SEEK_SET);
    d->hist1[0] = d->hist1[1] = 0;
    d->hist2[0] = d->hist2[1] = 0;
    d->obytePos = d->obyteCount = 0;
    d->inpos = d->inlen = 0;
    d->samplesDone = 0;
    d->ended = 0;
}

// Makes at least one frame available in the read buffer; 0 when the file has none left.
static int FillFrame(AdxDecoder* d) {
    if (d->inlen - d->inpos >= ADX_FRAME_SIZE)
        return 1;
    int keep = d->inlen - d->inpos;
    memmove(d->inbuf, d->inbuf + d->inpos, (size_t)keep);
    d->inpos = 0;
    d->inlen = keep;
    if (d->fp) {
        size_t got = fread(d->inbuf + keep, 1, sizeof(d->inbuf) - (size_t)keep, d->fp);
        d->inlen += (int)got;
    }
    return d->inlen - d->inpos >= ADX_FRAME_SIZE;
}

// Decodes one frame group into obuf. 0 at the end of the data.
static int DecodeGroup(AdxDecoder* d) {
    if (d->ended || d->samplesDone >= d->totalSamples)
        return 0;
    int16_t pcm[2][ADX_SAMPLES_PER_FRAME];
    for (int ch = 0; ch < d->channels; ch++) {
        if (!FillFrame(d)) {
            d->ended = 1;
            return 0;
        }
        const uint8_t* f = d->inbuf + d->inpos;
        d->inpos += ADX_FRAME_SIZE;
        int scale = (int16_t)((f[0] << 8) | f[1]);
        int h1 = d->hist1[ch], h2 = d->hist2[ch];
        for (int i = 0; i < ADX_SAMPLES_PER_FRAME; i++) {
            int byte = f[2 + i / 2];
            int nib = (i & 1) ? (byte & 15) : (byte >> 4);
            if (nib >= 8)
                nib -= 16;
            int s = Adx_DecodeSample(nib, scale, d->coef1, d->coef2, h1, h2);
            h2 = h1;
            h1 = s;
            pcm[ch][i] = (int16_t)s;
        }
        d->hist1[ch] = h1;
        d->hist2[ch] = h2;
    }
    uint32_t n = d->totalSamples - d->samplesDone;
    if (n > ADX_SAMPLES_PER_FRAME)
        n = ADX_SAMPLES_PER_FRAME;
    uint8_t* o = d->obuf;
    for (uint32_t i = 0; i < n; i++)
        for (int ch = 0; ch < d->channels; ch++) {
            uint16_t v = (uint16_t)pcm[ch][i];
            *o++ = (uint8_t)(v & 0xFF);
            *o++ = (uint8_t)(v >> 8);
        }
    d->samplesDone += n;
    d->obytePos = 0;
    d->obyteCount = (int)(o - d->obuf);
    return 1;
}

int Adx_Read(AdxDecoder* d, uint8_t* out, int len) {
    int done = 0;
    while (done < len) {
        if (d->obytePos >= d->obyteCount && !DecodeGroup(d))
            break;
        int n = d->obyteCount - d->obytePos;
        if (n > len - done)
            n = len - done;
        memcpy(out + done, d->obuf + d->obytePos, (size_t)n);
        d->obytePos += n;
        done += n;
    }
    return done;
}

uint32_t Adx_PcmBytes(const AdxDecoder* d) {
    return d->totalSamples * (uint32_t)d->channels * 2u;
}

void Adx_Close(AdxDecoder* d) {
    if (d->fp)
        fclose(d->fp);
    d->fp = nullptr;
}
