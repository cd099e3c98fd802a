// Index sets as sorted, disjoint, non-adjacent ranges.
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <limits>
#include <string>

// Stores indexes as half-open ranges in one vector, which add and remove keep in order with a gap
// of at least one index between neighbours. Lookups, neighbour searches and equality rely on that
// form and never join ranges themselves. The mutable class changes the inherited vector through
// the same two methods.
X_IMPLEMENT_CLASS(NSIndexSet, NSObject, X_METHOD("count", &NSIndexSet::count),
                  X_METHOD("firstIndex", &NSIndexSet::firstIndex), X_METHOD("lastIndex", &NSIndexSet::lastIndex),
                  X_METHOD("containsIndex:", &NSIndexSet::containsIndex))
X_IMPLEMENT_CLASS(NSMutableIndexSet, NSIndexSet, X_METHOD("addIndex:", &NSMutableIndexSet::addIndex),
                  X_METHOD("removeIndex:", &NSMutableIndexSet::removeIndex),
                  X_METHOD("removeAllIndexes", &NSMutableIndexSet::removeAllIndexes))

namespace {
constexpr NSUInteger kNotFound = NSUInteger(NSNotFound);

// The end of a range, kept below the largest index so that a range that
// would run past it is cut there.
NSUInteger endOf(NSRange r) {
    // The end is exclusive, so the largest NSUInteger can never be a member: a range starting
    // there has room 0 and comes out empty. Starting two below it with length 10 leaves length 2.
    const NSUInteger room = std::numeric_limits<NSUInteger>::max() - r.location;
    return r.location + std::min(r.length, room);
}
} // namespace

NSIndexSet *NSIndexSet::indexSet() { return XAutorelease(NSIndexSet::alloc()->init()); }
NSIndexSet *NSIndexSet::indexSetWithIndex(NSUInteger index) {
    return XAutorelease(NSIndexSet::alloc()->initWithIndex(index));
}
NSIndexSet *NSIndexSet::indexSetWithIndexesInRange(NSRange range) {
    return XAutorelease(NSIndexSet::alloc()->initWithIndexesInRange(range));
}

NSIndexSet *NSIndexSet::initWithIndex(NSUInteger index) {
    add(NSMakeRange(index, 1));
    return this;
}

NSIndexSet *NSIndexSet::initWithIndexesInRange(NSRange range) {
    add(range);
    return this;
}

// A nil set leaves this one empty.
NSIndexSet *NSIndexSet::initWithIndexSet(const NSIndexSet *other) {
    if (other) ranges_ = other->ranges_;
    return this;
}

void NSIndexSet::add(NSRange range) {
    const NSUInteger lo = range.location, hi = endOf(range);
    if (hi <= lo) return;
    // Merge with every range that overlaps or touches [lo, hi).
    auto first = std::lower_bound(ranges_.begin(), ranges_.end(), lo,
                                  [](const NSRange &r, NSUInteger v) { return endOf(r) < v; });
    // The search skips only ranges ending before lo, so one ending exactly at lo is merged too.
    // Adding [5, 8) to [2, 5) and [8, 10) takes in both and leaves [2, 10).
    NSUInteger newLo = lo, newHi = hi;
    auto last = first;
    // Comparing with hi rather than newHi is enough: if a merged range reaches past hi, the gap
    // after it keeps the next one out.
    while (last != ranges_.end() && last->location <= hi) {
        newLo = std::min(newLo, last->location);
        newHi = std::max(newHi, endOf(*last));
        ++last;
    }
    // erase returns the place where the merged range belongs, even when nothing was erased, so the
    // order holds.
    first = ranges_.erase(first, last);
    ranges_.insert(first, NSMakeRange(newLo, newHi - newLo));
}

void NSIndexSet::remove(NSRange range) {
    const NSUInteger lo = range.location, hi = endOf(range);
    if (hi <= lo) return;
    std::vector<NSRange> kept;
    // At most one range can be split in two, hence one extra slot.
    kept.reserve(ranges_.size() + 1);
    for (const NSRange &r : ranges_) {
        const NSUInteger rlo = r.location, rhi = endOf(r);
        if (rhi <= lo || rlo >= hi) {
            kept.push_back(r);
            continue;
        }
        // Keeps what sticks out on either side: removing [4, 6) from [2, 10) leaves [2, 4) and [6,
        // 10). A range that is wholly covered leaves nothing.
        if (rlo < lo) kept.push_back(NSMakeRange(rlo, lo - rlo));
        if (rhi > hi) kept.push_back(NSMakeRange(hi, rhi - hi));
    }
    ranges_.swap(kept);
}

NSUInteger NSIndexSet::count() const {
    NSUInteger n = 0;
    for (const NSRange &r : ranges_)
        n += r.length;
    return n;
}

NSUInteger NSIndexSet::firstIndex() const { return ranges_.empty() ? kNotFound : ranges_.front().location; }

NSUInteger NSIndexSet::lastIndex() const { return ranges_.empty() ? kNotFound : endOf(ranges_.back()) - 1; }

BOOL NSIndexSet::containsIndex(NSUInteger index) const { return containsIndexesInRange(NSMakeRange(index, 1)); }

// Because touching ranges are always merged, a contained run must lie within a single range. An
// empty range counts as not contained.
BOOL NSIndexSet::containsIndexesInRange(NSRange range) const {
    const NSUInteger lo = range.location, hi = endOf(range);
    if (hi <= lo) return NO;
    for (const NSRange &r : ranges_)
        if (r.location <= lo && endOf(r) >= hi) return YES;
    return NO;
}

NSUInteger NSIndexSet::indexGreaterThanIndex(NSUInteger index) const {
    // Adding 1 to the largest value below would wrap to 0.
    if (index == std::numeric_limits<NSUInteger>::max()) return kNotFound;
    for (const NSRange &r : ranges_) {
        // Skips ranges whose last member is not above index. With [2, 5) and [8, 10), index 4
        // skips the first and gives 8, while index 2 gives 3.
        if (endOf(r) <= index + 1) continue;
        return std::max(r.location, index + 1);
    }
    return kNotFound;
}

NSUInteger NSIndexSet::indexLessThanIndex(NSUInteger index) const {
    if (index == 0) return kNotFound;
    // Walks from the top down, so the first range starting below index holds the answer. With [2,
    // 5) and [8, 10), index 8 gives 4.
    for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
        if (it->location >= index) continue;
        return std::min(endOf(*it) - 1, index - 1);
    }
    return kNotFound;
}

BOOL NSIndexSet::isEqualToIndexSet(const NSIndexSet *other) const {
    if (!other) return NO;
    // Equal sets have identical range lists, since each set of indexes has just one merged form.
    if (other->ranges_.size() != ranges_.size()) return NO;
    for (size_t i = 0; i < ranges_.size(); ++i)
        if (!NSEqualRanges(ranges_[i], other->ranges_[i])) return NO;
    return YES;
}

BOOL NSIndexSet::isEqual(const NSObject *other) const {
    const NSIndexSet *set = XCast<NSIndexSet>(other);
    return set ? isEqualToIndexSet(set) : NO;
}

// The ranges [2, 5) and [8, 10) print as "[number of indexes: 5 (in 2 ranges), indexes: (2-4
// 8-9)]", with inclusive ends.
NSString *NSIndexSet::description() const {
    std::string s = "[number of indexes: " + std::to_string(count()) + " (in " + std::to_string(ranges_.size()) +
                    " ranges), indexes: (";
    for (size_t i = 0; i < ranges_.size(); ++i) {
        if (i) s += ' ';
        s += std::to_string(ranges_[i].location);
        if (ranges_[i].length > 1) s += '-' + std::to_string(endOf(ranges_[i]) - 1);
    }
    s += ")]";
    return NSString::stringWithUTF8(s);
}

id NSIndexSet::copy() const { return NSIndexSet::alloc()->initWithIndexSet(this); }

id NSIndexSet::mutableCopy() const { return NSMutableIndexSet::alloc()->initWithIndexSet(this); }

// Makes one element per index, so a long range costs memory in proportion to its length.
std::vector<NSUInteger> NSIndexSet::indexes() const {
    std::vector<NSUInteger> out;
    for (const NSRange &r : ranges_)
        for (NSUInteger i = r.location; i < endOf(r); ++i)
            out.push_back(i);
    return out;
}

NSMutableIndexSet *NSMutableIndexSet::indexSet() { return XAutorelease(NSMutableIndexSet::alloc()->init()); }

NSMutableIndexSet *NSMutableIndexSet::indexSetWithIndex(NSUInteger index) {
    NSMutableIndexSet *s = indexSet();
    s->addIndex(index);
    return s;
}

NSMutableIndexSet *NSMutableIndexSet::indexSetWithIndexesInRange(NSRange range) {
    NSMutableIndexSet *s = indexSet();
    s->addIndexesInRange(range);
    return s;
}

void NSMutableIndexSet::addIndexes(const NSIndexSet *other) {
    if (!other || other == this) return;
    for (const NSRange &r : other->ranges())
        add(r);
}

void NSMutableIndexSet::removeIndexes(const NSIndexSet *other) {
    if (!other) return;
    // remove replaces the vector, so taking a set away from itself clears it directly instead of
    // looping over ranges that are changing.
    if (other == this) {
        ranges_.clear();
        return;
    }
    for (const NSRange &r : other->ranges())
        remove(r);
}
