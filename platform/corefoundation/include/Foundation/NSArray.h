// Arrays: immutable NSArray and NSMutableArray, the objects behind CFArrayRef
// and CFMutableArrayRef. Elements are retained; indices past the end raise
// NSRangeException.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFArray.h>
#include <Foundation/NSRange.h>
#include <Runtime/XClass.h>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <vector>

class NSString;
class NSEnumerator;

class X_EXPORT NSArray : public NSObject {
    X_OBJECT(NSArray, NSObject)
  public:
    NSArray() = default;

    // Class constructors: autoreleased.
    static NSArray *array();
    static NSArray *arrayWithObject(id object);
    static NSArray *arrayWithObjects(const id *objects, NSUInteger count);
    // Nil-terminated.
    static NSArray *arrayWithObjects(id first, ...);
    static NSArray *arrayWithObjects(std::initializer_list<id> objects);
    static NSArray *arrayWithArray(const NSArray *array);
    // Property-list files (implemented with the property-list reader).
    static NSArray *arrayWithContentsOfFile(NSString *path);

    // init methods: owned by the caller.
    NSArray *init() { return this; }
    NSArray *initWithObjects(const id *objects, NSUInteger count);
    NSArray *initWithObjects(id first, ...);
    NSArray *initWithArray(const NSArray *array);
    NSArray *initWithArray(const NSArray *array, BOOL copyItems);
    NSArray *initWithContentsOfFile(NSString *path);
    // Writes an XML property list; NO when the array is not a property list or
    // the file cannot be written.
    BOOL writeToFile(NSString *path, BOOL atomically) const;

    NSUInteger count() const { return items_.size(); }
    // Raises NSRangeException for an index not below count().
    id objectAtIndex(NSUInteger index) const;
    id firstObject() const { return items_.empty() ? nullptr : object(items_.front()); }
    id lastObject() const { return items_.empty() ? nullptr : object(items_.back()); }
    BOOL containsObject(const NSObject *object) const;
    // NSNotFound when absent.
    NSUInteger indexOfObject(const NSObject *object) const;
    NSUInteger indexOfObject(const NSObject *object, NSRange range) const;
    NSUInteger indexOfObjectIdenticalTo(const NSObject *object) const;
    void getObjects(id *buffer, NSRange range) const;
    id objectAtIndexedSubscript(NSUInteger index) const { return objectAtIndex(index); }

    // Derived arrays, autoreleased.
    NSArray *arrayByAddingObject(id object) const;
    NSArray *arrayByAddingObjectsFromArray(const NSArray *other) const;
    NSArray *subarrayWithRange(NSRange range) const;
    // The selector names a comparison method of the elements (compare:).
    NSArray *sortedArrayUsingSelector(SEL comparator) const;
    NSArray *sortedArrayUsingFunction(NSInteger (*comparator)(id, id, void *), void *context) const;
    NSString *componentsJoinedByString(const NSString *separator) const;
    NSEnumerator *objectEnumerator() const;
    NSEnumerator *reverseObjectEnumerator() const;
    void makeObjectsPerformSelector(SEL selector) const;
    void makeObjectsPerformSelector(SEL selector, id argument) const;

    BOOL isEqualToArray(const NSArray *other) const;
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    // "(\n    a,\n    b\n)"
    NSString *description() const override;
    NSString *descriptionWithIndent(NSUInteger level) const;
    id copy() const override;
    id mutableCopy() const override;

    // C++ iteration over the elements: for (id o : *array).
    struct const_iterator {
        using iterator_category = std::forward_iterator_tag;
        using value_type = id;
        using difference_type = std::ptrdiff_t;
        using pointer = const id *;
        using reference = id;
        std::vector<const void *>::const_iterator it;
        id operator*() const { return object(*it); }
        const_iterator &operator++() {
            ++it;
            return *this;
        }
        const_iterator operator++(int) { return {it++}; }
        bool operator==(const const_iterator &o) const { return it == o.it; }
        bool operator!=(const const_iterator &o) const { return it != o.it; }
    };
    const_iterator begin() const { return {items_.begin()}; }
    const_iterator end() const { return {items_.end()}; }

    // The storage behind the CFArray functions. Values go through the array's
    // callbacks: null callbacks are the standard object ones (retain,
    // release, isEqual:).
    const std::vector<const void *> &values() const { return items_; }
    const CFArrayCallBacks *callBacks() const { return callbacks_ ? &*callbacks_ : nullptr; }
    // Takes a copy of the callbacks; null (or the standard ones) means objects.
    void setCallBacks(const CFArrayCallBacks *callbacks);
    void appendValues(const void *const *values, NSUInteger count);
    BOOL valuesEqual(const void *a, const void *b) const;
    const void *retainValue(const void *value) const;
    void releaseValue(const void *value) const;
    // Raises NSRangeException for an index not below count(); `method` names
    // the operation in the message.
    void checkIndex(NSUInteger index, const char *method) const;

    static id object(const void *value) { return reinterpret_cast<id>(const_cast<void *>(value)); }

  protected:
    ~NSArray() override;
    std::vector<const void *> items_;
    std::optional<CFArrayCallBacks> callbacks_; // none: objects
};

class X_EXPORT NSMutableArray : public NSArray {
    X_OBJECT(NSMutableArray, NSArray)
  public:
    NSMutableArray() = default;
    static NSMutableArray *array();
    static NSMutableArray *arrayWithCapacity(NSUInteger capacity);
    static NSMutableArray *arrayWithObject(id object);
    static NSMutableArray *arrayWithObjects(const id *objects, NSUInteger count);
    static NSMutableArray *arrayWithObjects(id first, ...);
    static NSMutableArray *arrayWithObjects(std::initializer_list<id> objects);
    static NSMutableArray *arrayWithArray(const NSArray *array);
    static NSMutableArray *arrayWithContentsOfFile(NSString *path);
    NSMutableArray *init() { return this; }
    NSMutableArray *initWithCapacity(NSUInteger capacity);

    id copy() const override;

    // Nil objects raise NSInvalidArgumentException; indices out of range
    // raise NSRangeException (insertion accepts count()).
    void addObject(id object);
    void addObjectsFromArray(const NSArray *other);
    void insertObject(id object, NSUInteger index);
    void replaceObjectAtIndex(NSUInteger index, id object);
    void setObject(id object, NSUInteger index) {
        index == count() ? addObject(object) : replaceObjectAtIndex(index, object);
    }
    void removeObjectAtIndex(NSUInteger index);
    void removeLastObject();
    void removeAllObjects();
    // Removes every element equal to the object.
    void removeObject(const NSObject *object);
    void removeObjectIdenticalTo(const NSObject *object);
    void removeObjectsInArray(const NSArray *other);
    void removeObjectsInRange(NSRange range);
    void exchangeObjectAtIndex(NSUInteger index1, NSUInteger index2);
    void setArray(const NSArray *other);
    void sortUsingSelector(SEL comparator);
    void sortUsingFunction(NSInteger (*comparator)(id, id, void *), void *context);

    // Raw values for the CFArray functions (through the callbacks).
    void insertValue(const void *value, NSUInteger index);
    void setValue(const void *value, NSUInteger index);
    void removeValue(NSUInteger index);
    void removeValues(NSRange range);
    void reserve(NSUInteger capacity) { items_.reserve(capacity); }
    // Sorts the values in the range in place with a stable sort.
    void sortValues(NSRange range, CFComparatorFunction compare, void *context);

  protected:
    ~NSMutableArray() override = default;
};
