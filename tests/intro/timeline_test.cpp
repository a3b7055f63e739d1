// The timeline's choices by time and by curve value, at and around every
// boundary.
#include "intro/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace Heron::Timeline;

TEST(Timeline, BackgroundFadesFromBlackToWhiteOverFiveSeconds)
{
    EXPECT_EQ(backgroundLevel(0), 0.0f);
    EXPECT_EQ(backgroundLevel(2500), 0.5f);
    // One millisecond is 1/5000 of the fade. The expected value is the double 0.0002 converted to
    // float, so a scale kept in float throughout could differ in the last bit.
    EXPECT_EQ(backgroundLevel(1), float(0.0002));
    // The product is rounded once, to float, from double precision.
    EXPECT_EQ(backgroundLevel(4999), float(4999 * 0.0002));
    // 4999 x 0.0002 is 0.9998, so full white first appears at 5000; from there the level is held,
    // where the bare product at 9999 would be 1.9998.
    EXPECT_LT(backgroundLevel(4999), 1.0f);
    EXPECT_EQ(backgroundLevel(5000), 1.0f);
    EXPECT_EQ(backgroundLevel(9999), 1.0f);
}

TEST(Timeline, CreditPictureChangesAtItsBoundaries)
{
    // Times come in pairs, the first and last millisecond of a picture, which makes the intervals
    // half-open: 11999 still gives Pampa and 12000 gives Fast.
    const struct {
        int32_t time;
        Picture picture;
    } cases[] = {
        {10000, Pampa}, {11999, Pampa}, {12000, Fast},  {14999, Fast},  {15000, Cred1}, {17999, Cred1},
        {18000, Cred2}, {20999, Cred2}, {21000, Cred3}, {23999, Cred3}, {24000, Cred4}, {27699, Cred4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(creditPicture(c.time), c.picture) << c.time << " ms";
}

TEST(Timeline, CurveValueTruncatesTowardZeroToAKey)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Truncation takes -0.999 to key 0, where rounding down would give -1 and no picture. 3e9, the
    // infinities and NaN do not fit a 32-bit int, and C++ leaves such a conversion undefined, so
    // they have to be refused before the cast.
    const struct {
        float value;
        Picture picture;
    } cases[] = {
        {0.0f, Bata1},       {0.99f, Bata1},     {-0.5f, Bata1},     {-0.999f, Bata1},      {1.0f, Bata2},
        {1.9f, Bata2},       {10.0f, Gay},       {20.5f, Elite},     {30.9f, Globo},        {31.0f, Globo2},
        {40.0f, Tio1},       {41.0f, Tio2},      {50.0f, Tio3},      {60.0f, Titulo},       {60.99f, Titulo},
        {61.0f, NoPicture},  {-1.0f, NoPicture}, {2.0f, NoPicture},  {29.99f, NoPicture},   {99.0f, NoPicture},
        {-30.0f, NoPicture}, {3e9f, NoPicture},  {-3e9f, NoPicture}, {infinity, NoPicture}, {-infinity, NoPicture},
        {nan, NoPicture},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictureForCurveValue(c.value), c.picture) << "value " << c.value;
}

TEST(Timeline, PicturesAreNamedInLoadingOrder)
{
    const char* const names[] = {"kolibri", "pampa", "fast",  "cred1",  "cred2", "cred3", "cred4", "bata1",  "bata2",
                                 "gay",     "elite", "globo", "globo2", "tio1",  "tio2",  "tio3",  "titulo", "logo"};
    // Stops the test on a mismatch, because the loop below indexes names up to PictureCount - 1.
    ASSERT_EQ(std::size(names), size_t(PictureCount));
    for (int number = 1; number <= PictureCount; ++number)
        EXPECT_EQ(std::string(pictureName(number)), names[number - 1]) << "picture " << number;
    // Numbers start at 1 and end at 18, so these are the nearest ones outside. The result must
    // still be a non-null pointer, since a std::string is built from it.
    EXPECT_EQ(std::string(pictureName(0)), "");
    EXPECT_EQ(std::string(pictureName(19)), "");
}

} // namespace
