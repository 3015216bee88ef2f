// Random generator, random byte stream and debug log.
#include "core/util.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "core/byte_reader.h"

// A linear-congruential generator fills one byte buffer, and two cursors then read it.
// g_ringSpawnReadPtr walks a stream over its first 1026 bytes, while g_randomRingIdx cycles
// through the 256 choice bytes at RANDOM_CHOICE_BASE. InitRandomTables must run before either
// cursor reads, because until then the buffer is all zero. ResetRandomStream rewinds both cursors,
// so reads after a reset start again from the same bytes. The rest is a stderr log silenced by
// g_debugLogQuiet, thin floating-point wrappers, an angle conversion and a zero fill that gives
// whole pages back.
uint16_t g_randomRingBuffer[RANDOM_RING_BYTES / 2];
uint8_t* g_ringSpawnReadPtr = reinterpret_cast<uint8_t*>(g_randomRingBuffer);
int g_randomRingIdx = 0;

static uint32_t s_randomSeed = 1;

static uint8_t* RingBytes() {
    return reinterpret_cast<uint8_t*>(g_randomRingBuffer);
}

// The state is 32 bits and the result is bits 16..30, so it is always 0..32767.
int Random() {
    s_randomSeed = s_randomSeed * 1103515245u + 12345u;
    return static_cast<int>((s_randomSeed >> 16) & 0x7FFF);
}

void Srand(unsigned seed) {
    s_randomSeed = seed;
}

// The seed is set first, so every call writes the same bytes. Stream bytes take bits 6..13 of each
// number; choice bytes take Random()/128, which maps 0..32767 to 0..255.
void InitRandomTables() {
    uint8_t* bytes = RingBytes();
    Srand(19438);
    for (int i = 0; i < 2048; i++)
        bytes[i] = static_cast<uint8_t>((Random() >> 6) & 0xFF);
    for (int i = 0; i < 256; i++)
        bytes[RANDOM_CHOICE_BASE + i] = static_cast<uint8_t>(Random() / 128);
}

void InitSineTable() {
    // the sine table is constant data
}

void ResetRandomStream() {
    g_ringSpawnReadPtr = RingBytes();
    g_randomRingIdx = 0;
}

// A cursor moved by hand (or never set) is put back to the start rather than read outside.
static uint8_t* StreamCursor(int size) {
    uint8_t* start = RingBytes();
    // The end check includes the read size, so a cursor at byte 32767 asked for 2 bytes also goes
    // back to the start.
    if (g_ringSpawnReadPtr < start || g_ringSpawnReadPtr + size > start + RANDOM_RING_BYTES)
        g_ringSpawnReadPtr = start;
    return g_ringSpawnReadPtr;
}

static void StreamAdvance(int size) {
    g_ringSpawnReadPtr += size;
    // The wrap is checked after the read, so a record starting below 1026 can read past it: 14
    // bytes from 1020 read up to byte 1033, then the cursor returns to 0.
    if (g_ringSpawnReadPtr >= RingBytes() + RANDOM_STREAM_WRAP)
        g_ringSpawnReadPtr = RingBytes();
}

unsigned StreamRead() {
    const uint8_t* p = StreamCursor(2);
    unsigned v = BR_PeekU16LE(p);
    StreamAdvance(2);
    return v;
}

void StreamReadRecord(void* out, int size) {
    if (size <= 0)
        return;
    // Capping one read at the wrap size keeps it inside the buffer; with out null the bytes are
    // skipped but the cursor still advances.
    if (size > RANDOM_STREAM_WRAP)
        size = RANDOM_STREAM_WRAP;
    const uint8_t* p = StreamCursor(size);
    if (out)
        std::memcpy(out, p, static_cast<size_t>(size));
    StreamAdvance(size);
}

int RandomRingByte() {
    // Masking first keeps an index set from outside in range; after 256 reads the same bytes come
    // round again.
    int idx = g_randomRingIdx & 0xFF;
    int v = RingBytes()[RANDOM_CHOICE_BASE + idx];
    g_randomRingIdx = (idx + 1) & 0xFF;
    return v;
}

int g_debugLogQuiet = 0;

int DebugLog(const char* fmt, ...) {
    if (g_debugLogQuiet)
        return 0;
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    if (n < 0 || g_debugLogQuiet)
        return n;
    // vsnprintf returns the full length even when it truncates, so only what fits in buf (511
    // characters) is written, and the return is the count fwrite wrote.
    size_t len = static_cast<size_t>(n) < sizeof(buf) ? static_cast<size_t>(n) : sizeof(buf) - 1;
    return static_cast<int>(fwrite(buf, 1, len, stderr));
}

int LogBadFile(const char* path, const char* fmt, ...) {
    char what[400];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(what, sizeof(what), fmt, ap);
    va_end(ap);
    if (n < 0)
        what[0] = 0;
    // A null or empty path prints as "(no name)"; if formatting fails the message part is empty.
    return DebugLog("data file %s: %s\n", path && *path ? path : "(no name)", what);
}

double MathAtan2(double y, double x) {
    return std::atan2(y, x);
}

double MathSqrt(double v) {
    return std::sqrt(v);
}

float MathSqrtf(float v) {
    return std::sqrt(v);
}

int MathRoundToInt(double v) {
    return static_cast<int>(std::lrint(v));
}

int RadiansToAngle(double radians) {
    // The value is truncated toward zero before masking: pi/2 gives 1024, a tiny negative angle
    // gives 0, and -pi/2 gives -1024, which the mask turns into 3072.
    double a = radians * 4096.0 / (2.0 * 3.14159265358979323846);
    return static_cast<int>(static_cast<long long>(a) & ANGLE_MASK);
}

void ZeroStore(void* p, size_t n) {
    unsigned char* b = static_cast<unsigned char*>(p);
#ifdef __linux__
    const uintptr_t page = 4096;
    // start rounds up and end rounds down to page boundaries, so only whole pages inside the range
    // are released. For example, p = 0x1010 and n = 0x3000 give pages 0x2000..0x4000, with 0xFF0
    // bytes zeroed before and 0x10 after.
    uintptr_t start = (reinterpret_cast<uintptr_t>(b) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(b) + n) & ~(page - 1);
    if (start < end) {
        // MADV_DONTNEED on private anonymous pages leaves them reading as zero.
        memset(b, 0, start - reinterpret_cast<uintptr_t>(b));
        // If madvise refuses, those pages are zeroed by hand, so the range reads as zero either
        // way.
        if (madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) != 0)
            memset(reinterpret_cast<void*>(start), 0, end - start);
        memset(reinterpret_cast<void*>(end), 0, reinterpret_cast<uintptr_t>(b) + n - end);
        return;
    }
#endif
    // Reached when the range holds no whole page, or off Linux.
    memset(b, 0, n);
}
