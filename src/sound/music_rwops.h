// Music streams presented to the mixer as WAV files: raw PCM, ADX and ADP behind one
// read/seek stream. The mixer's audio thread owns a stream once it has been handed over.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>

#include "sound/adp.h"
#include "sound/adx.h"

enum MusicSrcMode { MUSICSRC_RAW = 0, MUSICSRC_ADX = 1, MUSICSRC_ADP = 2 };

struct MusicSrc {
    uint8_t header[44];      // canonical RIFF/WAVE header
    uint32_t pos;            // read position in the virtual WAV file
    uint32_t dataSize;       // PCM bytes
    uint32_t total;          // 44 + dataSize
    int mode;                // MusicSrcMode
    FILE* fp;                // raw mode
    uint32_t sonDataStart;   // raw mode: PCM starts here in the file
    AdxDecoder adx;
    AdpDecoder adp;
    uint32_t decodedPos;     // PCM bytes decoded so far
};

// Each returns a stream presenting a 16-bit PCM WAV file, or NULL (logged).
// Raw: the whole file is sample data at the given format.
SDL_RWops* MusicRW_OpenSon(const char* path, int rate, int channels, int bits);
SDL_RWops* MusicRW_OpenAdx(const char* path);
SDL_RWops* MusicRW_OpenAdp(const char* path, int rate, int channels);
