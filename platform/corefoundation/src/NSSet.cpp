/*
 * Keeps distinct values in the vector values_, with index_ mapping hashes to positions in it. A
 * lookup hashes the value, walks the entries filed under that hash and confirms by equality;
 * storeValue, eraseValue and eraseAll change both containers together and do the retaining and
 * releasing. While callbacks_ is null these steps are object messages, otherwise they go through
 * the function table it owns. The public NSSet and NSMutableSet methods are built on these
 * primitives, so setCallBacks has to come before the first value is stored.
 */
#include <Foundation/NSSet.h>

#include "ValueSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>
#include <Runtime/NSException.h>

#include <cstdio>
#include <utility>

X_IMPLEMENT_CLASS(NSSet, NSObject, X_METHOD("count", &NSSet::count), X_METHOD("member:", &NSSet::member),
                  X_METHOD("containsObject:", &NSSet::containsObject), X_TYPE_ID(cfvalue::kTypeSet))
X_IMPLEMENT_CLASS(NSMutableSet, NSSet, X_METHOD("addObject:", &NSMutableSet::addObject),
                  X_METHOD("removeObject:", &NSMutableSet::removeObject))

namespace {

// Compares function pointers rather than the struct's address, so a caller's own copy of
// kCFTypeSetCallBacks counts as standard too. The version field is not compared.
bool isStandard(const CFSetCallBacks *c) {
    return c && c->retain == kCFTypeSetCallBacks.retain && c->release == kCFTypeSetCallBacks.release &&
           c->equal == kCFTypeSetCallBacks.equal && c->hash == kCFTypeSetCallBacks.hash &&
           c->copyDescription == kCFTypeSetCallBacks.copyDescription;
}

template <class S> S *autoreleasedWith(const id *objects, NSUInteger count) {
    return XAutorelease(static_cast<S *>(S::alloc()->initWithObjects(objects, count)));
}

} // namespace

// ---- storage ----

NSSet::~NSSet() {
    // Must come before the delete, because eraseAll reads callbacks_ to find the release function.
    eraseAll();
    delete callbacks_;
}

// Values already held would be released by functions that never retained them, so the set has to
// be empty here. Null selects plain pointers, with identity equality and no retaining, whereas the
// standard table leaves callbacks_ null and selects the object path.
void NSSet::setCallBacks(const CFSetCallBacks *callbacks) {
    delete callbacks_;
    callbacks_ = nullptr;
    if (isStandard(callbacks)) return;
    callbacks_ =
        new CFSetCallBacks(callbacks ? *callbacks : CFSetCallBacks{0, nullptr, nullptr, nullptr, nullptr, nullptr});
}

// Must agree with valuesEqual: equal values need equal hashes, or indexOf searches the wrong
// group. Without a hash function the address is shifted right by four, so 0x1230 gives 0x123.
CFHashCode NSSet::hashValue(const void *value) const {
    if (!callbacks_) return value ? object(value)->hash() : 0;
    return callbacks_->hash ? callbacks_->hash(value) : reinterpret_cast<uintptr_t>(value) >> 4;
}

bool NSSet::valuesEqual(const void *a, const void *b) const {
    if (a == b) return true;
    if (!callbacks_) return a && b && object(a)->isEqual(object(b));
    return callbacks_->equal && callbacks_->equal(a, b);
}

// Distinct values may share a hash, so each candidate is also checked for equality. The result is
// -1 when nothing matches.
ptrdiff_t NSSet::indexOf(const void *value, CFHashCode hash) const {
    auto [first, last] = index_.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (valuesEqual(values_[it->second], value)) return static_cast<ptrdiff_t>(it->second);
    return -1;
}

const void *NSSet::findValue(const void *value) const {
    ptrdiff_t at = indexOf(value, hashValue(value));
    return at < 0 ? nullptr : values_[static_cast<size_t>(at)];
}

// Tells a stored null from an absent value, which findValue reports alike. On a miss found is left
// untouched.
bool NSSet::lookupValue(const void *value, const void **found) const {
    ptrdiff_t at = indexOf(value, hashValue(value));
    if (at < 0) return false;
    if (found) *found = values_[static_cast<size_t>(at)];
    return true;
}

void NSSet::storeValue(const void *value, SetMode mode) {
    CFHashCode hash = hashValue(value);
    ptrdiff_t at = indexOf(value, hash);
    // Add keeps an equal value that is already present, and Replace acts on a present value alone;
    // another mode inserts or overwrites.
    if ((at >= 0 && mode == SetMode::Add) || (at < 0 && mode == SetMode::Replace)) return;
    // Retained before the old value is released, so storing a value over itself cannot destroy it
    // midway. What the retain function returns is stored, not the argument.
    const void *kept = callbacks_ ? (callbacks_->retain ? callbacks_->retain(kCFAllocatorDefault, value) : value)
                                  : XObjectRetain(value);
    if (at >= 0) {
        // The new value equals the old one and so shares its hash, which is why index_ stays as it
        // is.
        const void *old = std::exchange(values_[static_cast<size_t>(at)], kept);
        if (!callbacks_)
            XObjectRelease(old);
        else if (callbacks_->release)
            callbacks_->release(kCFAllocatorDefault, old);
        return;
    }
    index_.emplace(hash, values_.size());
    values_.push_back(kept);
}

// Takes time linear in the set's size, since index_ is rebuilt: removing a from [a, b, c] leaves b
// at 0 and c at 1.
bool NSSet::eraseValue(const void *value) {
    ptrdiff_t at = indexOf(value, hashValue(value));
    if (at < 0) return false;
    const void *old = values_[static_cast<size_t>(at)];
    values_.erase(values_.begin() + at);
    // Positions after the removed one moved down by one.
    index_.clear();
    for (size_t i = 0; i < values_.size(); ++i)
        index_.emplace(hashValue(values_[i]), i);
    // Released last, when both containers agree again, because a release can run a destructor that
    // comes back to this set.
    if (!callbacks_)
        XObjectRelease(old);
    else if (callbacks_->release)
        callbacks_->release(kCFAllocatorDefault, old);
    return true;
}

void NSSet::eraseAll() {
    std::vector<const void *> old;
    // Emptied before the first release, so code run by a release sees an empty set.
    old.swap(values_);
    index_.clear();
    for (const void *v : old) {
        if (!callbacks_)
            XObjectRelease(v);
        else if (callbacks_->release)
            callbacks_->release(kCFAllocatorDefault, v);
    }
}

// ---- NSSet ----

NSSet *NSSet::set() { return XAutorelease(new NSSet()); }
NSSet *NSSet::setWithObject(id object) { return autoreleasedWith<NSSet>(&object, 1); }
NSSet *NSSet::setWithObjects(const id *objects, NSUInteger count) { return autoreleasedWith<NSSet>(objects, count); }
NSSet *NSSet::setWithObjects(std::initializer_list<id> objects) {
    return autoreleasedWith<NSSet>(objects.begin(), objects.size());
}
NSSet *NSSet::setWithArray(const NSArray *array) { return XAutorelease(alloc()->initWithArray(array)); }
NSSet *NSSet::setWithSet(const NSSet *set) { return XAutorelease(alloc()->initWithSet(set)); }

NSSet *NSSet::initWithObjects(const id *objects, NSUInteger count) {
    for (NSUInteger i = 0; i < count; ++i) {
        if (!objects[i]) {
            // Raising leaves this method, so the receiver has to be given up first.
            release();
            cfvalue::raiseArgument("*** -[NSSet initWithObjects:count:]: attempt to insert nil object");
        }
        storeValue(objects[i], SetMode::Add);
    }
    return this;
}

NSSet *NSSet::initWithArray(const NSArray *array) {
    if (array)
        for (id o : *array)
            storeValue(o, SetMode::Add);
    return this;
}

NSSet *NSSet::initWithSet(const NSSet *set) {
    if (set)
        for (const void *v : set->values_)
            storeValue(v, SetMode::Add);
    return this;
}

id NSSet::member(const NSObject *object) const { return object ? NSSet::object(findValue(object)) : nullptr; }

NSArray *NSSet::allObjects() const {
    std::vector<id> objects;
    objects.reserve(values_.size());
    for (const void *v : values_)
        objects.push_back(object(v));
    return NSArray::arrayWithObjects(objects.data(), objects.size());
}

BOOL NSSet::isSubsetOfSet(const NSSet *other) const {
    if (!other) return values_.empty();
    for (const void *v : values_)
        if (!other->findValue(v)) return NO;
    return YES;
}

BOOL NSSet::intersectsSet(const NSSet *other) const {
    if (!other) return NO;
    for (const void *v : values_)
        if (other->findValue(v)) return YES;
    return NO;
}

BOOL NSSet::isEqualToSet(const NSSet *other) const {
    // With equal counts and no duplicates in either set, inclusion one way is enough.
    return other && (other == this || (other->count() == count() && isSubsetOfSet(other)));
}

BOOL NSSet::isEqual(const NSObject *other) const {
    const NSSet *set = XCast<NSSet>(other);
    return set && isEqualToSet(set);
}

NSString *NSSet::description() const {
    std::string out = "{(\n";
    for (size_t i = 0; i < values_.size(); ++i) {
        cfvalue::appendIndent(out, 1);
        if (!callbacks_) {
            cfvalue::appendDescription(out, object(values_[i]), 1);
        } else if (callbacks_->copyDescription) {
            rt::Owned<CFStringRef> text(callbacks_->copyDescription(values_[i]));
            out += text ? XBridge<NSString>(text.get())->utf8() : std::string("(null)");
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "<%p>", values_[i]);
            out += buf;
        }
        out += i + 1 < values_.size() ? ",\n" : "\n";
    }
    out += ")}";
    return cfvalue::stringFromUTF8(out);
}

id NSSet::copy() const { return const_cast<NSSet *>(this)->retain(); }

id NSSet::mutableCopy() const {
    NSMutableSet *copy = new NSMutableSet();
    // Set before filling, so that the right functions retain the values. The standard table is
    // named explicitly because null would select a set that retains nothing.
    copy->setCallBacks(callbacks_ ? callbacks_ : &kCFTypeSetCallBacks);
    copy->initWithSet(this);
    return copy;
}

void NSSet::makeObjectsPerformSelector(SEL selector) const {
    // Walks a copy, since the selector may add or remove members and so invalidate iterators into
    // values_.
    std::vector<const void *> snapshot = values_;
    for (const void *v : snapshot)
        object(v)->performSelector(selector);
}

// ---- NSMutableSet ----

NSMutableSet *NSMutableSet::set() { return XAutorelease(new NSMutableSet()); }
NSMutableSet *NSMutableSet::setWithCapacity(NSUInteger capacity) {
    return XAutorelease(alloc()->initWithCapacity(capacity));
}
NSMutableSet *NSMutableSet::setWithObjects(std::initializer_list<id> objects) {
    return autoreleasedWith<NSMutableSet>(objects.begin(), objects.size());
}
NSMutableSet *NSMutableSet::setWithArray(const NSArray *array) {
    return XAutorelease(static_cast<NSMutableSet *>(alloc()->initWithArray(array)));
}
NSMutableSet *NSMutableSet::setWithSet(const NSSet *set) {
    return XAutorelease(static_cast<NSMutableSet *>(alloc()->initWithSet(set)));
}

NSMutableSet *NSMutableSet::initWithCapacity(NSUInteger capacity) {
    values_.reserve(capacity);
    return this;
}

id NSMutableSet::copy() const {
    NSSet *copy = new NSSet();
    copy->setCallBacks(callbacks_ ? callbacks_ : &kCFTypeSetCallBacks);
    return copy->initWithSet(this);
}

void NSMutableSet::addObject(id object) {
    if (!object) cfvalue::raiseArgument("*** -[NSMutableSet addObject:]: object cannot be nil");
    storeValue(object, SetMode::Add);
}

void NSMutableSet::addObjectsFromArray(const NSArray *array) {
    if (array)
        for (id o : *array)
            addObject(o);
}

void NSMutableSet::removeObject(const NSObject *object) {
    if (object) eraseValue(object);
}

void NSMutableSet::unionSet(const NSSet *other) {
    if (!other || other == this) return;
    for (const void *v : other->values())
        storeValue(v, SetMode::Add);
}

void NSMutableSet::minusSet(const NSSet *other) {
    if (!other) return;
    // Erasing while walking the same vector would invalidate the loop below.
    if (other == this) {
        eraseAll();
        return;
    }
    for (const void *v : other->values())
        eraseValue(v);
}

void NSMutableSet::intersectSet(const NSSet *other) {
    if (other == this) return;
    // Collected first because eraseValue shifts values_. A null other drops everything.
    std::vector<const void *> drop;
    for (const void *v : values_)
        if (!other || !other->findValue(v)) drop.push_back(v);
    for (const void *v : drop)
        eraseValue(v);
}

void NSMutableSet::setSet(const NSSet *other) {
    if (other == this) return;
    // other may be kept alive solely by one of this set's values, so it is retained across
    // eraseAll.
    auto keep = rt::retained(const_cast<NSSet *>(other));
    eraseAll();
    unionSet(other);
}
