/*
 * Exercises a linked list of fixed-size byte records through its empty state, appending, walking
 * and clearing. An empty list still has a head node, which is then the tail as well. A walk starts
 * with rewind() and asks hasNext() before each advance(), which moves the list's own cursor and
 * returns the payload of the node it reaches.
 */
#include "foundation/list.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using assets_test::thrownMessage;
using Heron::List;

namespace {

// The array is taken by reference so that sizeof gives the whole record, not the size of a
// pointer.
void fillRecord(uint8_t (&record)[List::RecordSize], uint8_t tag) { std::memset(record, tag, sizeof record); }

TEST(AssetsList, FreshListIsEmptyAndItsTraversalVisitsNothing)
{
    List list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.head, list.tail);
    EXPECT_EQ(list.head->prev, nullptr);
    EXPECT_EQ(thrownMessage([&] { list.checkNotEmpty(); }), "Empty List");
    list.rewind();
    EXPECT_FALSE(list.hasNext());
    EXPECT_EQ(thrownMessage([&] { list.advance(); }), "Empty List");
    EXPECT_EQ(list.count(), 0u);
}

TEST(AssetsList, RecordsAreVisitedInTheOrderTheyWereAppended)
{
    List list;
    for (uint8_t tag = 1; tag <= 3; ++tag) {
        // This buffer ends with each pass, so the walk below can succeed only on copies.
        uint8_t record[List::RecordSize];
        fillRecord(record, tag);
        list.append(record);
    }
    EXPECT_NO_THROW(list.checkNotEmpty());
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.tail->next, nullptr);

    list.rewind();
    for (uint8_t tag = 1; tag <= 3; ++tag) {
        ASSERT_TRUE(list.hasNext());
        const uint8_t* payload = list.advance();
        EXPECT_EQ(payload[0], tag);
        EXPECT_EQ(payload[List::RecordSize - 1], tag);
    }
    // The cursor stands on the last node: one step more is misuse.
    EXPECT_EQ(thrownMessage([&] { list.checkHasNext(); }), "Empty List");
}

TEST(AssetsList, ClearReleasesEveryRecordAndTheListCanBeFilledAgain)
{
    List list;
    uint8_t record[List::RecordSize];
    fillRecord(record, 7);
    list.append(record);
    list.append(record);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.head->next, nullptr);
    list.append(record);
    EXPECT_EQ(list.count(), 1u);
}

} // namespace
