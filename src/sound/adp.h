// ADP stream decoder: headerless Yamaha-style 4-bit ADPCM.
#pragma once

#include <cstdint>
#include <cstdio>

#define ADP_INBUF_SIZE 4096

struct AdpDecoder {
    FILE* fp;
    int channels;             // 1 or 2, given by the caller
    int sampleRate;           // given by the caller
    uint32_t fileBytes;       // bytes played: the file's, or as many as a WAV stream can hold
    int tooLong;              // the file holds more than that
    uint32_t pcmBytes;        // file bytes x 4
    int cur[2];               // last sample per channel
    int quant[2];             // step per channel
    uint8_t obuf[8];
    int obytePos, obyteCount;
    uint8_t inbuf[ADP_INBUF_SIZE];
    int inpos, inlen;
    uint32_t bytesIn;         // file bytes consumed
};

// One step of the decoder on a channel's state; returns the new sample (shared with the encoder).
static inline int Adp_Step(int* cur, int* quant, int nibble) {
    static const int kDiff[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};
    static const int kScale[8] = {230, 230, 230, 230, 307, 409, 512, 614};
    int c = *cur + *quant * kDiff[nibble & 15] / 8;
    c = c < -32768 ? -32768 : (c > 32767 ? 32767 : c);
    int q = (*quant * kScale[nibble & 7]) >> 8;
    q = q < 127 ? 127 : (q > 24576 ? 24576 : q);
    *cur = c;
    *quant = q;
    return c;
}

// 0, -2 when channels is not 1 or 2, -1 when the file cannot be opened or sized.
int Adp_Open(AdpDecoder* d, const char* path, int rate, int channels);
// Decodes up to len bytes of interleaved 16-bit little-endian PCM; 0 at the end.
int Adp_Read(AdpDecoder* d, uint8_t* out, int len);
void Adp_Rewind(AdpDecoder* d);
uint32_t Adp_PcmBytes(const AdpDecoder* d);
void Adp_Close(AdpDecoder* d);
