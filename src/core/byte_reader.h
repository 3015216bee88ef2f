// Reading untrusted bytes: a cursor over a file image or a datagram, and the capped file read.
//
// How every loader treats short and hostile input:
// - A read past the end sets the reader's sticky error flag, leaves the cursor at the end and
//   gives 0; every later read gives 0 too. A loader reads a whole record, then checks the flag
//   once: a record cut short is dropped and what was loaded before it stays.
// - A count from the file is capped by the store it fills (or the bytes left), never trusted
//   for an allocation or a loop bound on its own.
// - An offset from the file is checked against the length (offset + size <= len) before it is
//   read; an index is range-checked before it is used.
// - Values are assembled from bytes in an explicit byte order, never by casting a byte
//   pointer to a wider type.
// - A file is read whole with ReadFileCapped, capped at the largest size its format can use;
//   whether a longer file is refused or cut, like what a missing one leaves, is the loader's
//   to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

struct ByteReader {
    const uint8_t* data;
    size_t len;
    size_t pos;
    int error;
};

inline void BR_Init(ByteReader* r, const uint8_t* data, size_t len) {
    r->data = data;
    r->len = data ? len : 0;
    r->pos = 0;
    r->error = 0;
}

inline size_t BR_Left(const ByteReader* r) {
    return r->len - r->pos;
}

// 1 when n more bytes can be read; otherwise sets the error and moves to the end.
inline int BR_Need(ByteReader* r, size_t n) {
    if (r->error || n > r->len - r->pos) {
        r->error = 1;
        r->pos = r->len;
        return 0;
    }
    return 1;
}

inline void BR_Skip(ByteReader* r, size_t n) {
    if (BR_Need(r, n))
        r->pos += n;
}

// Fields at a fixed offset of a buffer whose length the caller has already checked.
inline unsigned BR_PeekU16LE(const uint8_t* p) {
    return static_cast<unsigned>(p[0] | (p[1] << 8));
}
inline unsigned BR_PeekU16BE(const uint8_t* p) {
    return static_cast<unsigned>((p[0] << 8) | p[1]);
}
inline uint32_t BR_PeekU32LE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t BR_PeekU32BE(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline int BR_PeekS16LE(const uint8_t* p) {
    return static_cast<int16_t>(BR_PeekU16LE(p));
}
inline int BR_PeekS16BE(const uint8_t* p) {
    return static_cast<int16_t>(BR_PeekU16BE(p));
}
inline int32_t BR_PeekS32LE(const uint8_t* p) {
    return static_cast<int32_t>(BR_PeekU32LE(p));
}
inline int32_t BR_PeekS32BE(const uint8_t* p) {
    return static_cast<int32_t>(BR_PeekU32BE(p));
}

// The next n bytes in place, or nullptr (and the error set) when they are not all there.
inline const uint8_t* BR_Take(ByteReader* r, size_t n) {
    if (!BR_Need(r, n))
        return nullptr;
    const uint8_t* p = r->data + r->pos;
    r->pos += n;
    return p;
}
// Copies the next n bytes out; a short read zero-fills dst.
inline void BR_Bytes(ByteReader* r, void* dst, size_t n) {
    const uint8_t* p = BR_Take(r, n);
    if (p)
        memcpy(dst, p, n);
    else
        memset(dst, 0, n);
}

// The cursor reads: the next field, or 0 (and the error set) when it is not all there.
inline unsigned BR_U8(ByteReader* r) {
    const uint8_t* p = BR_Take(r, 1);
    return p ? p[0] : 0;
}
inline int BR_S8(ByteReader* r) {
    return static_cast<int8_t>(BR_U8(r));
}
inline unsigned BR_U16LE(ByteReader* r) {
    const uint8_t* p = BR_Take(r, 2);
    return p ? BR_PeekU16LE(p) : 0;
}
inline unsigned BR_U16BE(ByteReader* r) {
    const uint8_t* p = BR_Take(r, 2);
    return p ? BR_PeekU16BE(p) : 0;
}
inline int BR_S16LE(ByteReader* r) {
    return static_cast<int16_t>(BR_U16LE(r));
}
inline int BR_S16BE(ByteReader* r) {
    return static_cast<int16_t>(BR_U16BE(r));
}
inline uint32_t BR_U32LE(ByteReader* r) {
    const uint8_t* p = BR_Take(r, 4);
    return p ? BR_PeekU32LE(p) : 0;
}
inline uint32_t BR_U32BE(ByteReader* r) {
    const uint8_t* p = BR_Take(r, 4);
    return p ? BR_PeekU32BE(p) : 0;
}
inline int32_t BR_S32LE(ByteReader* r) {
    return static_cast<int32_t>(BR_U32LE(r));
}
inline int32_t BR_S32BE(ByteReader* r) {
    return static_cast<int32_t>(BR_U32BE(r));
}

// Reads a file, at most maxLen + 1 bytes of it, so that a caller can tell a file longer than
// maxLen (out.size() > maxLen) and refuse or cut it. 0 (out empty) when there is no path or
// the file cannot be opened; an empty file gives 1 and an empty out. A read error keeps what
// was read before it.
int ReadFileCapped(const char* path, std::vector<uint8_t>& out, size_t maxLen);
// The same from the current position of a file the caller opened (and closes).
void ReadOpenFileCapped(FILE* f, std::vector<uint8_t>& out, size_t maxLen);

