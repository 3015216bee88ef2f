// The virtual WAV stream the mixer reads music from. Bytes 0..43 are a built header;
// PCM byte k is read from the raw file or decoded on demand. A seek backwards rewinds the
// decoder and decodes from the start, so the mixer's looping re-decodes from the top.
#include "sound/music_rwops.h"

#include <cstring>
#include <new>

#include "core/util.h"

// A canonical PCM WAV header: 12 bytes of RIFF chunk, 24 of fmt chunk and 8 of data chunk header.
#define WAV_HEADER_BYTES 44
// Bytes decoded per step while skipping forward; the stack scratch buffer in SeekDecoder has this
// size.
#define SKIP_PIECE 4096

static void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static void PutLE16(uint8_t* p, unsigned v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// dataSize must be set before this call. The RIFF size is dataSize + 36, which is total minus its
// own 8 bytes; for 16-bit stereo at 44100 Hz the byte rate is 176400 and the block align is 4.
static void BuildHeader(MusicSrc* src, uint32_t rate, int channels, int bits) {
    uint8_t* h = src->header;
    int bytesPerSample = bits / 8;
    memcpy(h, "RIFF", 4);
    PutLE32(h + 4, src->dataSize + 36);
    memcpy(h + 8, "WAVE", 4);
    memcpy(h + 12, "fmt ", 4);
    PutLE32(h + 16, 16);
    PutLE16(h + 20, 1);
    PutLE16(h + 22, (unsigned)channels);
    PutLE32(h + 24, rate);
    PutLE32(h + 28, rate * (uint32_t)bytesPerSample * (uint32_t)channels);
    PutLE16(h + 32, (unsigned)(channels * bytesPerSample));
    PutLE16(h + 34, (unsigned)bits);
    memcpy(h + 36, "data", 4);
    PutLE32(h + 40, src->dataSize);
    src->total = WAV_HEADER_BYTES + src->dataSize;
}

// decodedPos records the PCM offset the decoder has reached, which lets SeekDecoder tell whether a
// target lies ahead or behind. In raw mode nothing is decoded and 0 is returned.
static int DecodeMore(MusicSrc* src, uint8_t* out, int len) {
    int n = 0;
    if (src->mode == MUSICSRC_ADX)
        n = Adx_Read(&src->adx, out, len);
    else if (src->mode == MUSICSRC_ADP)
        n = Adp_Read(&src->adp, out, len);
    src->decodedPos += (uint32_t)n;
    return n;
}

// Brings the decoder to PCM offset k. 0 when the stream ends before it.
static int SeekDecoder(MusicSrc* src, uint32_t k) {
    // The decoders can only move forward, so a target behind them means rewinding to the first
    // sample and decoding up to k again.
    if (k < src->decodedPos) {
        if (src->mode == MUSICSRC_ADX)
            Adx_Rewind(&src->adx);
        else
            Adp_Rewind(&src->adp);
        src->decodedPos = 0;
    }
    uint8_t scratch[SKIP_PIECE];
    // Skipped PCM is decoded into scratch and thrown away, one piece at a time.
    while (src->decodedPos < k) {
        uint32_t want = k - src->decodedPos;
        if (want > SKIP_PIECE)
            want = SKIP_PIECE;
        if (DecodeMore(src, scratch, (int)want) == 0)
            return 0;
    }
    return 1;
}

// Header bytes come from memory and PCM bytes from the file or the decoder, possibly both in one
// call. The result counts whole items of size bytes.
static size_t MusicRW_Read(SDL_RWops* ctx, void* ptr, size_t size, size_t maxnum) {
    MusicSrc* src = (MusicSrc*)ctx->hidden.unknown.data1;
    if (!src || size == 0 || maxnum == 0)
        return 0;
    // Keeps size * maxnum from overflowing size_t.
    if (maxnum > SIZE_MAX / size)
        maxnum = SIZE_MAX / size;
    size_t want = size * maxnum;
    uint8_t* out = (uint8_t*)ptr;
    size_t done = 0;
    while (done < want && src->pos < src->total) {
        size_t room = want - done;
        if (src->pos < WAV_HEADER_BYTES) {
            size_t n = WAV_HEADER_BYTES - src->pos;
            if (n > room)
                n = room;
            memcpy(out + done, src->header + src->pos, n);
            src->pos += (uint32_t)n;
            done += n;
            continue;
        }
        uint32_t k = src->pos - WAV_HEADER_BYTES;
        size_t n = src->total - src->pos;
        if (n > room)
            n = room;
        // Caps one piece at 256 MiB so the int cast passed to DecodeMore stays positive.
        if (n > 0x10000000)
            n = 0x10000000;
        size_t got = 0;
        if (src->mode == MUSICSRC_RAW) {
            // Raw data is addressed directly: each piece seeks to sonDataStart + k, so a mixer
            // seek costs nothing here.
            if (src->fp && fseek(src->fp, (long)src->sonDataStart + (long)k, SEEK_SET) == 0)
                got = fread(out + done, 1, n, src->fp);
        } else if (SeekDecoder(src, k)) {
            got = (size_t)DecodeMore(src, out + done, (int)n);
        }
        if (got == 0)
            break;   // the file ended early: this request ends here
        src->pos += (uint32_t)got;
        done += got;
    }
    return done / size;
}

static Sint64 MusicRW_Size(SDL_RWops* ctx) {
    MusicSrc* src = (MusicSrc*)ctx->hidden.unknown.data1;
    return src ? (Sint64)src->total : -1;
}

// Only moves pos, clamped to 0..total; the decoder is brought there on the next read by
// SeekDecoder.
static Sint64 MusicRW_Seek(SDL_RWops* ctx, Sint64 offset, int whence) {
    MusicSrc* src = (MusicSrc*)ctx->hidden.unknown.data1;
    if (!src)
        return -1;
    Sint64 base;
    switch (whence) {
    case RW_SEEK_SET: base = 0; break;
    case RW_SEEK_CUR: base = src->pos; break;
    case RW_SEEK_END: base = src->total; break;
    default: return -1;
    }
    Sint64 p = base + offset;
    if (p < 0)
        p = 0;
    if (p > (Sint64)src->total)
        p = src->total;
    src->pos = (uint32_t)p;
    return p;
}

// The stream is read-only, so no bytes are ever written.
static size_t MusicRW_Write(SDL_RWops*, const void*, size_t, size_t) {
    return 0;
}

// Closes the decoder chosen by mode, then the raw file, then deletes the source.
static void FreeSrc(MusicSrc* src) {
    if (!src)
        return;
    if (src->mode == MUSICSRC_ADX)
        Adx_Close(&src->adx);
    else if (src->mode == MUSICSRC_ADP)
        Adp_Close(&src->adp);
    if (src->fp)
        fclose(src->fp);
    delete src;
}

static int MusicRW_Close(SDL_RWops* ctx) {
    if (ctx) {
        FreeSrc((MusicSrc*)ctx->hidden.unknown.data1);
        SDL_FreeRW(ctx);
    }
    return 0;
}

// Takes ownership of src: it is freed here if the allocation fails, and by MusicRW_Close
// otherwise.
static SDL_RWops* WrapSrc(MusicSrc* src) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        FreeSrc(src);
        return nullptr;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = MusicRW_Size;
    rw->seek = MusicRW_Seek;
    rw->read = MusicRW_Read;
    rw->write = MusicRW_Write;
    rw->close = MusicRW_Close;
    rw->hidden.unknown.data1 = src;
    return rw;
}

static MusicSrc* NewSrc(int mode) {
    // Returns nullptr instead of throwing when memory runs out; the zeroed fields give decodedPos
    // 0 and fp null.
    MusicSrc* src = new (std::nothrow) MusicSrc;
    if (src) {
        memset(src, 0, sizeof(*src));
        src->mode = mode;
    }
    return src;
}

// A stream must describe a rate the mixer can convert from.
static int ValidRate(uint32_t rate) {
    return rate >= 1000 && rate <= 384000;
}

SDL_RWops* MusicRW_OpenSon(const char* path, int rate, int channels, int bits) {
    if (!ValidRate((uint32_t)rate) || (channels != 1 && channels != 2) || (bits != 8 && bits != 16))
        return nullptr;
    FILE* fp = fopen(path, "rb");
    if (!fp)
        return nullptr;
    long size = -1;
    if (fseek(fp, 0, SEEK_END) == 0)
        size = ftell(fp);
    if (size < 0) {
        fclose(fp);
        return nullptr;
    }
    MusicSrc* src = NewSrc(MUSICSRC_RAW);
    if (!src) {
        fclose(fp);
        return nullptr;
    }
    uint64_t data = (uint64_t)size;
    // Bytes per sample frame, for example 4 for 16-bit stereo.
    uint32_t align = (uint32_t)(channels * bits / 8);
    // Keeps header plus data within the 32-bit sizes of the WAV header.
    if (data > 0xFFFFFFFFull - WAV_HEADER_BYTES) {
        LogBadFile(path, "longer than a sound stream can be; the rest is not played");
        data = 0xFFFFFFFFull - WAV_HEADER_BYTES;
    } else if (data % align != 0) {
        LogBadFile(path, "ends inside a sample frame; that part is not played");
    }
    src->fp = fp;
    src->sonDataStart = 0;
    // A 1003-byte 16-bit stereo file gives dataSize 1000.
    src->dataSize = (uint32_t)(data - data % align);   // a trailing partial frame is dropped
    BuildHeader(src, (uint32_t)rate, channels, bits);
    return WrapSrc(src);
}

SDL_RWops* MusicRW_OpenAdx(const char* path) {
    MusicSrc* src = NewSrc(MUSICSRC_ADX);
    if (!src)
        return nullptr;
    int r = Adx_Open(&src->adx, path);
    if (r != 0) {
        // -1 means the file is missing or shorter than the header, which is not logged; other
        // codes mean a wrong format.
        if (r != -1)
            DebugLog("ADX: %s rejected (error %d)\n", path, r);
        // A failed open leaves the decoder with nothing open, so FreeSrc is told to skip closing
        // it.
        src->mode = MUSICSRC_RAW;
        FreeSrc(src);
        return nullptr;
    }
    if (!ValidRate(src->adx.sampleRate)) {
        DebugLog("ADX: %s rejected (sample rate %u)\n", path, (unsigned)src->adx.sampleRate);
        FreeSrc(src);
        return nullptr;
    }
    // The stream ends at totalSamples, the smaller count.
    if (src->adx.claimedSamples > src->adx.totalSamples)
        LogBadFile(path, "its header claims %u samples, the file holds %u; the music ends there",
                   (unsigned)src->adx.claimedSamples, (unsigned)src->adx.totalSamples);
    // The decoder outputs 16-bit PCM, so this is totalSamples x channels x 2.
    src->dataSize = Adx_PcmBytes(&src->adx);
    BuildHeader(src, src->adx.sampleRate, src->adx.channels, 16);
    return WrapSrc(src);
}

SDL_RWops* MusicRW_OpenAdp(const char* path, int rate, int channels) {
    if (!ValidRate((uint32_t)rate))
        return nullptr;
    MusicSrc* src = NewSrc(MUSICSRC_ADP);
    if (!src)
        return nullptr;
    // Adp_Open also rejects a channel count other than 1 or 2.
    if (Adp_Open(&src->adp, path, rate, channels) != 0) {
        src->mode = MUSICSRC_RAW;
        FreeSrc(src);
        return nullptr;
    }
    if (src->adp.tooLong)
        LogBadFile(path, "longer than a sound stream can be; the rest is not played");
    // Each ADP byte yields two 16-bit samples, which is 4 PCM bytes.
    src->dataSize = Adp_PcmBytes(&src->adp);
    BuildHeader(src, (uint32_t)rate, channels, 16);
    return WrapSrc(src);
}
