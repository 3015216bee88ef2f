// Cursor over untrusted track file bytes: a read past the end sets a sticky error and gives 0.
#pragma once

#include <cstddef>
#include <cstdint>

struct TrackReader {
    const uint8_t* data;
    size_t len;
    size_t pos;
    int error;
};

inline void TR_Init(TrackReader* r, const uint8_t* data, size_t len) {
    r->data = data;
    r->len = len;
    r->pos = 0;
    r->error = 0;
}

inline int TR_Need(TrackReader* r, size_t n) {
    if (r->error || n > r->len - r->pos) {
        r->error = 1;
        r->pos = r->len;
        return 0;
    }
    return 1;
}

inline unsigned TR_U8(TrackReader* r) {
    if (!TR_Need(r, 1))
        return 0;
    return r->data[r->pos++];
}

inline unsigned TR_LE16(TrackReader* r) {
    if (!TR_Need(r, 2))
        return 0;
    const uint8_t* p = r->data + r->pos;
    r->pos += 2;
    return static_cast<unsigned>(p[0] | (p[1] << 8));
}

inline int TR_S16(TrackReader* r) {
    return static_cast<int16_t>(TR_LE16(r));
}

inline int32_t TR_LE32(TrackReader* r) {
    if (!TR_Need(r, 4))
        return 0;
    const uint8_t* p = r->data + r->pos;
    r->pos += 4;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

inline void TR_Skip(TrackReader* r, size_t n) {
    if (TR_Need(r, n))
        r->pos += n;
}

// Little-endian fields at a fixed offset of a buffer already checked by the caller.
inline int32_t TR_Peek32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline int TR_PeekS16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline unsigned TR_PeekU16(const uint8_t* p) {
    return static_cast<unsigned>(p[0] | (p[1] << 8));
}

#include <vector>

// Reads at most maxLen + 1 bytes of a file (so the caller can tell an oversized one).
// 0 when it cannot be opened.
int ReadTrackFile(const char* path, std::vector<uint8_t>& out, size_t maxLen);

// Wraps a 64-bit intermediate into 32 bits the way the original integer arithmetic does.
inline int32_t Wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
