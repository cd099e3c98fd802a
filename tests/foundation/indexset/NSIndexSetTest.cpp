// Index sets: adding and removing merges and splits ranges, the neighbour
// queries and equality.
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>

#include <gtest/gtest.h>

#include <vector>

namespace {
// The cast gives the sentinel the unsigned type of the queries' results, so both can be compared
// directly.
constexpr NSUInteger kNotFound = NSUInteger(NSNotFound);

std::vector<NSUInteger> members(const NSIndexSet *s) { return s->indexes(); }
} // namespace

TEST(IndexSet, AddingMergesTouchingRangesAndRemovingSplitsThem) {
    rt::AutoreleasePool pool;
    NSMutableIndexSet *s = NSMutableIndexSet::indexSet();
    s->addIndex(5);
    s->addIndex(3);
    s->addIndexesInRange(NSMakeRange(8, 3)); // 8..10
    s->addIndex(4);                          // 3..5 become one range
    EXPECT_EQ(members(s), (std::vector<NSUInteger>{3, 4, 5, 8, 9, 10}));
    EXPECT_EQ(s->ranges().size(), 2u);
    s->addIndexesInRange(NSMakeRange(6, 2)); // fills the gap: one range
    EXPECT_EQ(s->ranges().size(), 1u);
    EXPECT_EQ(s->count(), 8u);

    // Taking 5 and 6 out of 3..10 leaves 3..4 and 7..10, so one range becomes two.
    s->removeIndexesInRange(NSMakeRange(5, 2));
    EXPECT_EQ(members(s), (std::vector<NSUInteger>{3, 4, 7, 8, 9, 10}));
    s->removeIndex(3);
    // 99 is not a member, so this changes nothing.
    s->removeIndex(99);
    EXPECT_EQ(members(s), (std::vector<NSUInteger>{4, 7, 8, 9, 10}));
    EXPECT_EQ(s->description()->utf8(), "[number of indexes: 5 (in 2 ranges), indexes: (4 7-10)]");

    // A range that would run past the largest index stops there.
    NSMutableIndexSet *huge = NSMutableIndexSet::indexSet();
    // NSUInteger(-3) is the largest NSUInteger minus 2. Only that value and the next one go in,
    // hence the count of 2: the maximum itself is not taken as an index, and the range does not
    // wrap round to 0.
    huge->addIndexesInRange(NSMakeRange(NSUInteger(-3), 10));
    EXPECT_EQ(huge->count(), 2u);
    huge->addIndexesInRange(NSMakeRange(0, 0));
    EXPECT_EQ(huge->count(), 2u);
}

TEST(IndexSet, NeighboursEndsAndEquality) {
    rt::AutoreleasePool pool;
    NSMutableIndexSet *s = NSMutableIndexSet::indexSetWithIndexesInRange(NSMakeRange(2, 2)); // 2, 3
    s->addIndex(7);
    // The index asked about need not be a member: 5 lies in the gap between 3 and 7, and 100 lies
    // past the end.
    const struct {
        NSUInteger from, greater, less;
    } cases[] = {{0, 2, kNotFound}, {2, 3, kNotFound}, {3, 7, 2}, {5, 7, 3}, {7, kNotFound, 3}, {100, kNotFound, 7}};
    for (const auto &c : cases) {
        EXPECT_EQ(s->indexGreaterThanIndex(c.from), c.greater) << c.from;
        EXPECT_EQ(s->indexLessThanIndex(c.from), c.less) << c.from;
    }
    EXPECT_EQ(s->firstIndex(), 2u);
    EXPECT_EQ(s->lastIndex(), 7u);
    EXPECT_TRUE(s->containsIndexesInRange(NSMakeRange(2, 2)));
    // 3 is a member but 4 is not, and a partly covered range does not count as contained.
    EXPECT_FALSE(s->containsIndexesInRange(NSMakeRange(3, 2)));

    NSIndexSet *empty = NSIndexSet::indexSet();
    EXPECT_EQ(empty->firstIndex(), kNotFound);
    EXPECT_EQ(empty->lastIndex(), kNotFound);
    EXPECT_FALSE(empty->containsIndex(0));

    auto copy = rt::copyAs<NSIndexSet>(s);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqual(s));
    // Only the original changes; the copy still holds 2, 3 and 7.
    s->removeIndex(7);
    EXPECT_FALSE(copy->isEqual(s));
    EXPECT_EQ(copy->count(), 3u);
    // The set is its own argument here, so removal has to cope with the list it reads shrinking
    // under it.
    s->removeIndexes(s);
    EXPECT_EQ(s->count(), 0u);
}
