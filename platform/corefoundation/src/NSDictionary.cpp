/*
 * Implements a dictionary that keeps its entries in insertion order in entries_ and, once there
 * are more than a handful, finds them through index_, an open-addressed table of positions in
 * entries_. Lookups go through findEntry and findHashed; changes go through storeValue, eraseKey
 * and eraseAll, which keep the two structures in step. The key mode and the optional callbacks
 * decide how keys and values are hashed, compared, retained and released, so they must be settled
 * before the first entry is stored. The mutable subclass adds argument checks on top of the same
 * storage.
 */
#include <Foundation/NSDictionary.h>

#include "ValueSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSEnumerator.h>
#include <Foundation/NSString.h>
#include <Runtime/NSException.h>
#include <Runtime/Owned.h>

#include <algorithm>
#include <cstdarg>

X_IMPLEMENT_CLASS(NSDictionary, NSObject, X_METHOD("count", &NSDictionary::count),
                  X_METHOD("objectForKey:", &NSDictionary::objectForKey), X_METHOD("allKeys", &NSDictionary::allKeys),
                  X_METHOD("allValues", &NSDictionary::allValues),
                  X_METHOD("isEqualToDictionary:", &NSDictionary::isEqualToDictionary),
                  X_METHOD("description", &NSDictionary::description), X_TYPE_ID(cfvalue::kTypeDictionary))

X_IMPLEMENT_CLASS(NSMutableDictionary, NSDictionary, X_METHOD("setObject:forKey:", &NSMutableDictionary::setObject),
                  X_METHOD("removeObjectForKey:", &NSMutableDictionary::removeObjectForKey),
                  X_METHOD("removeAllObjects", &NSMutableDictionary::removeAllObjects),
                  X_METHOD("addEntriesFromDictionary:", &NSMutableDictionary::addEntriesFromDictionary))

namespace {

id object(const void *v) { return reinterpret_cast<id>(const_cast<void *>(v)); }

// The version field is left out of the comparison; two sets count as the same when their function
// pointers match.
bool sameKeyCallBacks(const CFDictionaryKeyCallBacks *a, const CFDictionaryKeyCallBacks &b) {
    return a->retain == b.retain && a->release == b.release && a->equal == b.equal && a->hash == b.hash &&
           a->copyDescription == b.copyDescription;
}

bool isStandardValues(const CFDictionaryValueCallBacks *cb) {
    const CFDictionaryValueCallBacks &s = kCFTypeDictionaryValueCallBacks;
    return cb && cb->retain == s.retain && cb->release == s.release && cb->equal == s.equal &&
           cb->copyDescription == s.copyDescription;
}

// Spreads the bits of a hash over the table.
inline size_t slotOf(NSUInteger hash, size_t mask) {
    // The multiplication pushes differences into the high bits, but the mask keeps only the low
    // ones. The shift and xor bring high bits down, so that hashes differing only high up still
    // tend to land in different slots.
    uint64_t h = static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29)) & mask;
}

constexpr size_t kLinearLimit = 8; // up to this many entries a scan beats the table

} // namespace

// ---- storage ----

NSDictionary::~NSDictionary() { eraseAll(); }

// Recognises the two standard key sets by their functions and turns them into modes that call the
// object methods directly. Anything else is Custom, where keyCallbacks_ is always filled, so other
// methods may dereference it without a check. A null keys argument gives an empty set: keys are
// then compared by pointer and not retained. Entries already stored would later be released under
// the new rules, so call this only while the dictionary is empty.
void NSDictionary::setCallBacks(const CFDictionaryKeyCallBacks *keys, const CFDictionaryValueCallBacks *values) {
    keyCallbacks_.reset();
    valueCallbacks_.reset();
    if (keys && sameKeyCallBacks(keys, kCFTypeDictionaryKeyCallBacks)) {
        keyMode_ = KeyMode::Retain;
    } else if (keys && sameKeyCallBacks(keys, kCFCopyStringDictionaryKeyCallBacks)) {
        keyMode_ = KeyMode::Copy;
    } else {
        keyMode_ = KeyMode::Custom;
        keyCallbacks_ = keys ? *keys : CFDictionaryKeyCallBacks{0, nullptr, nullptr, nullptr, nullptr, nullptr};
    }
    // An unset valueCallbacks_ means values are ordinary objects. Null values are different: they
    // store an empty set, so values are kept as bare pointers.
    if (!isStandardValues(values))
        valueCallbacks_ = values ? *values : CFDictionaryValueCallBacks{0, nullptr, nullptr, nullptr, nullptr};
}

void NSDictionary::copyCallBacksFrom(const NSDictionary *other) {
    keyCallbacks_ = other->keyCallbacks_;
    valueCallbacks_ = other->valueCallbacks_;
    keyMode_ = other->keyMode_;
}

NSUInteger NSDictionary::hashKey(const void *key) const {
    if (keyMode_ != KeyMode::Custom) return object(key)->hash();
    // Without a hash callback the address serves as the hash. The low three bits are dropped
    // because they are usually zero for aligned pointers.
    return keyCallbacks_->hash ? keyCallbacks_->hash(key) : reinterpret_cast<uintptr_t>(key) >> 3;
}

bool NSDictionary::keysEqual(const void *a, const void *b) const {
    if (a == b) return true;
    if (keyMode_ != KeyMode::Custom) return object(a)->isEqual(object(b));
    // With no equal callback only identical pointers match, and that case has already returned
    // above.
    return keyCallbacks_->equal && keyCallbacks_->equal(a, b);
}

BOOL NSDictionary::valuesEqual(const void *a, const void *b) const {
    if (a == b) return YES;
    if (!valueCallbacks_) return a && b && object(a)->isEqual(object(b));
    return valueCallbacks_->equal && valueCallbacks_->equal(a, b) ? YES : NO;
}

// Builds index_ from scratch out of the hashes saved in the entries, without calling any key code.
// An empty index_ is the signal for findHashed to scan instead.
void NSDictionary::rebuildIndex() {
    if (entries_.size() <= kLinearLimit) {
        index_.clear();
        return;
    }
    // The size stays a power of two, so that size - 1 works as a mask, and at least twice the
    // entry count. Nine entries need 18 slots, so 16 doubles to 32. The free slots are what ends a
    // probe.
    size_t size = 16;
    while (size < entries_.size() * 2)
        size <<= 1;
    index_.assign(size, -1);
    const size_t mask = size - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        size_t s = slotOf(entries_[i].hash, mask);
        // A negative slot is free. On a collision the search moves on by one and wraps round at
        // the end of the table.
        while (index_[s] >= 0)
            s = (s + 1) & mask;
        index_[s] = static_cast<int32_t>(i);
    }
}

void NSDictionary::reserve(NSUInteger capacity) { entries_.reserve(capacity); }

// Null is a valid key only in Custom mode. The empty check comes before hashKey so that an empty
// dictionary does not run the key's hash code.
const NSDictionary::Entry *NSDictionary::findEntry(const void *key) const {
    if (!key && keyMode_ != KeyMode::Custom) return nullptr;
    if (entries_.empty()) return nullptr;
    return findHashed(key, hashKey(key));
}

const NSDictionary::Entry *NSDictionary::findHashed(const void *key, NSUInteger h) const {
    if (entries_.empty()) return nullptr;
    if (index_.empty()) {
        // The pointer and the saved hash are compared first, so that keysEqual, which may call out
        // to the key, runs only for likely matches.
        for (const Entry &e : entries_)
            if (e.key == key || (e.hash == h && keysEqual(e.key, key))) return &e;
        return nullptr;
    }
    const size_t mask = index_.size() - 1;
    for (size_t s = slotOf(h, mask);; s = (s + 1) & mask) {
        int32_t i = index_[s];
        // A free slot proves the key absent, because insertion would have used it. This holds only
        // while no slot is emptied singly, which is why eraseKey rebuilds the whole table.
        if (i < 0) return nullptr;
        const Entry &e = entries_[static_cast<size_t>(i)];
        if (e.key == key || (e.hash == h && keysEqual(e.key, key))) return &e;
    }
}

// The one place where entries are added or changed. Add leaves an existing entry alone, Replace
// does nothing when the key is missing, and Set covers both cases. Null keys are ignored unless
// the mode is Custom.
void NSDictionary::storeValue(const void *key, const void *value, SetMode mode) {
    if (!key && keyMode_ != KeyMode::Custom) return;
    const NSUInteger h = hashKey(key);
    const Entry *found = findHashed(key, h);
    if (found) {
        if (mode == SetMode::Add) return;
        // findHashed returns a const pointer into entries_, so its offset is used to reach the
        // same entry for writing. The stored key stays as it is; only the value changes.
        Entry &e = entries_[static_cast<size_t>(found - entries_.data())];
        const void *old = e.value;
        // The new value is retained before the old one is released. If both are the same object,
        // the opposite order could destroy it in between.
        if (!valueCallbacks_)
            XObjectRetain(value);
        else if (valueCallbacks_->retain)
            value = valueCallbacks_->retain(kCFAllocatorDefault, value);
        e.value = value;
        if (!valueCallbacks_)
            XObjectRelease(old);
        else if (valueCallbacks_->release)
            valueCallbacks_->release(kCFAllocatorDefault, old);
        return;
    }
    // From here on the key is known to be absent, so an entry is appended.
    if (mode == SetMode::Replace) return;
    // The key first: copying may raise, and then nothing has changed.
    const void *storedKey = key;
    switch (keyMode_) {
    case KeyMode::Copy:
        // A private copy keeps a later change to the caller's key from putting the entry out of
        // step with its saved hash.
        storedKey = object(key)->copy();
        break;
    case KeyMode::Retain:
        XObjectRetain(key);
        break;
    case KeyMode::Custom:
        if (keyCallbacks_->retain) storedKey = keyCallbacks_->retain(kCFAllocatorDefault, key);
        break;
    }
    if (!valueCallbacks_)
        XObjectRetain(value);
    else if (valueCallbacks_->retain)
        value = valueCallbacks_->retain(kCFAllocatorDefault, value);
    entries_.push_back(Entry{storedKey, value, h});
    if (entries_.size() <= kLinearLimit) return;
    // Reached with nine or more entries. The table is rebuilt when it does not exist yet or would
    // become more than half full: 32 slots serve up to 16 entries, and the 17th leads to 64.
    if (index_.empty() || entries_.size() * 2 > index_.size()) {
        rebuildIndex();
        return;
    }
    const size_t mask = index_.size() - 1;
    size_t s = slotOf(h, mask);
    while (index_[s] >= 0)
        s = (s + 1) & mask;
    // The new entry is the last in entries_, so no earlier position changes and one slot is
    // enough.
    index_[s] = static_cast<int32_t>(entries_.size() - 1);
}

namespace {
// Undoes the retains made by storeValue, using the same choice between object methods and
// callbacks. A custom set without a release function leaves its pointer alone.
void releaseEntry(const NSDictionary *d, const NSDictionary::Entry &e) {
    if (d->keyMode() != NSDictionary::KeyMode::Custom)
        XObjectRelease(e.key);
    else if (d->keyCallBacks()->release)
        d->keyCallBacks()->release(kCFAllocatorDefault, e.key);
    if (!d->valueCallBacks())
        XObjectRelease(e.value);
    else if (d->valueCallBacks()->release)
        d->valueCallBacks()->release(kCFAllocatorDefault, e.value);
}
} // namespace

bool NSDictionary::eraseKey(const void *key) {
    const Entry *found = findEntry(key);
    if (!found) return false;
    // The entry is copied out first, because erase shifts the later ones down over it. Its
    // references are dropped last, when entries_ and index_ agree again, since a release can run a
    // destructor that uses this dictionary. The caller's key may also be the stored key itself,
    // kept alive until then.
    Entry removed = *found;
    entries_.erase(entries_.begin() + (found - entries_.data()));
    // Entries after the removed one have moved down by one, so their positions in index_ are
    // stale. This makes a removal cost time in proportion to the size.
    rebuildIndex();
    releaseEntry(this, removed);
    return true;
}

void NSDictionary::eraseAll() {
    // The entries are moved to a local list so that code run by the releases finds an empty
    // dictionary, not one half torn down.
    std::vector<Entry> removed;
    removed.swap(entries_);
    index_.clear();
    for (const Entry &e : removed)
        releaseEntry(this, e);
}

// ---- making ----

namespace {

// Reads arguments in the order object, key, object, key, and stops at a nil in an object's place.
// A nil first object gives an empty list.
std::vector<id> collectPairs(id first, va_list ap) {
    std::vector<id> items;
    for (id o = first; o; o = va_arg(ap, id)) {
        items.push_back(o);
        items.push_back(va_arg(ap, id));
    }
    return items;
}

// Splits the mixed list into the parallel arrays that initWithObjects expects: a, k1, b, k2
// becomes objects a, b and keys k1, k2. The cast restores the subclass type, as the initialiser is
// declared to return NSDictionary.
template <class D> D *makeFromPairs(D *d, const std::vector<id> &pairs) {
    std::vector<id> objects, keys;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        objects.push_back(pairs[i]);
        keys.push_back(pairs[i + 1]);
    }
    return static_cast<D *>(d->initWithObjects(objects.data(), keys.data(), objects.size()));
}

template <class D> D *withObject(id object, id key) {
    return XAutorelease(static_cast<D *>(D::alloc()->initWithObjects(&object, &key, 1)));
}

} // namespace

NSDictionary *NSDictionary::dictionary() { return XAutorelease(new NSDictionary()); }
NSDictionary *NSDictionary::dictionaryWithObject(id object, id key) { return withObject<NSDictionary>(object, key); }
NSDictionary *NSDictionary::dictionaryWithObjects(const id *objects, const id *keys, NSUInteger count) {
    return XAutorelease(alloc()->initWithObjects(objects, keys, count));
}
NSDictionary *NSDictionary::dictionaryWithObjects(const NSArray *objects, const NSArray *keys) {
    return XAutorelease(alloc()->initWithObjects(objects, keys));
}
NSDictionary *NSDictionary::dictionaryWithObjectsAndKeys(id firstObject, ...) {
    va_list ap;
    va_start(ap, firstObject);
    std::vector<id> pairs = collectPairs(firstObject, ap);
    va_end(ap);
    return XAutorelease(makeFromPairs(alloc(), pairs));
}
NSDictionary *NSDictionary::dictionaryWithDictionary(const NSDictionary *other) {
    return XAutorelease(alloc()->initWithDictionary(other));
}

NSDictionary *NSDictionary::initWithObjects(const id *objects, const id *keys, NSUInteger count) {
    // The whole input is checked before anything is stored. The object gives itself up before
    // raising, because the caller never receives a pointer it could release.
    for (NSUInteger i = 0; i < count; ++i)
        if (!objects[i] || !keys[i]) {
            release();
            NSException::raise(NSInvalidArgumentException,
                               "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil %s from "
                               "objects[%lu]",
                               objects[i] ? "key" : "object", static_cast<unsigned long>(i));
        }
    reserve(count);
    try {
        // Set lets a later duplicate win: keys a, b, a with objects 1, 2, 3 give a = 3 and b = 2,
        // with a still in first place.
        for (NSUInteger i = 0; i < count; ++i)
            storeValue(keys[i], objects[i], SetMode::Set);
    } catch (...) {
        // Copying a key may raise; the object is then released here and the exception passed on.
        release();
        throw;
    }
    return this;
}

NSDictionary *NSDictionary::initWithObjects(const NSArray *objects, const NSArray *keys) {
    NSUInteger n = objects ? objects->count() : 0;
    if (n != (keys ? keys->count() : 0)) {
        release();
        NSException::raise(NSInvalidArgumentException,
                           "*** -[NSDictionary initWithObjects:forKeys:]: count of objects (%lu) differs from count "
                           "of keys (%lu)",
                           static_cast<unsigned long>(n), static_cast<unsigned long>(keys ? keys->count() : 0));
    }
    if (!n) return this;
    std::vector<id> o(objects->begin(), objects->end()), k(keys->begin(), keys->end());
    return initWithObjects(o.data(), k.data(), n);
}

NSDictionary *NSDictionary::initWithObjectsAndKeys(id firstObject, ...) {
    va_list ap;
    va_start(ap, firstObject);
    std::vector<id> pairs = collectPairs(firstObject, ap);
    va_end(ap);
    return makeFromPairs(this, pairs);
}

NSDictionary *NSDictionary::initWithDictionary(const NSDictionary *other) { return initWithDictionary(other, NO); }

// Takes over the callbacks of other only while this dictionary is still empty, since entries
// already stored depend on the present ones. A null other leaves it unchanged.
NSDictionary *NSDictionary::initWithDictionary(const NSDictionary *other, BOOL copyItems) {
    if (!other) return this;
    if (entries_.empty()) copyCallBacksFrom(other);
    reserve(other->count());
    try {
        for (const Entry &e : other->entries_) {
            if (copyItems && !valueCallbacks_) {
                // copy returns a reference owned here, and storeValue takes another, so item drops
                // the first at the end of the block. Values under custom callbacks are not copied,
                // as they need not be objects.
                rt::Owned<id> item(object(e.value)->copy());
                storeValue(e.key, item.get(), SetMode::Set);
            } else {
                storeValue(e.key, e.value, SetMode::Set);
            }
        }
    } catch (...) {
        release();
        throw;
    }
    return this;
}

// ---- access ----

id NSDictionary::objectForKey(const NSObject *key) const {
    if (!key) return nullptr;
    const Entry *e = findEntry(key);
    return e ? e->valueObject() : nullptr;
}

NSArray *NSDictionary::allKeys() const {
    NSArray *a = new NSArray();
    for (const Entry &e : entries_)
        a->appendValues(&e.key, 1);
    return XAutorelease(a);
}

NSArray *NSDictionary::allValues() const {
    NSArray *a = new NSArray();
    for (const Entry &e : entries_)
        a->appendValues(&e.value, 1);
    return XAutorelease(a);
}

NSArray *NSDictionary::allKeysForObject(const NSObject *o) const {
    NSArray *a = new NSArray();
    for (const Entry &e : entries_)
        if (o && valuesEqual(e.value, o)) a->appendValues(&e.key, 1);
    return XAutorelease(a);
}

// The result matches keys position by position, with notFoundMarker filling the gaps. A nil marker
// raises only once a key is actually missing. Until take, hold owns the array, so an exception on
// the way releases it.
NSArray *NSDictionary::objectsForKeys(const NSArray *keys, id notFoundMarker) const {
    NSArray *a = new NSArray();
    rt::Owned<NSArray *> hold(a);
    if (keys)
        for (id k : *keys) {
            id v = objectForKey(k);
            if (!v) v = notFoundMarker;
            if (!v) cfvalue::raiseArgument("*** -[NSDictionary objectsForKeys:notFoundMarker:]: marker cannot be nil");
            a->appendValues(reinterpret_cast<const void *const *>(&v), 1);
        }
    return XAutorelease(hold.take());
}

// The enumerator gets its own list of pointers, so later changes to entries_ do not move its
// position.
NSEnumerator *NSDictionary::keyEnumerator() const {
    std::vector<id> keys;
    keys.reserve(entries_.size());
    for (const Entry &e : entries_)
        keys.push_back(e.keyObject());
    return XAutorelease(new NSEnumerator(std::move(keys)));
}

NSEnumerator *NSDictionary::objectEnumerator() const {
    std::vector<id> values;
    values.reserve(entries_.size());
    for (const Entry &e : entries_)
        values.push_back(e.valueObject());
    return XAutorelease(new NSEnumerator(std::move(values)));
}

// Either array may be null to skip it; one that is given needs room for count() items. Objects and
// keys share the same position.
void NSDictionary::getObjects(id *objects, id *keys) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (objects) objects[i] = entries_[i].valueObject();
        if (keys) keys[i] = entries_[i].keyObject();
    }
}

// ---- equality, description, copies ----

BOOL NSDictionary::isEqualToDictionary(const NSDictionary *other) const {
    if (!other) return NO;
    if (other == this) return YES;
    if (other->count() != count()) return NO;
    for (const Entry &e : entries_) {
        const Entry *o = other->findEntry(e.key);
        if (!o || !valuesEqual(e.value, o->value)) return NO;
    }
    return YES;
}

BOOL NSDictionary::isEqual(const NSObject *other) const { return isEqualToDictionary(XCast<NSDictionary>(other)); }

NSString *NSDictionary::description() const { return descriptionWithIndent(0); }

namespace {
void appendPart(std::string &out, const void *v, bool objects, CFDictionaryCopyDescriptionCallBack describe,
                NSUInteger level) {
    if (objects) {
        cfvalue::appendDescription(out, object(v), level);
    } else if (describe) {
        // The callback hands back a string the caller owns, so text releases it after use. A null
        // result prints as (null).
        rt::Owned<CFStringRef> text(describe(v));
        out += text ? XBridge<NSString>(text.get())->utf8() : std::string("(null)");
    } else {
        char buf[32];
        snprintf(buf, sizeof buf, "<%p>", v);
        out += buf;
    }
}
} // namespace

NSString *NSDictionary::descriptionWithIndent(NSUInteger level) const {
    // String keys in ascending order, so that equal dictionaries read the same.
    std::vector<const Entry *> order;
    order.reserve(entries_.size());
    // Custom keys may not be objects at all, so they are never cast to strings. One key that isn't
    // a string also keeps the whole output in insertion order.
    bool allStrings = keyMode_ != KeyMode::Custom;
    for (const Entry &e : entries_) {
        order.push_back(&e);
        if (allStrings && !XCast<NSString>(e.keyObject())) allStrings = false;
    }
    if (allStrings)
        std::stable_sort(order.begin(), order.end(), [](const Entry *a, const Entry *b) {
            return static_cast<const NSString *>(a->keyObject())->units() <
                   static_cast<const NSString *>(b->keyObject())->units();
        });
    std::string out = "{\n";
    for (const Entry *e : order) {
        cfvalue::appendIndent(out, level + 1);
        appendPart(out, e->key, keyMode_ != KeyMode::Custom, keyCallbacks_ ? keyCallbacks_->copyDescription : nullptr,
                   level + 1);
        out += " = ";
        appendPart(out, e->value, !valueCallbacks_, valueCallbacks_ ? valueCallbacks_->copyDescription : nullptr,
                   level + 1);
        out += ";\n";
    }
    cfvalue::appendIndent(out, level);
    out += "}";
    return cfvalue::stringFromUTF8(out);
}

// An immutable dictionary can share itself, so this only adds a reference. NSMutableDictionary
// overrides it, because its contents may change later.
id NSDictionary::copy() const { return const_cast<NSDictionary *>(this)->retain(); }

id NSDictionary::mutableCopy() const { return NSMutableDictionary::alloc()->initWithDictionary(this); }

// ---- NSMutableDictionary ----

NSMutableDictionary *NSMutableDictionary::dictionary() { return XAutorelease(new NSMutableDictionary()); }
NSMutableDictionary *NSMutableDictionary::dictionaryWithCapacity(NSUInteger capacity) {
    return XAutorelease(alloc()->initWithCapacity(capacity));
}
NSMutableDictionary *NSMutableDictionary::dictionaryWithObject(id object, id key) {
    return withObject<NSMutableDictionary>(object, key);
}
NSMutableDictionary *NSMutableDictionary::dictionaryWithObjects(const id *objects, const id *keys, NSUInteger count) {
    return XAutorelease(static_cast<NSMutableDictionary *>(alloc()->initWithObjects(objects, keys, count)));
}
NSMutableDictionary *NSMutableDictionary::dictionaryWithObjects(const NSArray *objects, const NSArray *keys) {
    return XAutorelease(static_cast<NSMutableDictionary *>(alloc()->initWithObjects(objects, keys)));
}
NSMutableDictionary *NSMutableDictionary::dictionaryWithObjectsAndKeys(id firstObject, ...) {
    va_list ap;
    va_start(ap, firstObject);
    std::vector<id> pairs = collectPairs(firstObject, ap);
    va_end(ap);
    return XAutorelease(makeFromPairs(alloc(), pairs));
}
NSMutableDictionary *NSMutableDictionary::dictionaryWithDictionary(const NSDictionary *other) {
    return XAutorelease(static_cast<NSMutableDictionary *>(alloc()->initWithDictionary(other)));
}
NSMutableDictionary *NSMutableDictionary::dictionaryWithContentsOfFile(NSString *path) {
    return XAutorelease(static_cast<NSMutableDictionary *>(alloc()->initWithContentsOfFile(path)));
}

NSMutableDictionary *NSMutableDictionary::initWithCapacity(NSUInteger capacity) {
    reserve(capacity);
    return this;
}

// Builds a separate immutable dictionary; later changes here do not reach it, though both share
// the value objects.
id NSMutableDictionary::copy() const { return NSDictionary::alloc()->initWithDictionary(this); }

void NSMutableDictionary::setObject(id o, id key) {
    if (!o)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[NSMutableDictionary setObject:forKey:]: object cannot be nil (key: %@)", key);
    if (!key) cfvalue::raiseArgument("*** -[NSMutableDictionary setObject:forKey:]: key cannot be nil");
    storeValue(key, o, SetMode::Set);
}

// Unlike setObject, a nil value is accepted and removes the key.
void NSMutableDictionary::setValue(id value, const NSString *key) {
    if (!key) cfvalue::raiseArgument("*** -[NSMutableDictionary setValue:forKey:]: key cannot be nil");
    const NSObject *k = reinterpret_cast<const NSObject *>(key);
    if (value)
        storeValue(k, value, SetMode::Set);
    else
        eraseKey(k);
}

void NSMutableDictionary::removeObjectForKey(const NSObject *key) {
    if (key) eraseKey(key);
}

void NSMutableDictionary::removeObjectsForKeys(const NSArray *keys) {
    if (!keys) return;
    // Removing an entry may release the last other reference to keys, so the array is held until
    // the loop ends.
    rt::Owned<id> hold(XRetain(static_cast<id>(const_cast<NSArray *>(keys))));
    for (id k : *keys)
        removeObjectForKey(k);
}

void NSMutableDictionary::addEntriesFromDictionary(const NSDictionary *other) {
    // Adding a dictionary to itself would change nothing, and it would mean storing into entries_
    // while walking it.
    if (!other || other == this) return;
    rt::Owned<id> hold(XRetain(static_cast<id>(const_cast<NSDictionary *>(other))));
    // An upper bound: keys present in both take one entry only.
    reserve(count() + other->count());
    for (const Entry &e : *other)
        storeValue(e.key, e.value, SetMode::Set);
}

void NSMutableDictionary::setDictionary(const NSDictionary *other) {
    if (other == this) return;
    // other may be a value in this dictionary, and eraseAll could then destroy it before its
    // entries are read. A null other just empties the dictionary.
    rt::Owned<id> hold(XRetain(static_cast<id>(const_cast<NSDictionary *>(other))));
    eraseAll();
    if (other) addEntriesFromDictionary(other);
}
