// CFDictionary: the C interface of NSDictionary / NSMutableDictionary.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFBase.h>

// Lets C callers build, query and change key-value tables, with separate callback tables deciding
// how keys and values are held and compared. Lookups go through the key callbacks' hash and
// equality, so the choice made at creation governs every later access by key. Functions that
// change a table need a CFMutableDictionaryRef. By CoreFoundation's naming rule, Create functions
// return a reference the caller must release, while Get functions lend theirs.
typedef const void *(*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void *value1, const void *value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void *value);

// The equal and hash members must agree: two keys that compare equal need the same hash, or a
// lookup can miss a stored key. For the same reason, a key's hash must not change while it is in
// the table.
struct X_EXPORT CFDictionaryKeyCallBacks {
    CFIndex version;
    // The returned pointer becomes the stored key, which is how a callback can copy the key
    // instead of retaining it.
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
    CFDictionaryHashCallBack hash;
};

// There is no hash member because entries are found by key; values need only equality, for
// searches such as CFDictionaryContainsValue.
struct X_EXPORT CFDictionaryValueCallBacks {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
};

typedef void (*CFDictionaryApplierFunction)(const void *key, const void *value, void *context);

CF_EXTERN_C_BEGIN
// Keys retained, compared with CFEqual and hashed with CFHash.
CF_EXPORT extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
// Keys copied (as NSDictionary does), otherwise as kCFTypeDictionaryKeyCallBacks.
CF_EXPORT extern const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
// Retains and releases values as objects and compares them with CFEqual, so raw pointers or
// integers must not be stored under it.
CF_EXPORT extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CF_EXPORT CFTypeID CFDictionaryGetTypeID(void);
// Null callbacks: keys or values are stored as they are, neither retained nor
// released, and compared and hashed by address.
CF_EXPORT CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void **keys, const void **values,
                                             CFIndex numValues, const CFDictionaryKeyCallBacks *keyCallBacks,
                                             const CFDictionaryValueCallBacks *valueCallBacks);
CF_EXPORT CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef allocator, CFDictionaryRef theDict);
// Keys and values are configured independently, for example object keys with null value callbacks
// to map strings to plain pointers.
CF_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                           const CFDictionaryKeyCallBacks *keyCallBacks,
                                                           const CFDictionaryValueCallBacks *valueCallBacks);
CF_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                                               CFDictionaryRef theDict);

CF_EXPORT CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);
// Keys are unique, so this gives 0 or 1, whereas CFDictionaryGetCountOfValue can give more.
CF_EXPORT CFIndex CFDictionaryGetCountOfKey(CFDictionaryRef theDict, const void *key);
CF_EXPORT CFIndex CFDictionaryGetCountOfValue(CFDictionaryRef theDict, const void *value);
// Not owned by the caller; null when absent.
CF_EXPORT const void *CFDictionaryGetValue(CFDictionaryRef theDict, const void *key);
// The Boolean separates an absent key from one stored with a null value, which
// CFDictionaryGetValue reports alike.
CF_EXPORT Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void *key, const void **value);
CF_EXPORT Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void *key);
CF_EXPORT Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void *value);
// Either buffer may be null; each must hold GetCount entries.
CF_EXPORT void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void **keys, const void **values);
// The context pointer is handed through to each call. The applier must not add or remove entries
// of the table being walked.
CF_EXPORT void CFDictionaryApplyFunction(CFDictionaryRef theDict, CFDictionaryApplierFunction applier, void *context);

// Set: add or replace; Add: only when absent; Replace: only when present.
CF_EXPORT void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
// With a = 1 stored, adding a = 2 leaves 1, while Set or Replace gives 2. With a absent, Replace
// does nothing.
CF_EXPORT void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
CF_EXPORT void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
CF_EXPORT void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void *key);
CF_EXPORT void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict);
CF_EXTERN_C_END
