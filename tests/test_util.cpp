// Angles, the sine table, the random generator, the random byte stream and the debug log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/util.h"

TEST(SineTable, SpotValuesAndCosineView) {
    struct { int index; int value; } cases[] = {
        {0, 0}, {1, 25}, {8, 201}, {512, 11585}, {1024, 16383}, {2048, 0}, {3072, -16383},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_sinTable[c.index], c.value) << "entry " << c.index;
    EXPECT_EQ(g_cosTable[0], 16383);
    EXPECT_EQ(g_cosTable[4095], 16383);
    EXPECT_EQ(g_sinTable[5119], 16383);
    EXPECT_EQ(g_cosTable, g_sinTable + 1024);
}

TEST(SineTable, TheThreeOddEntriesAndTheRepeat) {
    EXPECT_EQ(g_sinTable[2004], 1104);
    EXPECT_EQ(g_sinTable[4052], -1104);
    EXPECT_EQ(g_sinTable[318], 7678);
    EXPECT_EQ(g_sinTable[4414], 7679);
    for (int i = 4096; i < SIN_TABLE_SIZE; i++) {
        if (i == 4414)
            continue;
        ASSERT_EQ(g_sinTable[i], g_sinTable[i - 4096]) << "entry " << i;
    }
    for (int i = 0; i < SIN_TABLE_SIZE; i++) {
        ASSERT_LE(g_sinTable[i], 16383);
        ASSERT_GE(g_sinTable[i], -16383);
    }
}

TEST(Random, FirstValuesAfterTheGameSeed) {
    Srand(19438);
    EXPECT_EQ(Random(), 16215);
    EXPECT_EQ(Random(), 27204);
    EXPECT_EQ(Random(), 29234);
}

TEST(Random, InitRandomTablesConsumes2304NumbersAndFillsBothTables) {
    memset(g_randomRingBuffer, 0xEE, sizeof(g_randomRingBuffer));
    InitRandomTables();
    // The 2305th number of the sequence is the next one the game sees.
    EXPECT_EQ(Random(), 11553);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(g_randomRingBuffer);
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
    unsigned first = bytes[0] | (bytes[1] << 8);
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
    for (int i = 0; i < 10000; i++) {
        StreamReadRecord(rec, (i % 2) ? 14 : 8);
        ASSERT_GE(g_ringSpawnReadPtr, start);
        ASSERT_LT(g_ringSpawnReadPtr, start + RANDOM_STREAM_WRAP);
    }
    // A cursor left pointing outside the buffer is brought back before it is read.
    g_ringSpawnReadPtr = const_cast<uint8_t*>(start) + RANDOM_RING_BYTES - 2;
    StreamReadRecord(rec, 14);
    EXPECT_GE(g_ringSpawnReadPtr, start);
    EXPECT_LT(g_ringSpawnReadPtr, start + RANDOM_STREAM_WRAP);
}

TEST(RandomStream, ChoiceIndexWrapsAt256) {
    InitRandomTables();
    ResetRandomStream();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(g_randomRingBuffer);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(RandomRingByte(), bytes[2048 + i]);
    EXPECT_EQ(g_randomRingIdx, 0);
    EXPECT_EQ(RandomRingByte(), bytes[2048]);
}

TEST(DebugLog, CutsLongMessagesAt511Characters) {
    std::string msg(600, 'x');
    testing::internal::CaptureStderr();
    int n = DebugLog("%s", msg.c_str());
    std::string got = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, std::string(511, 'x'));
    EXPECT_EQ(n, 511);

    testing::internal::CaptureStderr();
    DebugLog("InitPadTypes: %d gamepad(s) detected\n", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "InitPadTypes: 2 gamepad(s) detected\n");
}

TEST(Angles, RadiansConvertByTruncationAndMask) {
    EXPECT_EQ(RadiansToAngle(0.0), 0);
    EXPECT_EQ(RadiansToAngle(3.14159265358979323846 / 2), 1024);
    EXPECT_EQ(RadiansToAngle(-3.14159265358979323846 / 2), (-1024) & 0xFFF);
    EXPECT_EQ(RadiansToAngle(2 * 3.14159265358979323846 + 0.001), 0);
}
