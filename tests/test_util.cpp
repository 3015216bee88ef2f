// Angles, the sine table, the random generator, the random byte stream, the debug log and the
// helpers of the large static stores.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/util.h"
#include "core/vertex_struct.h"

// Index 1024 holds the peak 16383, so a full turn spans 4096 entries; 2048 and 3072 are the zero
// crossing and the negative peak.
TEST(SineTable, SpotValuesAndCosineView) {
    struct { int index; int value; } cases[] = {
        {0, 0}, {1, 25}, {8, 201}, {512, 11585}, {1024, 16383}, {2048, 0}, {3072, -16383},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_sinTable[c.index], c.value) << "entry " << c.index;
    // The cosine view starts a quarter turn (1024 entries) into the sine table, so cosTable[4095]
    // reads sine entry 5119. The table therefore holds more than one turn.
    EXPECT_EQ(g_cosTable[0], 16383);
    EXPECT_EQ(g_cosTable[4095], 16383);
    EXPECT_EQ(g_sinTable[5119], 16383);
    EXPECT_EQ(g_cosTable, g_sinTable + 1024);
}

TEST(SineTable, TheThreeOddEntriesAndTheRepeat) {
    // Entries 2004 and 4052 are checked as a matched positive and negative pair.
    EXPECT_EQ(g_sinTable[2004], 1104);
    EXPECT_EQ(g_sinTable[4052], -1104);
    // Entry 4414 lies exactly 4096 past entry 318 yet holds one more, which is why the repeat
    // check below skips it.
    EXPECT_EQ(g_sinTable[318], 7678);
    EXPECT_EQ(g_sinTable[4414], 7679);
    // Every entry from 4096 up to SIN_TABLE_SIZE must copy the entry one turn earlier. ASSERT
    // stops at the first mismatch instead of reporting hundreds.
    for (int i = 4096; i < SIN_TABLE_SIZE; i++) {
        if (i == 4414)
            continue;
        ASSERT_EQ(g_sinTable[i], g_sinTable[i - 4096]) << "entry " << i;
    }
    // No entry, the odd ones included, may leave the range ±16383.
    for (int i = 0; i < SIN_TABLE_SIZE; i++) {
        ASSERT_LE(g_sinTable[i], 16383);
        ASSERT_GE(g_sinTable[i], -16383);
    }
}

TEST(Random, FirstValuesAfterTheGameSeed) {
    // Reseeding makes the next three values fixed, whatever earlier tests drew.
    Srand(19438);
    EXPECT_EQ(Random(), 16215);
    EXPECT_EQ(Random(), 27204);
    EXPECT_EQ(Random(), 29234);
}

TEST(Random, InitRandomTablesConsumes2304NumbersAndFillsBothTables) {
    // Filling the buffer with 0xEE first means the bytes checked below must have been written by
    // InitRandomTables, not left over.
    memset(g_randomRingBuffer, 0xEE, sizeof(g_randomRingBuffer));
    InitRandomTables();
    // The 2305th number of the sequence is the next one the game sees.
    EXPECT_EQ(Random(), 11553);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(g_randomRingBuffer);
    // Bytes from 0 hold the stream StreamRead returns; bytes from 2048 hold the choice bytes
    // RandomRingByte returns.
    EXPECT_EQ(bytes[0], 253);
    EXPECT_EQ(bytes[1], 169);
    EXPECT_EQ(bytes[2], 200);
    EXPECT_EQ(bytes[3], 30);
    EXPECT_EQ(bytes[2048], 88);
    EXPECT_EQ(bytes[2049], 136);
    EXPECT_EQ(bytes[2050], 8);
}

TEST(RandomStream, StreamReadWrapsOnThe514thCall) {
    InitRandomTables();
    ResetRandomStream();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(g_randomRingBuffer);
    // Words are built low byte first here, so the comparison does not depend on the host byte
    // order.
    unsigned first = bytes[0] | (bytes[1] << 8);
    // 513 words cover bytes 0 to 1025, so the 514th call must start again at byte 0.
    for (int i = 0; i < 513; i++) {
        unsigned v = StreamRead();
        unsigned expect = bytes[i * 2] | (bytes[i * 2 + 1] << 8);
        ASSERT_EQ(v, expect) << "call " << i + 1;
    }
    EXPECT_EQ(StreamRead(), first);
}

TEST(RandomStream, DirectReadersStayInsideTheBuffer) {
    InitRandomTables();
    ResetRandomStream();
    const uint8_t* start = reinterpret_cast<const uint8_t*>(g_randomRingBuffer);
    uint8_t rec[14];
    // Alternating record sizes of 14 and 8 bytes make the cursor reach the wrap point from many
    // different offsets.
    for (int i = 0; i < 10000; i++) {
        StreamReadRecord(rec, (i % 2) ? 14 : 8);
        ASSERT_GE(g_ringSpawnReadPtr, start);
        ASSERT_LT(g_ringSpawnReadPtr, start + RANDOM_STREAM_WRAP);
    }
    // A cursor left pointing outside the buffer is brought back before it is read.
    g_ringSpawnReadPtr = const_cast<uint8_t*>(start) + RANDOM_RING_BYTES - 2;
    // Two bytes before the end of the whole buffer, a 14-byte record cannot fit; after the read
    // the cursor must be back inside the stream.
    StreamReadRecord(rec, 14);
    EXPECT_GE(g_ringSpawnReadPtr, start);
    EXPECT_LT(g_ringSpawnReadPtr, start + RANDOM_STREAM_WRAP);
}

TEST(RandomStream, ChoiceIndexWrapsAt256) {
    InitRandomTables();
    ResetRandomStream();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(g_randomRingBuffer);
    // RandomRingByte walks the 256 bytes starting at 2048, one per call.
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(RandomRingByte(), bytes[2048 + i]);
    // After 256 calls the index has wrapped to 0, so the 257th call repeats byte 2048.
    EXPECT_EQ(g_randomRingIdx, 0);
    EXPECT_EQ(RandomRingByte(), bytes[2048]);
}

TEST(DebugLog, CutsLongMessagesAt511Characters) {
    // 600 characters exceed the cut, so the captured output and the return value both show where
    // it falls.
    std::string msg(600, 'x');
    testing::internal::CaptureStderr();
    int n = DebugLog("%s", msg.c_str());
    std::string got = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, std::string(511, 'x'));
    // The return value is the count actually written, not the length the format would produce.
    EXPECT_EQ(n, 511);

    testing::internal::CaptureStderr();
    // A short message passes through unchanged, newline included.
    DebugLog("InitPadTypes: %d gamepad(s) detected\n", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "InitPadTypes: 2 gamepad(s) detected\n");
}

TEST(Angles, RadiansConvertByTruncationAndMask) {
    // A turn is 4096 units, so π/2 converts to 1024.
    EXPECT_EQ(RadiansToAngle(0.0), 0);
    EXPECT_EQ(RadiansToAngle(3.14159265358979323846 / 2), 1024);
    // Negative angles wrap into 0..4095 through the mask: −1024 & 0xFFF is 3072.
    EXPECT_EQ(RadiansToAngle(-3.14159265358979323846 / 2), (-1024) & 0xFFF);
    // 2π + 0.001 rad is 4096.65 units. Truncation gives 4096, and the mask turns that into 0.
    EXPECT_EQ(RadiansToAngle(2 * 3.14159265358979323846 + 0.001), 0);
}

// A static buffer like the stores it is meant for, with guard bytes around each case.
alignas(4096) static unsigned char s_zeroBuf[4 * 4096 + 64];

// The cases include zero length, unaligned starts and ends, and ranges crossing page boundaries.
// Each is checked byte by byte against the 0xAB guard fill.
TEST(ZeroStore, ZeroesExactlyTheRangeWhateverItsAlignment) {
    struct { size_t offset, length; } cases[] = {
        {0, 0}, {1, 10}, {0, 4096}, {0, 3 * 4096}, {5, 4096}, {100, 2 * 4096 + 7}, {4095, 4098}, {4096, 1},
    };
    for (const auto& c : cases) {
        memset(s_zeroBuf, 0xAB, sizeof(s_zeroBuf));
        ZeroStore(s_zeroBuf + c.offset, c.length);
        size_t wrong = 0;
        // Any byte zeroed outside the range, or left at 0xAB inside it, counts as wrong.
        for (size_t i = 0; i < sizeof(s_zeroBuf); i++) {
            bool inside = i >= c.offset && i < c.offset + c.length;
            if (s_zeroBuf[i] != (inside ? 0 : 0xAB))
                wrong++;
        }
        EXPECT_EQ(wrong, 0u) << "offset " << c.offset << " length " << c.length;
    }
    // The pages given back are writable and keep what is written next.
    ZeroStore(s_zeroBuf, sizeof(s_zeroBuf));
    // After a full zeroing, a byte written in the second page must read back as stored while its
    // neighbour stays zero.
    s_zeroBuf[4096 + 3] = 7;
    EXPECT_EQ(s_zeroBuf[4096 + 3], 7);
    EXPECT_EQ(s_zeroBuf[4096 + 4], 0);
}

TEST(VertexStore, FrameStartClearsTheDepthOfEveryProjectedVertexOnly) {
    // The base pointer is pointed at the storage array and restored at the end, so other tests see
    // it unchanged.
    SrcVertex* saved = g_vertexArrayBase;
    g_vertexArrayBase = g_vertexArrayStorage;
    // Clearing once first drops any span noted earlier, so only the notes below count.
    VertexStoreClearDepths();
    const int marks[] = {0, 9, 10, 14, 15, 299, 300, 301, VERTEX_STORE_SIZE - 1};
    for (int i : marks) {
        g_vertexArrayStorage[i].depth = 1000 + i;
        g_vertexArrayStorage[i].camX = 5;
    }
    // Two spans apart, one out of range on each side, and nothing noted twice.
    VertexStoreNoteProjected(10, 5);
    VertexStoreNoteProjected(300, 1);
    // A negative start with count 0 reaches no vertex. A huge count from the last vertex must stay
    // inside the store. Neither note widens the span below 10.
    VertexStoreNoteProjected(-4, 0);
    VertexStoreNoteProjected(VERTEX_STORE_SIZE - 1, 0x7FFFFFFF);
    VertexStoreClearDepths();
    for (int i : marks) {
        bool projected = i >= 10;   // the span runs from the lowest noted vertex to the highest
        EXPECT_EQ(g_vertexArrayStorage[i].depth, projected ? 0 : 1000 + i) << "vertex " << i;
        // camX must survive, because clearing touches only the depth field.
        EXPECT_EQ(g_vertexArrayStorage[i].camX, 5) << "vertex " << i;
    }
    // The span is forgotten once cleared: a depth written since stays until noted again.
    g_vertexArrayStorage[12].depth = 7;
    VertexStoreClearDepths();
    EXPECT_EQ(g_vertexArrayStorage[12].depth, 7);
    // With the negative start clamped, (−3, 16) reaches vertices 0 to 12, so both 12 and 0 are
    // cleared.
    VertexStoreNoteProjected(-3, 16);
    VertexStoreClearDepths();
    EXPECT_EQ(g_vertexArrayStorage[12].depth, 0);
    EXPECT_EQ(g_vertexArrayStorage[0].depth, 0);
    // The marked vertices are reset, so later tests start from empty vertices.
    for (int i : marks)
        g_vertexArrayStorage[i] = SrcVertex{};
    g_vertexArrayBase = saved;
}
