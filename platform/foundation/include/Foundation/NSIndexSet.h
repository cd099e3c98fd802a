// Index sets: sorted sets of unsigned indices, held as disjoint ranges so
// that a large run (every row of a table) costs one entry.
#pragma once

#include <Foundation/NSRange.h>
#include <Runtime/XClass.h>

#include <vector>

class X_EXPORT NSIndexSet : public NSObject {
    X_OBJECT(NSIndexSet, NSObject)
  public:
    // Autoreleased.
    static NSIndexSet *indexSet();
    static NSIndexSet *indexSetWithIndex(NSUInteger index);
    static NSIndexSet *indexSetWithIndexesInRange(NSRange range);

    NSIndexSet *init() { return this; }
    NSIndexSet *initWithIndex(NSUInteger index);
    NSIndexSet *initWithIndexesInRange(NSRange range);
    NSIndexSet *initWithIndexSet(const NSIndexSet *other);

    NSUInteger count() const;
    // NSNotFound when the set is empty.
    NSUInteger firstIndex() const;
    NSUInteger lastIndex() const;
    BOOL containsIndex(NSUInteger index) const;
    BOOL containsIndexesInRange(NSRange range) const;
    // The nearest member above (below) the index, or NSNotFound.
    NSUInteger indexGreaterThanIndex(NSUInteger index) const;
    NSUInteger indexLessThanIndex(NSUInteger index) const;
    BOOL isEqualToIndexSet(const NSIndexSet *other) const;
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override { return count(); }
    // "[number of indexes: 3 (in 2 ranges), indexes: (1-2 5)]"
    NSString *description() const override;
    id copy() const override;
    id mutableCopy() const override;

    // The members in ascending order, one by one (for sets of modest size;
    // ranges() holds any set compactly).
    std::vector<NSUInteger> indexes() const;
    // The disjoint, non-adjacent ranges in ascending order.
    const std::vector<NSRange> &ranges() const { return ranges_; }

  protected:
    NSIndexSet() = default;
    ~NSIndexSet() override = default;
    void add(NSRange range);
    void remove(NSRange range);
    std::vector<NSRange> ranges_;
};

class X_EXPORT NSMutableIndexSet : public NSIndexSet {
    X_OBJECT(NSMutableIndexSet, NSIndexSet)
  public:
    // Autoreleased.
    static NSMutableIndexSet *indexSet();
    static NSMutableIndexSet *indexSetWithIndex(NSUInteger index);
    static NSMutableIndexSet *indexSetWithIndexesInRange(NSRange range);

    NSMutableIndexSet *init() { return this; }
    void addIndex(NSUInteger index) { add(NSMakeRange(index, 1)); }
    void addIndexesInRange(NSRange range) { add(range); }
    void addIndexes(const NSIndexSet *other);
    void removeIndex(NSUInteger index) { remove(NSMakeRange(index, 1)); }
    void removeIndexesInRange(NSRange range) { remove(range); }
    void removeIndexes(const NSIndexSet *other);
    void removeAllIndexes() { ranges_.clear(); }

  protected:
    NSMutableIndexSet() = default;
    ~NSMutableIndexSet() override = default;
};
