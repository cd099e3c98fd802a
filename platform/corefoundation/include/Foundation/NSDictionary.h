// Dictionaries: immutable NSDictionary and NSMutableDictionary, the objects
// behind CFDictionaryRef and CFMutableDictionaryRef. Keys are copied
// (NSCopying), values retained. Iteration follows insertion order.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFDictionary.h>
#include <Runtime/XClass.h>

#include <cstdint>
#include <optional>
#include <vector>

class NSArray;
class NSString;
class NSEnumerator;

class X_EXPORT NSDictionary : public NSObject {
    X_OBJECT(NSDictionary, NSObject)
  public:
    NSDictionary() = default;

    // Class constructors: autoreleased.
    static NSDictionary *dictionary();
    static NSDictionary *dictionaryWithObject(id object, id key);
    static NSDictionary *dictionaryWithObjects(const id *objects, const id *keys, NSUInteger count);
    static NSDictionary *dictionaryWithObjects(const NSArray *objects, const NSArray *keys);
    // Value, key, value, key, ..., nil.
    static NSDictionary *dictionaryWithObjectsAndKeys(id firstObject, ...);
    static NSDictionary *dictionaryWithDictionary(const NSDictionary *other);
    // Property-list files (implemented with the property-list reader).
    static NSDictionary *dictionaryWithContentsOfFile(NSString *path);

    // init methods: owned by the caller. Nil keys or objects raise
    // NSInvalidArgumentException.
    NSDictionary *init() { return this; }
    NSDictionary *initWithObjects(const id *objects, const id *keys, NSUInteger count);
    NSDictionary *initWithObjects(const NSArray *objects, const NSArray *keys);
    NSDictionary *initWithObjectsAndKeys(id firstObject, ...);
    NSDictionary *initWithDictionary(const NSDictionary *other);
    NSDictionary *initWithDictionary(const NSDictionary *other, BOOL copyItems);
    NSDictionary *initWithContentsOfFile(NSString *path);
    BOOL writeToFile(NSString *path, BOOL atomically) const;
    // "key" = "value"; lines.
    NSString *descriptionInStringsFileFormat() const;

    NSUInteger count() const { return entries_.size(); }
    // Nil when absent (also for a nil key).
    id objectForKey(const NSObject *key) const;
    id valueForKey(const NSString *key) const { return objectForKey(reinterpret_cast<const NSObject *>(key)); }
    id objectForKeyedSubscript(const NSObject *key) const { return objectForKey(key); }
    // Autoreleased arrays, in iteration order.
    NSArray *allKeys() const;
    NSArray *allValues() const;
    NSArray *allKeysForObject(const NSObject *object) const;
    NSArray *objectsForKeys(const NSArray *keys, id notFoundMarker) const;
    NSEnumerator *keyEnumerator() const;
    NSEnumerator *objectEnumerator() const;
    void getObjects(id *objects, id *keys) const;

    BOOL isEqualToDictionary(const NSDictionary *other) const;
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override { return count(); }
    // "{\n    key = value;\n}"; string keys are listed in ascending order.
    NSString *description() const override;
    NSString *descriptionWithIndent(NSUInteger level) const;
    id copy() const override;
    id mutableCopy() const override;

    // C++ iteration: for (auto &e : *dict) { e.key ... e.value ... }.
    struct Entry {
        const void *key;
        const void *value;
        NSUInteger hash;
        id keyObject() const { return reinterpret_cast<id>(const_cast<void *>(key)); }
        id valueObject() const { return reinterpret_cast<id>(const_cast<void *>(value)); }
    };
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    template <class F> void enumerateKeysAndObjects(F &&f) const {
        for (const Entry &e : entries_)
            f(e.keyObject(), e.valueObject());
    }

    // The storage behind the CFDictionary functions; keys and values go
    // through the callbacks (null = the object callbacks).
    enum class KeyMode : uint8_t { Copy, Retain, Custom };
    // Takes copies; null pointers mean "stored as they are".
    void setCallBacks(const CFDictionaryKeyCallBacks *keys, const CFDictionaryValueCallBacks *values);
    void copyCallBacksFrom(const NSDictionary *other);
    // The entry of the key, or null.
    const Entry *findEntry(const void *key) const;
    enum class SetMode { Set, Add, Replace };
    void storeValue(const void *key, const void *value, SetMode mode);
    bool eraseKey(const void *key);
    void eraseAll();
    void reserve(NSUInteger capacity);
    BOOL valuesEqual(const void *a, const void *b) const;
    const CFDictionaryKeyCallBacks *keyCallBacks() const { return keyCallbacks_ ? &*keyCallbacks_ : nullptr; }
    const CFDictionaryValueCallBacks *valueCallBacks() const { return valueCallbacks_ ? &*valueCallbacks_ : nullptr; }
    KeyMode keyMode() const { return keyMode_; }

  protected:
    ~NSDictionary() override;
    NSUInteger hashKey(const void *key) const;
    bool keysEqual(const void *a, const void *b) const;
    const Entry *findHashed(const void *key, NSUInteger hash) const;
    void rebuildIndex();
    std::vector<Entry> entries_;
    std::vector<int32_t> index_; // open addressing over entries_, -1 = free; empty for small dictionaries
    KeyMode keyMode_ = KeyMode::Copy;
    std::optional<CFDictionaryKeyCallBacks> keyCallbacks_;     // KeyMode::Custom only
    std::optional<CFDictionaryValueCallBacks> valueCallbacks_; // none: objects
};

class X_EXPORT NSMutableDictionary : public NSDictionary {
    X_OBJECT(NSMutableDictionary, NSDictionary)
  public:
    NSMutableDictionary() = default;
    static NSMutableDictionary *dictionary();
    static NSMutableDictionary *dictionaryWithCapacity(NSUInteger capacity);
    static NSMutableDictionary *dictionaryWithObject(id object, id key);
    static NSMutableDictionary *dictionaryWithObjects(const id *objects, const id *keys, NSUInteger count);
    static NSMutableDictionary *dictionaryWithObjects(const NSArray *objects, const NSArray *keys);
    static NSMutableDictionary *dictionaryWithObjectsAndKeys(id firstObject, ...);
    static NSMutableDictionary *dictionaryWithDictionary(const NSDictionary *other);
    static NSMutableDictionary *dictionaryWithContentsOfFile(NSString *path);
    NSMutableDictionary *init() { return this; }
    NSMutableDictionary *initWithCapacity(NSUInteger capacity);

    id copy() const override;

    // Nil objects or keys raise NSInvalidArgumentException.
    void setObject(id object, id key);
    // A nil value removes the key.
    void setValue(id value, const NSString *key);
    void setObjectForKeyedSubscript(id object, id key) { object ? setObject(object, key) : removeObjectForKey(key); }
    void removeObjectForKey(const NSObject *key);
    void removeObjectsForKeys(const NSArray *keys);
    void removeAllObjects() { eraseAll(); }
    void addEntriesFromDictionary(const NSDictionary *other);
    void setDictionary(const NSDictionary *other);

  protected:
    ~NSMutableDictionary() override = default;
};
