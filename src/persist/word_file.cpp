// Fixed-size files of little-endian int32 words.
#include "persist/word_file.h"

#include <cstdio>

#include "core/byte_reader.h"

// Packs int32 words into bytes, least significant byte first, four bytes per word at offset 4 *
// index, and reads them back; DecodeWords accepts only an exact byte length.
void EncodeWords(const int32_t* words, int count, uint8_t* out) {
    for (int i = 0; i < count; i++) {
        uint32_t v = static_cast<uint32_t>(words[i]);
        for (int k = 0; k < 4; k++)
            out[4 * i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

int DecodeWords(const uint8_t* data, size_t len, int32_t* words, int count, char* why, size_t whySize) {
    // A negative count is refused before the multiply; for example, a count of 40 needs len to be
    // exactly 160.
    if (count < 0 || len != static_cast<size_t>(count) * 4) {
        snprintf(why, whySize, "has %zu bytes, not %d", len, count * 4);
        return 0;
    }
    ByteReader r;
    BR_Init(&r, data, len);
    for (int i = 0; i < count; i++)
        words[i] = static_cast<int32_t>(BR_U32LE(&r));
    return 1;
}
