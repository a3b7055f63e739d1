/*
 * Tests an array whose subscript enlarges it when the index lies past the end, while get reads
 * past the end without growing. Growth multiplies the capacity until the index fits, and an index
 * beyond the limit raises an exception and leaves the capacity alone. Each test builds its own
 * array, so the capacities checked start from the constructor's values.
 */
#include "raster/grow_array.h"

#include <gtest/gtest.h>

namespace Heron {
namespace {

TEST(RasterGrowArray, AccessAtTheEndGrowsByTheFactorAndKeepsTheItems)
{
    GrowArray<uint32_t> items(10, 10.0f);
    ASSERT_EQ(items.capacity(), 10u);
    for (uint32_t i = 0; i < 10; ++i)
        items[i] = i * 7 + 1;
    EXPECT_EQ(items.capacity(), 10u);

    items[10] = 99;
    EXPECT_EQ(items.capacity(), 100u);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(items[i], i * 7 + 1) << i;
    EXPECT_EQ(items[10], 99u);
    EXPECT_EQ(items[11], 0u); // grown items start as zero
}

TEST(RasterGrowArray, IndexFarPastTheEndGrowsUntilItFits)
{
    struct Case {
        uint32_t capacity;
        float growth;
        size_t index;
        size_t expectedCapacity;
    };
    // For index 250 the capacity goes 10, 100, 1000. Where multiplying cannot raise it, the result
    // is index + 1, so 40 gives 41 and growing still comes to an end.
    const Case cases[] = {
        {10, 10.0f, 250, 1000}, // two growth steps
        {10, 1.5f, 11, 15}, // trunc(10 x 1.5)
        {10, 1.0f, 40, 41}, // a factor that never grows: just enough
        {0, 10.0f, 0, 1}, // empty array
        {4, 0.5f, 4, 5}, // a shrinking factor
    };
    for (const Case& c : cases) {
        GrowArray<float> items(c.capacity, c.growth);
        items[c.index] = 3.5f;
        EXPECT_EQ(items.capacity(), c.expectedCapacity) << c.index;
        EXPECT_EQ(items[c.index], 3.5f);
    }
}

TEST(RasterGrowArray, ReadWithoutGrowingGivesZeroPastTheEnd)
{
    GrowArray<float> items(10, 10.0f);
    items[9] = 2.0f;
    EXPECT_EQ(items.get(9), 2.0f);
    EXPECT_EQ(items.get(10), 0.0f);
    // The largest index: adding 1 to it wraps to 0, so a bounds check written that way would
    // accept it.
    EXPECT_EQ(items.get(size_t(-1)), 0.0f);
    EXPECT_EQ(items.capacity(), 10u);
}

TEST(RasterGrowArray, WildIndexThrowsInsteadOfAllocating)
{
    GrowArray<float> items(10, 10.0f);
    try {
        items[GrowArray<float>::MaxCapacity] = 1.0f;
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.category, int32_t(Exception::Category::None));
        EXPECT_EQ(e.code, int32_t(Exception::Code::NotEnoughMemory));
    }
    EXPECT_EQ(items.capacity(), 10u);
}

} // namespace
} // namespace Heron
