/*
 * Implements NSEnumerator, NSArray and NSMutableArray on a vector of plain pointers. How an
 * element is retained, released, compared and described depends on the array's callbacks; if none
 * are stored, elements are treated as objects. Public methods check their arguments and raise an
 * exception on a bad one, then use the value-level methods, which check nothing. Code that removes
 * elements takes them out of the vector before it releases them, because a release can run code
 * that uses the array again. Factories return autoreleased arrays, while init and copy methods
 * return references the caller owns.
 */
#include <Foundation/NSArray.h>

#include "ValueSupport.h"

#include <Foundation/NSEnumerator.h>
#include <Foundation/NSString.h>
#include <Runtime/NSException.h>
#include <Runtime/Owned.h>

#include <Runtime/NSAutoreleasePool.h>

#include <algorithm>
#include <cstdarg>
#include <functional>

// An entry ties a selector to the C++ member that answers it. A colon in the selector stands for
// one argument, so both sides must change together.
X_IMPLEMENT_CLASS(NSEnumerator, NSObject, X_METHOD("nextObject", &NSEnumerator::nextObject),
                  X_METHOD("allObjects", &NSEnumerator::allObjects))

X_IMPLEMENT_CLASS(NSArray, NSObject, X_METHOD("count", &NSArray::count),
                  X_METHOD("objectAtIndex:", &NSArray::objectAtIndex), X_METHOD("lastObject", &NSArray::lastObject),
                  X_METHOD("containsObject:", &NSArray::containsObject),
                  X_METHOD("isEqualToArray:", &NSArray::isEqualToArray), X_METHOD("description", &NSArray::description),
                  X_TYPE_ID(cfvalue::kTypeArray))

X_IMPLEMENT_CLASS(NSMutableArray, NSArray, X_METHOD("addObject:", &NSMutableArray::addObject),
                  X_METHOD("removeAllObjects", &NSMutableArray::removeAllObjects),
                  X_METHOD("removeLastObject", &NSMutableArray::removeLastObject),
                  X_METHOD("addObjectsFromArray:", &NSMutableArray::addObjectsFromArray))

// ---- NSEnumerator ----

NSEnumerator::NSEnumerator(std::vector<id> objects) {
    // The enumerator keeps references of its own, so its objects outlive any change to the array
    // they came from.
    objects_.reserve(objects.size());
    for (id o : objects)
        objects_.push_back(rt::retained(o));
}

// The position stops at the end, so calls after the last object keep returning null.
id NSEnumerator::nextObject() { return next_ < objects_.size() ? objects_[next_++].get() : nullptr; }

// Returns what has not been handed out yet and moves to the end: after two calls of nextObject on
// five objects it gives the last three, and nextObject gives null from then on.
NSArray *NSEnumerator::allObjects() {
    std::vector<id> rest;
    for (size_t i = next_; i < objects_.size(); ++i)
        rest.push_back(objects_[i].get());
    next_ = objects_.size();
    return NSArray::arrayWithObjects(rest.data(), rest.size());
}

// ---- NSArray: storage ----

namespace {

// Compares the functions rather than the address of the struct, so a caller's own copy of the
// standard callbacks is recognised too. Null is not standard: it means no callbacks at all.
bool isStandard(const CFArrayCallBacks *cb) {
    return cb && cb->retain == kCFTypeArrayCallBacks.retain && cb->release == kCFTypeArrayCallBacks.release &&
           cb->equal == kCFTypeArrayCallBacks.equal && cb->copyDescription == kCFTypeArrayCallBacks.copyDescription;
}

std::vector<id> collect(id first, va_list ap) {
    std::vector<id> objects;
    // The list ends at the first nil, which the caller must supply. If the first argument is nil,
    // the result is empty. Starting and ending the va_list stays with the calling function.
    for (id o = first; o; o = va_arg(ap, id))
        objects.push_back(o);
    return objects;
}

template <class A> A *autoreleasedWith(const id *objects, NSUInteger count) {
    // The init method is declared to return NSArray, but the object was allocated as A, so the
    // cast back is valid.
    return XAutorelease(static_cast<A *>(A::alloc()->initWithObjects(objects, count)));
}

} // namespace

// Elements must be released under the same callbacks that retained them, so these must not change
// while the array holds any.
NSArray::~NSArray() {
    for (const void *v : items_)
        releaseValue(v);
}

// Sets one of three modes. Standard callbacks leave callbacks_ empty, which selects plain object
// handling. Null stores a set of null functions, so elements are bare pointers that are neither
// retained nor released. Anything else is copied. Call it before adding elements, because
// releaseValue uses whatever is set at the time.
void NSArray::setCallBacks(const CFArrayCallBacks *callbacks) {
    callbacks_.reset();
    if (isStandard(callbacks)) return;
    callbacks_ = callbacks ? *callbacks : CFArrayCallBacks{0, nullptr, nullptr, nullptr, nullptr};
}

const void *NSArray::retainValue(const void *value) const {
    if (!callbacks_) return XObjectRetain(value);
    // A retain callback may return a different pointer, so callers must store the result and not
    // the value they passed in.
    return callbacks_->retain ? callbacks_->retain(kCFAllocatorDefault, value) : value;
}

void NSArray::releaseValue(const void *value) const {
    if (!callbacks_)
        XObjectRelease(value);
    else if (callbacks_->release)
        callbacks_->release(kCFAllocatorDefault, value);
}

BOOL NSArray::valuesEqual(const void *a, const void *b) const {
    // The same pointer is equal in all modes, even without an equal callback. With custom
    // callbacks that lack one, this is the only way for two values to match.
    if (a == b) return YES;
    if (!callbacks_) return a && b && object(a)->isEqual(object(b));
    return callbacks_->equal ? (callbacks_->equal(a, b) ? YES : NO) : NO;
}

void NSArray::appendValues(const void *const *values, NSUInteger count) {
    // Reserving can move the storage, so values must not point into this array's own vector;
    // addObjectsFromArray makes a copy for that reason.
    items_.reserve(items_.size() + count);
    for (NSUInteger i = 0; i < count; ++i)
        items_.push_back(retainValue(values[i]));
}

void NSArray::checkIndex(NSUInteger index, const char *method) const {
    // Callers index the vector right after this call, so they depend on raiseIndex not returning.
    if (index >= items_.size()) cfvalue::raiseIndex(method, index, items_.size());
}

// ---- NSArray: making ----

NSArray *NSArray::array() { return XAutorelease(new NSArray()); }
NSArray *NSArray::arrayWithObject(id object) { return autoreleasedWith<NSArray>(&object, 1); }
NSArray *NSArray::arrayWithObjects(const id *objects, NSUInteger count) {
    return autoreleasedWith<NSArray>(objects, count);
}
NSArray *NSArray::arrayWithObjects(id first, ...) {
    va_list ap;
    va_start(ap, first);
    // Because collecting stops at nil, this form never meets a nil element: a, nil, b makes an
    // array of one object. The forms that take a count or a braced list raise an exception for the
    // same input.
    std::vector<id> objects = collect(first, ap);
    va_end(ap);
    return autoreleasedWith<NSArray>(objects.data(), objects.size());
}
NSArray *NSArray::arrayWithObjects(std::initializer_list<id> objects) {
    return autoreleasedWith<NSArray>(objects.begin(), objects.size());
}
NSArray *NSArray::arrayWithArray(const NSArray *array) { return XAutorelease(alloc()->initWithArray(array)); }

NSArray *NSArray::initWithObjects(const id *objects, NSUInteger count) {
    // All objects are checked before the first is retained. On a nil the new array releases itself
    // before raising, since the caller will never receive a pointer to release.
    for (NSUInteger i = 0; i < count; ++i)
        if (!objects[i]) {
            release();
            NSException::raise(NSInvalidArgumentException,
                               "*** -[NSArray initWithObjects:count:]: attempt to insert nil object from objects[%lu]",
                               static_cast<unsigned long>(i));
        }
    appendValues(reinterpret_cast<const void *const *>(objects), count);
    return this;
}

NSArray *NSArray::initWithObjects(id first, ...) {
    va_list ap;
    va_start(ap, first);
    std::vector<id> objects = collect(first, ap);
    va_end(ap);
    return initWithObjects(objects.data(), objects.size());
}

NSArray *NSArray::initWithArray(const NSArray *array) { return initWithArray(array, NO); }

NSArray *NSArray::initWithArray(const NSArray *array, BOOL copyItems) {
    // Nothing to copy: the array stays as it was.
    if (!array) return this;
    // The source's callbacks must be in place before the loop, which retains with them.
    if (array->callbacks_) setCallBacks(array->callBacks());
    items_.reserve(items_.size() + array->items_.size());
    for (const void *v : array->items_) {
        // Copying applies to objects only. copy() already returns an owned reference, so retaining
        // it again would leak. Values under custom callbacks are retained as usual even if copies
        // were asked for.
        if (copyItems && !callbacks_)
            items_.push_back(object(v)->copy());
        else
            items_.push_back(retainValue(v));
    }
    return this;
}

// ---- NSArray: access ----

id NSArray::objectAtIndex(NSUInteger index) const {
    checkIndex(index, "-[NSArray objectAtIndex:]");
    return object(items_[index]);
}

BOOL NSArray::containsObject(const NSObject *o) const {
    return indexOfObject(o) != static_cast<NSUInteger>(NSNotFound);
}

NSUInteger NSArray::indexOfObject(const NSObject *o) const { return indexOfObject(o, NSMakeRange(0, items_.size())); }

NSUInteger NSArray::indexOfObject(const NSObject *o, NSRange range) const {
    // The second test catches a range whose end wraps around: location 2 with the largest possible
    // length ends at 1, which is below the size but also below the location.
    if (NSMaxRange(range) > items_.size() || NSMaxRange(range) < range.location)
        cfvalue::raiseRange("-[NSArray indexOfObject:inRange:]", range.location, range.length, items_.size());
    // Nil is not found rather than an error, but a bad range raises first.
    if (!o) return NSNotFound;
    for (NSUInteger i = range.location; i < NSMaxRange(range); ++i)
        if (valuesEqual(items_[i], o)) return i;
    return NSNotFound;
}

NSUInteger NSArray::indexOfObjectIdenticalTo(const NSObject *o) const {
    // Compares pointers only; neither isEqual nor an equal callback is used.
    auto it = std::find(items_.begin(), items_.end(), static_cast<const void *>(o));
    return it == items_.end() ? static_cast<NSUInteger>(NSNotFound) : static_cast<NSUInteger>(it - items_.begin());
}

void NSArray::getObjects(id *buffer, NSRange range) const {
    if (NSMaxRange(range) > items_.size() || NSMaxRange(range) < range.location)
        cfvalue::raiseRange("-[NSArray getObjects:range:]", range.location, range.length, items_.size());
    // The buffer must have room for range.length entries. The pointers are not retained for the
    // caller, so they are good only as long as something else holds the objects.
    for (NSUInteger i = 0; i < range.length; ++i)
        buffer[i] = object(items_[range.location + i]);
}

NSArray *NSArray::arrayByAddingObject(id o) const {
    // Checked before the new array exists, so raising leaves nothing behind.
    if (!o) cfvalue::raiseArgument("*** -[NSArray arrayByAddingObject:]: object cannot be nil");
    NSArray *result = new NSArray();
    result->initWithArray(this);
    // Retained through the result, whose callbacks were taken over from this array on the line
    // before.
    result->items_.push_back(result->retainValue(o));
    return XAutorelease(result);
}

NSArray *NSArray::arrayByAddingObjectsFromArray(const NSArray *other) const {
    NSArray *result = new NSArray();
    result->initWithArray(this);
    // The added values are retained under the result's callbacks, whatever the other array uses.
    // With nil the result is just a copy.
    if (other) result->appendValues(other->items_.data(), other->items_.size());
    return XAutorelease(result);
}

NSArray *NSArray::subarrayWithRange(NSRange range) const {
    if (NSMaxRange(range) > items_.size() || NSMaxRange(range) < range.location)
        cfvalue::raiseRange("-[NSArray subarrayWithRange:]", range.location, range.length, items_.size());
    NSArray *result = new NSArray();
    // Must come before appendValues so that the elements are retained the way this array does it.
    // Passing the standard callbacks selects plain object handling.
    result->setCallBacks(callbacks_ ? &*callbacks_ : &kCFTypeArrayCallBacks);
    result->appendValues(items_.data() + range.location, range.length);
    return XAutorelease(result);
}

namespace {
// Sorts a copy so that a comparison that raises leaves the array as it was.
std::vector<const void *> sortedValues(const std::vector<const void *> &values,
                                       const std::function<NSComparisonResult(id, id)> &compare) {
    // Only pointers are copied, with no retain; the array that owns the values keeps them alive
    // during the sort.
    std::vector<const void *> sorted(values);
    // Only "ascending" counts as less. Elements that compare as the same keep their order because
    // the sort is stable.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const void *a, const void *b) {
        return compare(NSArray::object(a), NSArray::object(b)) == NSOrderedAscending;
    });
    return sorted;
}
// A comparison function may return any integer, but the sort tests for exactly NSOrderedAscending.
// Without this step a result of -7 would not count as less.
NSComparisonResult sign(NSInteger r) {
    return r < 0 ? NSOrderedAscending : r > 0 ? NSOrderedDescending : NSOrderedSame;
}
} // namespace

NSArray *NSArray::sortedArrayUsingSelector(SEL comparator) const {
    NSArray *result = new NSArray();
    // Comparing runs foreign code that may raise. The holder then releases the unfinished array;
    // on success take() passes the reference on to the autorelease.
    rt::Owned<NSArray *> hold(result);
    result->setCallBacks(callbacks_ ? &*callbacks_ : &kCFTypeArrayCallBacks);
    std::vector<const void *> sorted =
        sortedValues(items_, [comparator](id a, id b) { return cfvalue::compareWithSelector(a, comparator, b); });
    result->appendValues(sorted.data(), sorted.size());
    return XAutorelease(hold.take());
}

NSArray *NSArray::sortedArrayUsingFunction(NSInteger (*comparator)(id, id, void *), void *context) const {
    NSArray *result = new NSArray();
    rt::Owned<NSArray *> hold(result);
    result->setCallBacks(callbacks_ ? &*callbacks_ : &kCFTypeArrayCallBacks);
    // The context pointer is handed to the comparator untouched.
    std::vector<const void *> sorted =
        sortedValues(items_, [&](id a, id b) { return sign(comparator(a, b, context)); });
    result->appendValues(sorted.data(), sorted.size());
    return XAutorelease(hold.take());
}

NSString *NSArray::componentsJoinedByString(const NSString *separator) const {
    std::u16string joined;
    {
        // The pool ends before the result is created, so the returned string goes into the
        // caller's pool and is not released with the temporary descriptions.
        rt::AutoreleasePool pool; // for the descriptions of elements that are not strings
        for (size_t i = 0; i < items_.size(); ++i) {
            // The separator goes before each element but the first: "a", "b" and "c" with "," give
            // "a,b,c". A nil separator joins them directly.
            if (i && separator) joined += separator->units();
            NSObject *o = object(items_[i]);
            const NSString *s = XCast<NSString>(o);
            if (!s && o) s = o->description();
            if (s) joined += s->units();
        }
    }
    return XAutorelease(new NSString(std::move(joined)));
}

// The enumerator gets its own list of the elements, so changing a mutable array during the
// enumeration does not affect what it returns.
NSEnumerator *NSArray::objectEnumerator() const {
    std::vector<id> objects;
    objects.reserve(items_.size());
    for (const void *v : items_)
        objects.push_back(object(v));
    return XAutorelease(new NSEnumerator(std::move(objects)));
}

NSEnumerator *NSArray::reverseObjectEnumerator() const {
    std::vector<id> objects;
    objects.reserve(items_.size());
    // Filling the list backwards is all it takes to reverse; the enumerator itself runs forwards.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        objects.push_back(object(*it));
    return XAutorelease(new NSEnumerator(std::move(objects)));
}

void NSArray::makeObjectsPerformSelector(SEL selector) const {
    // The selector may change this array, so the loop runs over a copy. For an immutable array,
    // copy() only adds a reference, so this is cheap. The holder releases the copy even if a call
    // raises.
    rt::Owned<id> snapshot(copy());
    for (id o : *static_cast<NSArray *>(snapshot.get()))
        o->performSelector(selector);
}

void NSArray::makeObjectsPerformSelector(SEL selector, id argument) const {
    rt::Owned<id> snapshot(copy());
    for (id o : *static_cast<NSArray *>(snapshot.get()))
        o->performSelector(selector, argument);
}

// ---- NSArray: equality, description, copies ----

BOOL NSArray::isEqualToArray(const NSArray *other) const {
    if (!other) return NO;
    if (other == this) return YES;
    // Different sizes settle the matter before elements are compared, and also keep the index
    // valid for both arrays. Elements are compared in order with this array's rule, not the
    // other's.
    if (other->items_.size() != items_.size()) return NO;
    for (size_t i = 0; i < items_.size(); ++i)
        if (!valuesEqual(items_[i], other->items_[i])) return NO;
    return YES;
}

BOOL NSArray::isEqual(const NSObject *other) const { return isEqualToArray(XCast<NSArray>(other)); }

// Equal arrays have equal counts, so this agrees with isEqual and never needs to hash the
// elements. Arrays of the same size all collide, and the hash of a mutable array changes as it
// grows or shrinks.
NSUInteger NSArray::hash() const { return items_.size(); }

NSString *NSArray::description() const { return descriptionWithIndent(0); }

// Puts one element on a line, indented one level deeper than the closing bracket. The level is
// passed on so that nested collections indent further. The first line has no indent, since it
// continues the text already written by the caller.
NSString *NSArray::descriptionWithIndent(NSUInteger level) const {
    std::string out = "(\n";
    for (size_t i = 0; i < items_.size(); ++i) {
        cfvalue::appendIndent(out, level + 1);
        if (!callbacks_) {
            cfvalue::appendDescription(out, object(items_[i]), level + 1);
        } else if (callbacks_->copyDescription) {
            // The callback returns a string that must be released, which the holder does.
            rt::Owned<CFStringRef> text(callbacks_->copyDescription(items_[i]));
            out += text ? XBridge<NSString>(text.get())->utf8() : std::string("(null)");
        } else {
            // With no way to describe a bare pointer, its address is printed; it must not be
            // treated as an object.
            char buf[32];
            snprintf(buf, sizeof buf, "<%p>", items_[i]);
            out += buf;
        }
        // A comma follows each element but the last.
        out += i + 1 < items_.size() ? ",\n" : "\n";
    }
    cfvalue::appendIndent(out, level);
    out += ")";
    return cfvalue::stringFromUTF8(out);
}

// An immutable array can serve as its own copy, so only a reference is added. NSMutableArray
// overrides this.
id NSArray::copy() const { return const_cast<NSArray *>(this)->retain(); }

id NSArray::mutableCopy() const { return NSMutableArray::alloc()->initWithArray(this); }

// ---- NSMutableArray ----

NSMutableArray *NSMutableArray::array() { return XAutorelease(new NSMutableArray()); }
NSMutableArray *NSMutableArray::arrayWithCapacity(NSUInteger capacity) {
    return XAutorelease(alloc()->initWithCapacity(capacity));
}
NSMutableArray *NSMutableArray::arrayWithObject(id object) { return autoreleasedWith<NSMutableArray>(&object, 1); }
NSMutableArray *NSMutableArray::arrayWithObjects(const id *objects, NSUInteger count) {
    return autoreleasedWith<NSMutableArray>(objects, count);
}
NSMutableArray *NSMutableArray::arrayWithObjects(id first, ...) {
    va_list ap;
    va_start(ap, first);
    std::vector<id> objects = collect(first, ap);
    va_end(ap);
    return autoreleasedWith<NSMutableArray>(objects.data(), objects.size());
}
NSMutableArray *NSMutableArray::arrayWithObjects(std::initializer_list<id> objects) {
    return autoreleasedWith<NSMutableArray>(objects.begin(), objects.size());
}
NSMutableArray *NSMutableArray::arrayWithArray(const NSArray *array) {
    return XAutorelease(static_cast<NSMutableArray *>(alloc()->initWithArray(array)));
}
NSMutableArray *NSMutableArray::arrayWithContentsOfFile(NSString *path) {
    return XAutorelease(static_cast<NSMutableArray *>(alloc()->initWithContentsOfFile(path)));
}

NSMutableArray *NSMutableArray::initWithCapacity(NSUInteger capacity) {
    // Only sets storage aside; the array stays empty.
    items_.reserve(capacity);
    return this;
}

// The receiver can still change, so this makes a separate immutable array that retains the
// elements itself.
id NSMutableArray::copy() const { return NSArray::alloc()->initWithArray(this); }

void NSMutableArray::addObject(id o) {
    if (!o) cfvalue::raiseArgument("*** -[NSMutableArray addObject:]: object cannot be nil");
    items_.push_back(retainValue(o));
}

void NSMutableArray::addObjectsFromArray(const NSArray *other) {
    if (!other) return;
    rt::Owned<id> hold(XRetain(static_cast<id>(const_cast<NSArray *>(other))));
    // An array may be added to itself. The copy is needed because appending can move the vector
    // being read; adding an array of x and y to itself gives x, y, x, y.
    std::vector<const void *> values(other->values());
    appendValues(values.data(), values.size());
}

void NSMutableArray::insertObject(id o, NSUInteger index) {
    if (!o) cfvalue::raiseArgument("*** -[NSMutableArray insertObject:atIndex:]: object cannot be nil");
    // An index equal to the count is allowed and appends. insertValue does no check, so this one
    // is needed.
    if (index > items_.size()) cfvalue::raiseIndex("-[NSMutableArray insertObject:atIndex:]", index, items_.size());
    insertValue(o, index);
}

void NSMutableArray::replaceObjectAtIndex(NSUInteger index, id o) {
    if (!o) cfvalue::raiseArgument("*** -[NSMutableArray replaceObjectAtIndex:withObject:]: object cannot be nil");
    checkIndex(index, "-[NSMutableArray replaceObjectAtIndex:withObject:]");
    setValue(o, index);
}

void NSMutableArray::removeObjectAtIndex(NSUInteger index) {
    checkIndex(index, "-[NSMutableArray removeObjectAtIndex:]");
    removeValue(index);
}

void NSMutableArray::removeLastObject() {
    // Without this test the size minus 1 would wrap around to a huge index.
    if (items_.empty()) cfvalue::raiseIndex("-[NSMutableArray removeLastObject]", 0, 0);
    removeValue(items_.size() - 1);
}

void NSMutableArray::removeAllObjects() { removeValues(NSMakeRange(0, items_.size())); }

namespace {
// Removes the values the predicate picks, releasing them after the array is
// consistent again.
template <class P> void removeWhere(std::vector<const void *> &items, const NSArray *owner, P pick) {
    std::vector<const void *> removed;
    // The kept values move to the front in their old order and the picked ones to the back, with
    // keep marking the border. Picking a from a, b, a, c leaves b and c in front and both a's
    // behind.
    auto keep = std::stable_partition(items.begin(), items.end(), [&](const void *v) { return !pick(v); });
    removed.assign(keep, items.end());
    items.erase(keep, items.end());
    for (const void *v : removed)
        owner->releaseValue(v);
}
} // namespace

void NSMutableArray::removeObject(const NSObject *o) {
    if (!o) return;
    // The array may hold the last reference to o, so it is held until the method ends. All equal
    // elements are removed, not just the first.
    rt::Owned<id> hold(XRetain(const_cast<NSObject *>(o)));
    removeWhere(items_, this, [&](const void *v) { return valuesEqual(v, o); });
}

void NSMutableArray::removeObjectIdenticalTo(const NSObject *o) {
    if (!o) return;
    // No hold is needed here: o is only compared as a pointer and never used as an object.
    removeWhere(items_, this, [&](const void *v) { return v == static_cast<const void *>(o); });
}

void NSMutableArray::removeObjectsInArray(const NSArray *other) {
    if (!other) return;
    rt::Owned<id> hold(XRetain(static_cast<id>(const_cast<NSArray *>(other))));
    // Whether an element matches is decided by the other array and its way of comparing. That
    // array is held above because the elements released here might own it.
    removeWhere(items_, this, [&](const void *v) { return other->containsObject(object(v)); });
}

void NSMutableArray::removeObjectsInRange(NSRange range) {
    // As in NSArray, the second test catches an end that wraps around. removeValues makes no check
    // of its own.
    if (NSMaxRange(range) > items_.size() || NSMaxRange(range) < range.location)
        cfvalue::raiseRange("-[NSMutableArray removeObjectsInRange:]", range.location, range.length, items_.size());
    removeValues(range);
}

void NSMutableArray::exchangeObjectAtIndex(NSUInteger index1, NSUInteger index2) {
    checkIndex(index1, "-[NSMutableArray exchangeObjectAtIndex:withObjectAtIndex:]");
    checkIndex(index2, "-[NSMutableArray exchangeObjectAtIndex:withObjectAtIndex:]");
    // The pointers change places while the array keeps the same references, so nothing is retained
    // or released. Both indexes are checked before anything moves.
    std::swap(items_[index1], items_[index2]);
}

void NSMutableArray::setArray(const NSArray *other) {
    // Clearing first would empty the source as well, so an array set to itself is left alone.
    if (other == this) return;
    // The other array may be kept alive only by an element of this one, so it is held while the
    // old contents are released. A nil argument just clears the array.
    rt::Owned<id> hold(XRetain(static_cast<id>(const_cast<NSArray *>(other))));
    removeAllObjects();
    if (other) appendValues(other->values().data(), other->count());
}

void NSMutableArray::sortUsingSelector(SEL comparator) {
    // The sorted copy holds the same pointers, so it replaces the old vector without retaining or
    // releasing. The assignment happens only once all comparisons are done.
    items_ = sortedValues(items_, [comparator](id a, id b) { return cfvalue::compareWithSelector(a, comparator, b); });
}

void NSMutableArray::sortUsingFunction(NSInteger (*comparator)(id, id, void *), void *context) {
    items_ = sortedValues(items_, [&](id a, id b) { return sign(comparator(a, b, context)); });
}

void NSMutableArray::insertValue(const void *value, NSUInteger index) {
    // The index must be at most the size, which the caller checks. What goes into the vector is
    // the pointer that retainValue returns.
    items_.insert(items_.begin() + index, retainValue(value));
}

void NSMutableArray::setValue(const void *value, NSUInteger index) {
    const void *old = items_[index];
    // The new value is retained before the old one is released. If both are the same object with
    // one reference, the count goes to 2 and back to 1 instead of reaching 0.
    items_[index] = retainValue(value);
    releaseValue(old);
}

void NSMutableArray::removeValue(NSUInteger index) {
    const void *old = items_[index];
    // The element leaves the vector before its release, so code run by a destructor finds the
    // array already one shorter.
    items_.erase(items_.begin() + index);
    releaseValue(old);
}

void NSMutableArray::removeValues(NSRange range) {
    // The pointers are saved first, since erasing forgets them and the releases must wait until
    // afterwards.
    std::vector<const void *> removed(items_.begin() + range.location, items_.begin() + NSMaxRange(range));
    items_.erase(items_.begin() + range.location, items_.begin() + NSMaxRange(range));
    for (const void *v : removed)
        releaseValue(v);
}

void NSMutableArray::sortValues(NSRange range, CFComparatorFunction compare, void *context) {
    // Only the range is sorted, in a copy, so a comparator that raises leaves the array as it was.
    // For 9, 5, 3, 1 with location 1 and length 2 the result is 9, 3, 5, 1. The caller must pass a
    // range within the array.
    std::vector<const void *> part(items_.begin() + range.location, items_.begin() + NSMaxRange(range));
    std::stable_sort(part.begin(), part.end(),
                     [&](const void *a, const void *b) { return compare(a, b, context) == kCFCompareLessThan; });
    // The same pointers go back in a new order, so the references stay balanced.
    std::copy(part.begin(), part.end(), items_.begin() + range.location);
}
