/*
 * Tests the dictionary through both its CF and NS interfaces: how keys are stored, how entries are
 * found, ordered and compared, and what happens on null or raising input. Reference counts are
 * watched with Tracked, whose static live counter is shared between tests, so a test resets it
 * before creating objects. Most strings and NS containers are autoreleased and rely on the pool
 * opened at the top of the test, while objects from CF Create calls are released by hand or held
 * in rt::Owned.
 */
#include "Tracked.h"

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <string>

namespace {

NSString *S(const char *s) { return NSString::stringWithUTF8String(s); }

TEST(NSDictionary, KeysAreCopiedAndValuesRetained) {
    rt::AutoreleasePool pool;
    // The counter is static, so a value left by another test would spoil the final check.
    Tracked::live = 0;
    NSMutableString *key = NSMutableString::stringWithString(S("name"));
    auto value = Tracked::make(7);
    NSMutableDictionary *d = NSMutableDictionary::dictionary();
    d->setObject(value.get(), key);
    // One reference is held by this scope and one by the dictionary.
    EXPECT_EQ(value->retainCount(), 2u);
    // Changes the caller's string after insertion. Had the dictionary kept that same object, the
    // lookup of "name" below would fail.
    key->appendString(S("-changed"));
    EXPECT_EQ(d->objectForKey(S("name")), value.get());
    EXPECT_EQ(d->objectForKey(key), nullptr);
    d->removeObjectForKey(S("name"));
    EXPECT_EQ(value->retainCount(), 1u);
    // Removal already dropped the dictionary's reference, so this is the last one and the object
    // must die here.
    value.reset();
    EXPECT_EQ(Tracked::live, 0);
}

TEST(CFDictionary, TypeKeyCallbacksRetainKeysInsteadOfCopying) {
    rt::AutoreleasePool pool;
    NSMutableString *key = NSMutableString::stringWithString(S("k"));
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(d, XToCF<CFStringRef>(key), CFSTR("v"));
    const void *storedKey = nullptr;
    // The dictionary holds one entry, so a single pointer is room enough, and a null values buffer
    // skips the values.
    CFDictionaryGetKeysAndValues(d, &storedKey, nullptr);
    // The same address shows the key was retained, not copied. Changing such a string while it is
    // a key would change its hash and lose the entry.
    EXPECT_EQ(storedKey, static_cast<const void *>(key));
    CFRelease(d);

    CFMutableDictionaryRef c =
        CFDictionaryCreateMutable(nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(c, XToCF<CFStringRef>(key), CFSTR("v"));
    CFDictionaryGetKeysAndValues(c, &storedKey, nullptr);
    // With the copying callbacks the stored key is another object with equal text. It is borrowed
    // from the dictionary, so it has to be compared before the release.
    EXPECT_NE(storedKey, static_cast<const void *>(key));
    EXPECT_TRUE(CFEqual(storedKey, XToCF<CFStringRef>(key)));
    CFRelease(c);
}

TEST(CFDictionary, SetAddReplaceAndRemove) {
    rt::AutoreleasePool pool;
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionaryAddValue(d, CFSTR("a"), CFSTR("1"));
    CFDictionaryAddValue(d, CFSTR("a"), CFSTR("2"));     // present: unchanged
    CFDictionaryReplaceValue(d, CFSTR("b"), CFSTR("3")); // absent: nothing
    // Add kept the first value and Replace inserted nothing, which leaves just "a" with "1".
    EXPECT_EQ(CFDictionaryGetCount(d), 1);
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(d, CFSTR("a")), CFSTR("1")));
    CFDictionaryReplaceValue(d, CFSTR("a"), CFSTR("4"));
    CFDictionarySetValue(d, CFSTR("b"), CFSTR("5"));
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(d, CFSTR("a")), CFSTR("4")));
    const void *v = nullptr;
    EXPECT_TRUE(CFDictionaryGetValueIfPresent(d, CFSTR("b"), &v));
    EXPECT_TRUE(CFEqual(v, CFSTR("5")));
    EXPECT_FALSE(CFDictionaryGetValueIfPresent(d, CFSTR("zz"), &v));
    EXPECT_TRUE(CFDictionaryContainsValue(d, CFSTR("5")));
    // "5" is present as a value, so this tells a key search from a value search.
    EXPECT_FALSE(CFDictionaryContainsKey(d, CFSTR("5")));
    CFDictionaryRemoveValue(d, CFSTR("a"));
    EXPECT_EQ(CFDictionaryGetCount(d), 1);
    EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("a")), nullptr);
    CFDictionaryRemoveAllValues(d);
    EXPECT_EQ(CFDictionaryGetCount(d), 0);
    // Null arguments are failures, not crashes.
    EXPECT_EQ(CFDictionaryGetValue(nullptr, CFSTR("a")), nullptr);
    EXPECT_EQ(CFDictionaryGetValue(d, nullptr), nullptr);
    CFDictionarySetValue(nullptr, CFSTR("a"), CFSTR("b"));
    CFRelease(d);
}

TEST(CFDictionary, NumbersAreEqualKeysAcrossIntegerAndFloatingKinds) {
    rt::AutoreleasePool pool;
    NSMutableDictionary *d = NSMutableDictionary::dictionary();
    d->setObject(S("one"), NSNumber::numberWithInt(1));
    // Keys match by numeric value, so the int 1, the double 1.0 and the boolean YES all reach one
    // entry, while 1.5 does not.
    EXPECT_TRUE(static_cast<NSString *>(d->objectForKey(NSNumber::numberWithDouble(1.0)))->isEqualToString(S("one")));
    EXPECT_NE(d->objectForKey(NSNumber::numberWithBool(YES)), nullptr);
    EXPECT_EQ(d->objectForKey(NSNumber::numberWithDouble(1.5)), nullptr);
}

TEST(CFDictionary, NullCallbacksCompareAndHashByAddress) {
    // Without callbacks the dictionary neither retains nor dereferences what it stores, so plain
    // integers can stand in for pointers.
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
    // Starts at 1 so that no key is a null pointer.
    for (uintptr_t i = 1; i <= 40; ++i)
        CFDictionarySetValue(d, reinterpret_cast<const void *>(i), reinterpret_cast<const void *>(i * 10));
    EXPECT_EQ(CFDictionaryGetCount(d), 40);
    EXPECT_EQ(CFDictionaryGetValue(d, reinterpret_cast<const void *>(uintptr_t{17})),
              reinterpret_cast<const void *>(uintptr_t{170}));
    CFRelease(d);
}

TEST(NSDictionary, ManyKeysStayFindableThroughGrowthAndRemoval) {
    rt::AutoreleasePool pool;
    NSMutableDictionary *d = NSMutableDictionary::dictionary();
    const int n = 5000;
    for (int i = 0; i < n; ++i)
        d->setObject(NSNumber::numberWithInt(i), NSString::stringWithFormat("key%d", i));
    EXPECT_EQ(d->count(), static_cast<NSUInteger>(n));
    // Removes key0, key2 and so on up to key4998, leaving the 2500 odd ones.
    for (int i = 0; i < n; i += 2)
        d->removeObjectForKey(NSString::stringWithFormat("key%d", i));
    EXPECT_EQ(d->count(), static_cast<NSUInteger>(n / 2));
    for (int i = 0; i < n; ++i) {
        // Looks up removed and remaining keys alike: a removal must not cut off other keys that
        // share its part of the table.
        NSNumber *v = static_cast<NSNumber *>(d->objectForKey(NSString::stringWithFormat("key%d", i)));
        if (i % 2) {
            ASSERT_NE(v, nullptr) << i;
            EXPECT_EQ(v->intValue(), i);
        } else {
            EXPECT_EQ(v, nullptr) << i;
        }
    }
    // Replacing keeps the count and the order.
    d->setObject(S("x"), S("key1"));
    EXPECT_EQ(d->count(), static_cast<NSUInteger>(n / 2));
    // key0 is gone, so key1 is the oldest key left. It would have moved to the end if replacing
    // were done as remove and insert.
    EXPECT_TRUE(static_cast<NSString *>(d->allKeys()->objectAtIndex(0))->isEqualToString(S("key1")));
}

TEST(NSDictionary, EqualityCopiesAndDescription) {
    rt::AutoreleasePool pool;
    NSDictionary *a = NSDictionary::dictionaryWithObjectsAndKeys(S("1"), S("b"), NSArray::arrayWithObjects({S("x")}),
                                                                 S("a key"), nil);
    // Holds the same entries as a but inserted in the opposite order.
    NSMutableDictionary *b = NSMutableDictionary::dictionary();
    b->setObject(NSArray::arrayWithObjects({S("x")}), S("a key"));
    b->setObject(S("1"), S("b"));
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_TRUE(CFEqual(XToCF<CFDictionaryRef>(a), XToCF<CFDictionaryRef>(b)));
    // Equal objects must have equal hashes, so the hash cannot depend on insertion order.
    EXPECT_EQ(a->hash(), b->hash());
    // Same entries in another order describe the same way.
    EXPECT_EQ(a->description()->utf8(), b->description()->utf8());
    // Keys are printed sorted, not as inserted, and "a key" is quoted because it contains a space.
    EXPECT_EQ(a->description()->utf8(), "{\n    \"a key\" = (\n        x\n    );\n    b = 1;\n}");
    b->setObject(S("2"), S("b"));
    EXPECT_FALSE(a->isEqual(b));

    rt::Owned<id> m(a->mutableCopy());
    ASSERT_TRUE(m->isKindOfClass(NSMutableDictionary::class_()));
    static_cast<NSMutableDictionary *>(m.get())->removeAllObjects();
    // Emptying the mutable copy must leave the original with its two entries.
    EXPECT_EQ(a->count(), 2u);
    rt::Owned<CFDictionaryRef> copy(CFDictionaryCreateCopy(nullptr, XToCF<CFDictionaryRef>(a)));
    EXPECT_TRUE(CFEqual(copy.get(), XToCF<CFDictionaryRef>(a)));
    EXPECT_EQ(CFGetTypeID(copy.get()), CFDictionaryGetTypeID());
}

TEST(NSDictionary, NilKeysAndValuesRaiseInvalidArgument) {
    rt::AutoreleasePool pool;
    NSMutableDictionary *d = NSMutableDictionary::dictionary();
    // Caught by hand instead of with EXPECT_THROW because the name of the exception is checked
    // too.
    try {
        d->setObject(nullptr, S("k"));
        // Reached when nothing was raised, which would otherwise pass unnoticed.
        ADD_FAILURE();
    } catch (const rt::Raised &e) {
        EXPECT_TRUE(e.exception()->name()->isEqualToString(NSInvalidArgumentException));
    }
    EXPECT_THROW(d->setObject(S("v"), nullptr), rt::Raised);
    // Unlike setObject, setValue takes nil as a request to remove the key.
    d->setValue(S("v"), S("k"));
    d->setValue(nullptr, S("k")); // nil removes
    EXPECT_EQ(d->count(), 0u);
    EXPECT_EQ(d->objectForKey(nullptr), nullptr);
    // A key that cannot be copied is refused without changing the dictionary.
    auto t = Tracked::make(1);
    // setObject copies its key, and Tracked adds no copying of its own, so this raises before an
    // entry is stored.
    EXPECT_THROW(d->setObject(S("v"), t.get()), rt::Raised);
    EXPECT_EQ(d->count(), 0u);
    t.reset();
}

TEST(CFDictionary, ApplyFunctionSeesEveryEntryInInsertionOrder) {
    rt::AutoreleasePool pool;
    // The keys are out of alphabetical order, so a sorted walk would give a different result from
    // insertion order.
    const void *keys[] = {CFSTR("z"), CFSTR("a"), CFSTR("m")};
    const void *values[] = {CFSTR("1"), CFSTR("2"), CFSTR("3")};
    CFDictionaryRef d =
        CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    std::string seen;
    // The applier is a plain function pointer, so the lambda captures nothing and reaches the
    // string through the context argument.
    CFDictionaryApplyFunction(
        d,
        [](const void *k, const void *v, void *ctx) {
            *static_cast<std::string *>(ctx) += XBridge<NSString>(k)->utf8() + XBridge<NSString>(v)->utf8();
        },
        &seen);
    EXPECT_EQ(seen, "z1a2m3");
    CFRelease(d);
}

TEST(CFDictionary, AnApplierThatRaisesLeavesNoReferenceBehind) {
    Tracked::live = 0;
    {
        rt::Owned<CFMutableDictionaryRef> d(
            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        auto t = Tracked::make(1);
        CFDictionarySetValue(d.get(), CFSTR("k"), t.get());
        // The exception passes through CFDictionaryApplyFunction itself, which must give up
        // whatever references it took for the walk while unwinding.
        EXPECT_THROW(
            CFDictionaryApplyFunction(
                d.get(),
                [](const void *, const void *, void *) { NSException::raise(NSGenericException, "applier fails"); },
                nullptr),
            rt::Raised);
        EXPECT_EQ(t->retainCount(), 2u); // this scope and the dictionary
    }
    // The inner scope has ended, so both the local reference and the dictionary are gone. A leaked
    // reference would keep live at 1.
    EXPECT_EQ(Tracked::live, 0);
}

} // namespace
