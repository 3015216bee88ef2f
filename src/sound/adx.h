// ADX stream decoder: 4-bit ADPCM frames with a fixed two-tap predictor.
#pragma once

#include <cstdint>
#include <cstdio>

#define ADX_FRAME_SIZE 18
#define ADX_SAMPLES_PER_FRAME 32
#define ADX_HEADER_BYTES 20
#define ADX_INBUF_SIZE 16384

struct AdxDecoder {
    FILE* fp;
    int channels;             // 1 or 2
    uint32_t sampleRate;
    uint32_t totalSamples;    // per channel, capped to what the file holds
    uint32_t claimedSamples;  // per channel, as the header says
    int frameSize;            // 18
    uint32_t dataStart;       // file offset of the first frame
    int coef1, coef2;
    int hist1[2], hist2[2];
    uint8_t obuf[128];        // up to 32 interleaved 16-bit frames
    int obytePos, obyteCount;
    uint32_t samplesDone;
    uint8_t inbuf[ADX_INBUF_SIZE];
    int inpos, inlen;
    int ended;                // a full frame group could not be read
};

// Predictor coefficients of a rate and high-pass cutoff (shared with the data set encoder).
void Adx_Coefficients(uint32_t rate, uint32_t cutoff, int* coef1, int* coef2);
// One sample of the decoder: nibble (-8..7) times scale plus the prediction, clamped.
static inline int Adx_DecodeSample(int nibble, int scale, int coef1, int coef2, int hist1, int hist2) {
    int s = nibble * scale + ((coef1 * hist1 + coef2 * hist2) >> 12);
    return s < -32768 ? -32768 : (s > 32767 ? 32767 : s);
}

// Music stream opener: 0, or -1 (cannot open, shorter than 20 bytes), -2 (magic),
// -3 (encoding), -4 (frame size or bits), -5 (channels). The decoder is left closed on error.
int Adx_Open(AdxDecoder* d, const char* path);
// Decodes up to len bytes of interleaved 16-bit little-endian PCM; 0 at the end.
int Adx_Read(AdxDecoder* d, uint8_t* out, int len);
// Back to the first frame.
void Adx_Rewind(AdxDecoder* d);
// total samples x channels x 2.
uint32_t Adx_PcmBytes(const AdxDecoder* d);
void Adx_Close(AdxDecoder* d);
