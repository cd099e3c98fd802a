// Sets: immutable NSSet and NSMutableSet, the objects behind CFSetRef and
// CFMutableSetRef. Each member is held once (isEqual: and hash) and retained.
// The order of the members is the order of their first addition, so that
// iterating a set is repeatable.
#pragma once

#include <CoreFoundation/CFSet.h>
#include <Runtime/XClass.h>

#include <initializer_list>
#include <unordered_map>
#include <vector>

class NSArray;
class NSString;

class X_EXPORT NSSet : public NSObject {
    X_OBJECT(NSSet, NSObject)
  public:
    NSSet() = default;

    // Class constructors: autoreleased.
    static NSSet *set();
    static NSSet *setWithObject(id object);
    static NSSet *setWithObjects(const id *objects, NSUInteger count);
    static NSSet *setWithObjects(std::initializer_list<id> objects);
    static NSSet *setWithArray(const NSArray *array);
    static NSSet *setWithSet(const NSSet *set);

    // init methods: owned by the caller. Nil objects raise
    // NSInvalidArgumentException.
    NSSet *init() { return this; }
    NSSet *initWithObjects(const id *objects, NSUInteger count);
    NSSet *initWithArray(const NSArray *array);
    NSSet *initWithSet(const NSSet *set);

    NSUInteger count() const { return values_.size(); }
    // The member equal to the object, or nil.
    id member(const NSObject *object) const;
    BOOL containsObject(const NSObject *object) const { return member(object) != nullptr; }
    id anyObject() const { return values_.empty() ? nullptr : object(values_.front()); }
    // Autoreleased, in the set's order.
    NSArray *allObjects() const;
    BOOL isSubsetOfSet(const NSSet *other) const;
    BOOL intersectsSet(const NSSet *other) const;
    BOOL isEqualToSet(const NSSet *other) const;
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override { return count(); }
    // "{(\n    a,\n    b\n)}"
    NSString *description() const override;
    id copy() const override;
    id mutableCopy() const override;
    void makeObjectsPerformSelector(SEL selector) const;

    // for (const void *v : set->values()): the members in the set's order.
    const std::vector<const void *> &values() const { return values_; }
    static id object(const void *value) { return reinterpret_cast<id>(const_cast<void *>(value)); }

    // The storage behind the CFSet functions, through the set's callbacks
    // (null: the standard object ones).
    void setCallBacks(const CFSetCallBacks *callbacks);
    const CFSetCallBacks *callBacks() const { return callbacks_; }
    // The stored value equal to value (null when absent).
    const void *findValue(const void *value) const;
    // Whether an equal value is stored (a stored null included); found gets it.
    bool lookupValue(const void *value, const void **found) const;
    enum class SetMode { Add, Replace, Set };
    void storeValue(const void *value, SetMode mode);
    bool eraseValue(const void *value);
    void eraseAll();

  protected:
    ~NSSet() override;
    CFHashCode hashValue(const void *value) const;
    bool valuesEqual(const void *a, const void *b) const;
    // The position of the stored value equal to value, or -1.
    ptrdiff_t indexOf(const void *value, CFHashCode hash) const;
    std::vector<const void *> values_;
    std::unordered_multimap<CFHashCode, size_t> index_; // hash -> position in values_
    CFSetCallBacks *callbacks_ = nullptr;               // owned copy; null = objects
};

class X_EXPORT NSMutableSet : public NSSet {
    X_OBJECT(NSMutableSet, NSSet)
  public:
    NSMutableSet() = default;
    static NSMutableSet *set();
    static NSMutableSet *setWithCapacity(NSUInteger capacity);
    static NSMutableSet *setWithObjects(std::initializer_list<id> objects);
    static NSMutableSet *setWithArray(const NSArray *array);
    static NSMutableSet *setWithSet(const NSSet *set);
    NSMutableSet *init() { return this; }
    NSMutableSet *initWithCapacity(NSUInteger capacity);

    id copy() const override;
    // Nil raises NSInvalidArgumentException; an equal member stays.
    void addObject(id object);
    void addObjectsFromArray(const NSArray *array);
    void removeObject(const NSObject *object);
    void removeAllObjects() { eraseAll(); }
    void unionSet(const NSSet *other);
    void minusSet(const NSSet *other);
    void intersectSet(const NSSet *other);
    void setSet(const NSSet *other);

  protected:
    ~NSMutableSet() override = default;
};
