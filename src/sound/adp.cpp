// ADP stream decoder. The file is nothing but ADPCM bytes: in stereo each byte is one
// frame (high nibble left, low nibble right); in mono each byte is two samples, low
// nibble first. Rate and channel count come from the caller.
#include "sound/adp.h"

#include <cstring>

int Adp_Open(AdpDecoder* d, const char* path, int rate, int channels) {
    memset(d, 0, sizeof(*d));
    if (channels != 1 && channels != 2)
        return -2;
    FILE* fp = fopen(path, "rb");
    if (!fp)
        return -1;
    long size = -1;
    if (fseek(fp, 0, SEEK_END) == 0)
        size = ftell(fp);
    if (size < 0) {
        fclose(fp);
        return -1;
    }
    // Four PCM bytes per file byte must still fit a WAV stream's 32-bit size.
    uint64_t bytes = (uint64_t)size;
    const uint64_t maxBytes = (0xFFFFFFFFull - 44) / 4;
    d->tooLong = bytes > maxBytes;
    if (bytes > maxBytes)
        bytes = maxBytes;
    d->fp = fp;
    d->channels = channels;
    d->sampleRate = rate;
    d->fileBytes = (uint32_t)bytes;
    d->pcmBytes = d->fileBytes * 4u;
    Adp_Rewind(d);
    return 0;
}

void Adp_Rewind(AdpDecoder* d) {
    if (d->fp)
        fseek(d->fp, 0, SEEK_SET);
    d->cur[0] = d->cur[1] = 0;
    d->quant[0] = d->quant[1] = 127;
    d->obytePos = d->obyteCount = 0;
    d->inpos = d->inlen = 0;
    d->bytesIn = 0;
}

static int NextByte(AdpDecoder* d) {
    if (d->bytesIn >= d->fileBytes)
        return -1;
    if (d->inpos >= d->inlen) {
        d->inpos = 0;
        d->inlen = d->fp ? (int)fread(d->inbuf, 1, sizeof(d->inbuf), d->fp) : 0;
        if (d->inlen <= 0)
            return -1;
    }
    d->bytesIn++;
    return d->inbuf[d->inpos++];
}

static void Put16(uint8_t* o, int v) {
    o[0] = (uint8_t)(v & 0xFF);
    o[1] = (uint8_t)(((unsigned)v >> 8) & 0xFF);
}

int Adp_Read(AdpDecoder* d, uint8_t* out, int len) {
    int done = 0;
    while (done < len) {
        if (d->obytePos >= d->obyteCount) {
            int b = NextByte(d);
            if (b < 0)
                break;
            if (d->channels == 2) {
                Put16(d->obuf, Adp_Step(&d->cur[0], &d->quant[0], b >> 4));
                Put16(d->obuf + 2, Adp_Step(&d->cur[1], &d->quant[1], b & 15));
            } else {
                Put16(d->obuf, Adp_Step(&d->cur[0], &d->quant[0], b & 15));
                Put16(d->obuf + 2, Adp_Step(&d->cur[0], &d->quant[0], b >> 4));
            }
            d->obytePos = 0;
            d->obyteCount = 4;
        }
        int n = d->obyteCount - d->obytePos;
        if (n > len - done)
            n = len - done;
        memcpy(out + done, d->obuf + d->obytePos, (size_t)n);
        d->obytePos += n;
        done += n;
    }
    return done;
}

uint32_t Adp_PcmBytes(const AdpDecoder* d) {
    return d->pcmBytes;
}

void Adp_Close(AdpDecoder* d) {
    if (d->fp)
        fclose(d->fp);
    d->fp = nullptr;
}
