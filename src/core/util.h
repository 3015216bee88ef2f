// Shared numeric conventions: 12-bit angles, the sine table, the random generator,
// the random byte stream and the debug log.
#pragma once

#include <cstddef>
#include <cstdint>

// Angles are 4096ths of a turn; reduce with ANGLE_MASK after every addition.
#define ANGLE_MASK 0xFFF
#define SIN_TABLE_SIZE 5120
#define FIXED_ONE 16384

// Sine of a reduced 12-bit angle, 1.0 = 16384. g_cosTable points 1024 entries in.
extern const int g_sinTable[SIN_TABLE_SIZE];
extern const int* const g_cosTable;

// The random byte tables: bytes 0..2047 feed the effect stream, 2048..2303 the
// computer racers' choices; the rest stays zero.
#define RANDOM_RING_BYTES 32768
#define RANDOM_STREAM_WRAP 1026
#define RANDOM_CHOICE_BASE 2048
extern uint16_t g_randomRingBuffer[RANDOM_RING_BYTES / 2];
extern uint8_t* g_ringSpawnReadPtr;
extern int g_randomRingIdx;

// The game's linear-congruential generator: 0..32767.
int Random();
// Sets the generator state; called once, by InitRandomTables.
void Srand(unsigned seed);
// Fills the random byte tables from seed 19438 (2304 numbers). Called at start-up.
void InitRandomTables();
// The sine table is constant data; kept as a start-up step.
void InitSineTable();
// Puts both stream cursors back to the start (start-up, level load, 60 ticks before the start).
void ResetRandomStream();

// Next 16-bit word of the effect stream; wraps to the start at byte 1026.
unsigned StreamRead();
// Copies the next `size` bytes of the effect stream (records of 2, 4, 8 or 14 bytes) and
// advances; the cursor is kept inside the buffer with the same 1026-byte wrap.
void StreamReadRecord(void* out, int size);
// Next byte of the choice table (g_randomRingIdx advances, masked to 0..255).
int RandomRingByte();

// Diagnostics to stderr: one formatted message (cut at 511 characters) per call.
// g_debugLogQuiet set (the data set generator running its races) silences them.
extern int g_debugLogQuiet;
int DebugLog(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// The one line a loader writes about a data file that is missing, short, oversized or
// refused: "data file PATH: WHAT" (WHAT formatted from fmt, without a newline).
int LogBadFile(const char* path, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// 1: DebugLog formats its message but writes nothing (the fuzz targets run the loaders
// thousands of times a second).
extern int g_debugLogQuiet;

// Sine and cosine of any angle (masked to 12 bits first), 1.0 = 16384.
static inline int SinA(int a) {
    return g_sinTable[a & ANGLE_MASK];
}
static inline int CosA(int a) {
    return g_cosTable[a & ANGLE_MASK];
}
// Signed value of a 12-bit angle difference (-2048..2047).
static inline int Sext12(int a) {
    return ((a & 0xFFF) ^ 0x800) - 0x800;
}

// Keeps a 64-bit intermediate inside 32 bits the way 32-bit integer arithmetic wraps,
// without the overflow being undefined.
static inline int32_t Wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// A 64-bit intermediate brought back into 32 bits, saturating instead of wrapping.
static inline int32_t Clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Square of a coordinate difference from track files, the difference limited to 31 bits so
// that a sum of three squares cannot overflow.
static inline uint64_t ClampedSquare(int64_t d) {
    const int64_t limit = INT64_C(0x7FFFFFFF);
    d = d > limit ? limit : d < -limit ? -limit : d;
    return static_cast<uint64_t>(d * d);
}

// Floating-point helpers for the few places the game converts to angles or lengths.
double MathAtan2(double y, double x);
double MathSqrt(double v);
float MathSqrtf(float v);
int MathRoundToInt(double v);
// Angle of (x, z) as a reduced 12-bit angle: trunc(radians * 4096 / 2pi) & 0xFFF.
int RadiansToAngle(double radians);

// Zeroes a large static store and gives its whole pages back to the system (they read as zero
// and take memory again only once written): a store far larger than what is loaded into it
// then holds only the part in use. For zero-initialised globals and other private anonymous
// memory only; elsewhere, or where the system refuses, it is a plain memset.
void ZeroStore(void* p, size_t n);
