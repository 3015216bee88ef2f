// The bounded byte reader, the capped file read and the input-word file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/byte_reader.h"
#include "input/input_words.h"
#include "test_support.h"

namespace {

// Each case pairs a ByteReader field function with its width and the values it must give from the
// two four-byte inputs below. The read wrapper widens signed and unsigned results to int64_t so
// one comparison serves every width.
struct FieldCase {
    const char* name;
    size_t size;
    int64_t (*read)(ByteReader*);
    int64_t high;   // from 81 82 83 84
    int64_t low;    // from 12 34 56 78
};

// Each row reads only the first size bytes. S16LE over 81 82 gives 0x8281 - 65536 = -32127, S16BE
// gives 0x8182 - 65536 = -32382, and S32LE gives 0x84838281 - 2^32 = -2071756159. The high bytes
// all have the top bit set, which exercises sign extension; the low bytes do not.
const FieldCase kFields[] = {
    {"U8", 1, [](ByteReader* r) { return int64_t(BR_U8(r)); }, 0x81, 0x12},
    {"S8", 1, [](ByteReader* r) { return int64_t(BR_S8(r)); }, -127, 0x12},
    {"U16LE", 2, [](ByteReader* r) { return int64_t(BR_U16LE(r)); }, 0x8281, 0x3412},
    {"U16BE", 2, [](ByteReader* r) { return int64_t(BR_U16BE(r)); }, 0x8182, 0x1234},
    {"S16LE", 2, [](ByteReader* r) { return int64_t(BR_S16LE(r)); }, -32127, 0x3412},
    {"S16BE", 2, [](ByteReader* r) { return int64_t(BR_S16BE(r)); }, -32382, 0x1234},
    {"U32LE", 4, [](ByteReader* r) { return int64_t(BR_U32LE(r)); }, 0x84838281LL, 0x78563412},
    {"U32BE", 4, [](ByteReader* r) { return int64_t(BR_U32BE(r)); }, 0x81828384LL, 0x12345678},
    {"S32LE", 4, [](ByteReader* r) { return int64_t(BR_S32LE(r)); }, -2071756159LL, 0x78563412},
    {"S32BE", 4, [](ByteReader* r) { return int64_t(BR_S32BE(r)); }, -2122153084LL, 0x12345678},
};

TEST(ByteReader, EveryWidthAndOrderUpToTheExactEndAndOneByteShort) {
    const uint8_t high[4] = {0x81, 0x82, 0x83, 0x84};
    const uint8_t low[4] = {0x12, 0x34, 0x56, 0x78};
    for (const FieldCase& c : kFields) {
        SCOPED_TRACE(c.name);
        // The field ends exactly at the end of the data.
        ByteReader r;
        // The data length is exactly c.size, so a successful read must leave pos equal to size and
        // nothing left.
        BR_Init(&r, high, c.size);
        EXPECT_EQ(c.read(&r), c.high);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.pos, c.size);
        EXPECT_EQ(BR_Left(&r), 0u);
        BR_Init(&r, low, c.size);
        EXPECT_EQ(c.read(&r), c.low);
        EXPECT_EQ(r.error, 0);
        // After a one-byte prefix, the same field still fits when nothing else follows.
        uint8_t shifted[5] = {0xEE, 0x81, 0x82, 0x83, 0x84};
        // The length is size + 1, so after the prefix byte is skipped exactly size bytes remain.
        BR_Init(&r, shifted, c.size + 1);
        BR_Skip(&r, 1);
        EXPECT_EQ(c.read(&r), c.high);
        EXPECT_EQ(r.error, 0);
        // One byte short: 0, the flag set and the cursor at the end.
        BR_Init(&r, high, c.size - 1);
        EXPECT_EQ(c.read(&r), 0);
        EXPECT_EQ(r.error, 1);
        // A failed read leaves the cursor at the end of the data, not where the read began.
        EXPECT_EQ(r.pos, c.size - 1);
        // The flag stays: even a read of nothing fails now, and every field reads 0.
        EXPECT_EQ(BR_Need(&r, 0), 0);
        EXPECT_EQ(BR_U8(&r), 0u);
        EXPECT_EQ(r.error, 1);
    }
}

TEST(ByteReader, AShortFieldDoesNotConsumeTheBytesBeforeTheEnd) {
    // Three bytes left for a four-byte field: the read fails whole, and the record that holds
    // it is dropped by the caller's single check.
    const uint8_t data[7] = {1, 0, 0, 0, 9, 9, 9};
    ByteReader r;
    BR_Init(&r, data, sizeof(data));
    EXPECT_EQ(BR_S32LE(&r), 1);
    EXPECT_EQ(r.error, 0);
    // The value is 0 rather than one built from the three remaining 9s. The cursor then sits at
    // the end, so the next U16LE also reads 0.
    EXPECT_EQ(BR_S32LE(&r), 0);
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(BR_Left(&r), 0u);
    EXPECT_EQ(BR_U16LE(&r), 0u);
}

TEST(ByteReader, SkipTakeAndCopyStayInsideTheData) {
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    // The rows are skip length, expected flag and expected position over 6 bytes. Skipping exactly
    // 6 is allowed, while 7 sets the flag and clamps pos to 6. SIZE_MAX must act like 7, so the
    // bound test cannot rely on a pos + n sum that wraps.
    struct { size_t skip; int error; size_t pos; } skips[] = {
        {0, 0, 0}, {5, 0, 5}, {6, 0, 6}, {7, 1, 6}, {SIZE_MAX, 1, 6},
    };
    for (const auto& s : skips) {
        ByteReader r;
        BR_Init(&r, data, sizeof(data));
        BR_Skip(&r, s.skip);
        EXPECT_EQ(r.error, s.error) << "skip " << s.skip;
        EXPECT_EQ(r.pos, s.pos) << "skip " << s.skip;
    }

    ByteReader r;
    BR_Init(&r, data, sizeof(data));
    // BR_Take hands back a pointer into the caller's buffer (p equals data) and advances by 4,
    // leaving 2 bytes for the request of 3.
    const uint8_t* p = BR_Take(&r, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, data);
    EXPECT_EQ(BR_Take(&r, 3), nullptr);
    EXPECT_EQ(r.error, 1);

    uint8_t out[4] = {7, 7, 7, 7};
    BR_Init(&r, data, sizeof(data));
    BR_Skip(&r, 2);
    // Skipping 2 and then copying 4 takes bytes 3 to 6, ending exactly at the end.
    BR_Bytes(&r, out, 4);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[3], 6);
    // A copy that does not fit leaves zeros, not the bytes that were there.
    BR_Init(&r, data, 3);
    // out still holds 3 4 5 6 from the previous copy, so the zeros show that a failed copy clears
    // the destination.
    BR_Bytes(&r, out, 4);
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 0);
}

TEST(ByteReader, NoDataReadsAsEmpty) {
    ByteReader r;
    // A null data pointer with a nonzero length counts as zero bytes.
    BR_Init(&r, nullptr, 100);
    EXPECT_EQ(BR_Left(&r), 0u);
    EXPECT_EQ(BR_U32LE(&r), 0u);
    EXPECT_EQ(r.error, 1);
}

TEST(ByteReader, FixedOffsetFields) {
    const uint8_t p[4] = {0xFE, 0xFF, 0x00, 0x80};
    // The Peek functions read at a fixed pointer with no cursor or bounds. FE FF is 0xFFFE
    // little-endian, which is -2 signed; big-endian it is 0xFEFF = 65279 - 65536 = -257.
    EXPECT_EQ(BR_PeekU16LE(p), 0xFFFEu);
    EXPECT_EQ(BR_PeekS16LE(p), -2);
    EXPECT_EQ(BR_PeekU16BE(p), 0xFEFFu);
    EXPECT_EQ(BR_PeekS16BE(p), -257);
    EXPECT_EQ(BR_PeekU32LE(p), 0x8000FFFEu);
    // 0x8000FFFE has only the top bit set above 0xFFFE, so as int32 it is INT32_MIN + 0xFFFE.
    EXPECT_EQ(BR_PeekS32LE(p), INT32_MIN + 0xFFFE);
    EXPECT_EQ(BR_PeekU32BE(p), 0xFEFF0080u);
    EXPECT_EQ(BR_PeekS32BE(p), static_cast<int32_t>(0xFEFF0080u));
}

// Each TempFiles makes its own directory and removes the whole tree in its destructor, so files
// are cleaned up even after a failed assertion. Write uses EXPECT, so a failed write is recorded
// but the path is still returned.
struct TempFiles {
    std::string dir = MakeTempDir("byte_reader");
    ~TempFiles() { RemoveTree(dir); }
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(WriteWholeFile(path, bytes.data(), bytes.size()));
        return path;
    }
};

// i * 7 alone would repeat every 256 bytes, but the i / 251 term breaks that. Byte 0 is 0 while
// byte 256 is 1792 % 256 + 1 = 1, so a read from a wrong offset shows up as a mismatch.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

TEST(ReadFileCapped, MissingEmptyAtTheCapAndLonger) {
    TempFiles t;
    // Longer than one read chunk, so the cap falls inside a later chunk.
    const size_t cap = 70000;
    // got shows that reading stops at cap + 1 bytes, one past the cap. That lets the caller tell a
    // file of exactly cap bytes from a longer one. The result is 1 for every existing file,
    // oversized ones included, and 0 only when the file is missing.
    struct { const char* name; long size; int result; size_t got; } cases[] = {
        {"missing", -1, 0, 0},
        {"empty", 0, 1, 0},
        {"short", 100, 1, 100},
        {"one-under", cap - 1, 1, cap - 1},
        {"at-cap", cap, 1, cap},
        {"one-over", cap + 1, 1, cap + 1},
        {"much-longer", 3 * cap, 1, cap + 1},
    };
    const std::vector<uint8_t> all = Pattern(3 * cap);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = t.dir + "/" + c.name;
        // A negative size writes no file, which gives the missing case.
        if (c.size >= 0)
            t.Write(c.name, std::vector<uint8_t>(all.begin(), all.begin() + c.size));
        std::vector<uint8_t> out(5, 0xAA);   // whatever was there is replaced
        EXPECT_EQ(ReadFileCapped(path.c_str(), out, cap), c.result);
        ASSERT_EQ(out.size(), c.got);
        // The bytes read must match the start of Pattern, so the read begins at offset 0 and keeps
        // order across chunks.
        EXPECT_TRUE(std::equal(out.begin(), out.end(), all.begin()));
    }
    std::vector<uint8_t> out(3);
    // A null path fails and leaves out empty; an empty path also fails.
    EXPECT_EQ(ReadFileCapped(nullptr, out, cap), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ReadFileCapped("", out, cap), 0);
    // A cap of zero still tells an empty file from a longer one.
    std::string one = t.Write("one", {42});
    // With cap 0, cap + 1 = 1 byte is read, enough to show the file is not empty.
    EXPECT_EQ(ReadFileCapped(one.c_str(), out, 0), 1);
    EXPECT_EQ(out.size(), 1u);
}

TEST(ReadFileCapped, AnOpenFileIsReadFromWhereItStands) {
    TempFiles t;
    std::string path = t.Write("f", Pattern(10));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseek(f, 4, SEEK_SET), 0);
    std::vector<uint8_t> out;
    // Reading starts where the stream stands, not at the start of the file, and takes cap + 1 = 4
    // bytes, offsets 4 to 7. The caller keeps f and closes it.
    ReadOpenFileCapped(f, out, 3);
    fclose(f);
    const std::vector<uint8_t> all = Pattern(10);
    EXPECT_EQ(out, std::vector<uint8_t>(all.begin() + 4, all.begin() + 8));
}

TEST(InputWordFile, WholeWordsUpToTheCap) {
    TempFiles t;
    // Words are little-endian, so 01 80 becomes 0x8001. The cap counts words, not bytes: cap 3
    // over ten bytes keeps 3 words. A trailing odd byte is dropped. An empty file and cap 0 both
    // still load successfully.
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        long cap;
        std::vector<uint16_t> words;
    } cases[] = {
        {"empty", {}, 8, {}},
        {"two", {0x01, 0x80, 0xFF, 0x00}, 8, {0x8001, 0x00FF}},
        {"odd-last-byte", {0x01, 0x80, 0xFF, 0x00, 0x7F}, 8, {0x8001, 0x00FF}},
        {"longer-than-cap", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0}, 3, {1, 2, 3}},
        {"cap-zero", {1, 0}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = t.Write(c.name, c.bytes);
        InputWordFile in;
        EXPECT_EQ(LoadInputWordFile(path.c_str(), c.cap, &in), 1);
        ASSERT_EQ(in.count, static_cast<long>(c.words.size()));
        for (size_t i = 0; i < c.words.size(); i++)
            EXPECT_EQ(InputFileWord(&in, static_cast<long>(i)), c.words[i]) << "tick " << i;
        // Past the words read, and past the cap, every tick is a zero word.
        EXPECT_EQ(InputFileWord(&in, in.count), 0);
        // c.cap + 5 lies beyond both the word count and the cap.
        EXPECT_EQ(InputFileWord(&in, c.cap + 5), 0);
        // The caller owns in.words and releases it with free.
        free(in.words);
    }
}

TEST(InputWordFile, MissingOrUnreadableFilesFail) {
    TempFiles t;
    InputWordFile in;
    EXPECT_EQ(LoadInputWordFile((t.dir + "/none").c_str(), 8, &in), 0);
    // A failed load still sets in: count is 0, words read as 0, and words can be passed to free.
    EXPECT_EQ(in.count, 0);
    EXPECT_EQ(InputFileWord(&in, 0), 0);
    free(in.words);
    // A directory opens but cannot be read.
    EXPECT_EQ(LoadInputWordFile(t.dir.c_str(), 8, &in), 0);
    EXPECT_EQ(in.count, 0);
    free(in.words);
}

}   // namespace
