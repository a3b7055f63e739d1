// The start-up lookup tables: CRC-32, saturation and power curves.
#include "pixels/tables.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Heron {
namespace {

// Uses plain TEST rather than the fixture below, whose SetUp would call initTables and hide tables
// left unfilled at load.
TEST(TablesAtLoad, AreFilledBeforeInitTablesIsCalled)
{
    // CTest runs every test in a process of its own, so nothing here has
    // called initTables() yet.
    EXPECT_EQ(crcTable[255], 0x2D02EF8Du);
    EXPECT_EQ(gammaEncode[1], 20);
    // Index 600 stands for 600 - 256 = 344, which clamps to 255.
    EXPECT_EQ(saturate8[600], 255);
}

class Tables : public ::testing::Test {
protected:
    // Runs before each test of the fixture, on tables already filled at load, so filling them
    // again must give the same values.
    void SetUp() override { initTables(); }
};

TEST_F(Tables, CrcTableIsTheReflectedStandardTable)
{
    EXPECT_EQ(crcTable[0], 0x00000000u);
    EXPECT_EQ(crcTable[1], 0x77073096u);
    // Index 128 has only its top bit set. Seven right shifts bring that bit to the bottom and the
    // eighth folds in the polynomial, so this entry is the reflected polynomial itself.
    EXPECT_EQ(crcTable[128], 0xEDB88320u);
    EXPECT_EQ(crcTable[255], 0x2D02EF8Du);
}

TEST_F(Tables, CrcOfCheckStringIsStandardCheckValue)
{
    const char* text = "123456789";
    // By hand with the table, as the archive writer does it.
    uint32_t crc = 0xFFFFFFFF;
    for (int i = 0; i < 9; ++i)
        crc = crcTable[(crc ^ uint8_t(text[i])) & 0xFF] ^ (crc >> 8);
    // The register starts as all ones and is inverted at the end. With no input the two cancel,
    // hence the 0 for length zero below.
    EXPECT_EQ(~crc, 0xCBF43926u);
    EXPECT_EQ(crc32(text, 9), 0xCBF43926u);
    EXPECT_EQ(crc32(text, 0), 0u);
}

TEST_F(Tables, CrcContinuesFromAPreviousResult)
{
    const char* text = "123456789";
    // The third argument is the finished CRC of the first four bytes, so crc32 has to undo the
    // final inversion before going on.
    EXPECT_EQ(crc32(text + 4, 5, crc32(text, 4)), 0xCBF43926u);
}

TEST_F(Tables, SaturationTablesClampSumsAndDifferences)
{
    struct Case {
        const uint8_t* table;
        int index;
        int expected;
    };
    // The saturate tables are indexed with an offset of 256, 32 or 64, so that negative sums stay
    // in range: 256 + 100 - 200 = 156 stands for -100 and reads 0. The add pointers already point
    // at the zero entry, so add6 + 40 - 41 reads one place before it.
    const Case cases[] = {
        {saturate8, 256 + 200 + 100, 255},
        {saturate8, 256 + 100 - 200, 0},
        {saturate8, 256 + 50, 50},
        {saturate8, 0, 0},
        {saturate8, 767, 255},
        {saturate5, 32 + 31 + 31, 31},
        {saturate5, 32 + 0 - 31, 0},
        {saturate5, 32 + 17, 17},
        {saturate6, 64 + 63, 63},
        {saturate6, 64 + 63 + 63, 63},
        {saturate6, 64 + 1 - 63, 0},
        {add5 + 31 + 31, 0, 31},
        {add6 + 40 - 41, 0, 0},
        {add8 + 255 - 1, 0, 254},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.table[c.index], c.expected) << "index " << c.index;
}

TEST_F(Tables, SaturatingAddAndSubtractHoldForEveryFieldPair)
{
    struct Field {
        const uint8_t* origin;
        int max;
    };
    // Covers every index from -max to 2 * max; for add8 that is -255 to 510.
    for (const Field f : {Field {add5, 31}, Field {add6, 63}, Field {add8, 255}})
        for (int d = 0; d <= f.max; ++d)
            for (int s = 0; s <= f.max; ++s) {
                ASSERT_EQ(f.origin[d + s], std::min(d + s, f.max)) << f.max << ": " << d << "+" << s;
                ASSERT_EQ(f.origin[d - s], std::max(d - s, 0)) << f.max << ": " << d << "-" << s;
            }
}

TEST_F(Tables, PowerTablesMatchTheirTellingRows)
{
    struct Row {
        int i;
        int decode, encode, decode16, encode16;
    };
    // The ends 0 and 255 stay fixed while encoding raises the middle and decoding lowers it: 128
    // becomes 186 and 55. The tables with 16 in their names bend less, giving 165 and 84.
    const Row rows[] = {
        {0, 0, 0, 0, 0},         {1, 0, 20, 0, 7},          {16, 0, 72, 3, 45},        {64, 12, 136, 27, 107},
        {128, 55, 186, 84, 165}, {192, 136, 224, 161, 213}, {254, 252, 254, 253, 254}, {255, 255, 255, 255, 255},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(gammaDecode[r.i], r.decode) << r.i;
        EXPECT_EQ(gammaEncode[r.i], r.encode) << r.i;
        EXPECT_EQ(gammaDecode16[r.i], r.decode16) << r.i;
        EXPECT_EQ(gammaEncode16[r.i], r.encode16) << r.i;
    }
}

TEST_F(Tables, PowerTablesRiseMonotonically)
{
    for (const uint8_t* t : {gammaDecode, gammaEncode, gammaDecode16, gammaEncode16})
        for (int i = 1; i < 256; ++i)
            ASSERT_LE(t[i - 1], t[i]) << i;
}

} // namespace
} // namespace Heron
