/*
 * Checks arrays through the CFArray functions and through the NSArray classes, often on one object
 * bridged between the two. The ownership tests reset Tracked::live, compare retain counts after
 * each step, and expect no live object once their owners and the arrays are gone. Other tests
 * cover what happens on bad indexes, null arguments and callbacks that raise, where the array has
 * to keep its contents. Tests that make strings with S open an autorelease pool first.
 */
#include "Tracked.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFNumber.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSEnumerator.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

X_IMPLEMENT_CLASS(Tracked, NSObject, )

namespace {

// The string is autoreleased, so the caller needs a pool and does not release it.
NSString *S(const char *s) { return NSString::stringWithUTF8String(s); }

TEST(CFArray, ContainersRetainValuesAndReleaseThemOnDealloc) {
    rt::AutoreleasePool pool;
    Tracked::live = 0;
    auto a = Tracked::make(1);
    auto b = Tracked::make(2);
    const void *values[] = {a.get(), b.get()};
    CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, values, 2, &kCFTypeArrayCallBacks);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(CFGetRetainCount(array), 1);
    // One reference is held by the local owner and one by the array.
    EXPECT_EQ(a->retainCount(), 2u);
    // Get does not hand out a reference.
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 0), a.get());
    EXPECT_EQ(a->retainCount(), 2u);

    // A capacity of 0 sets no limit. The copy retains the values for itself, so the count goes
    // from 2 to 3, and removing the value from the copy takes it back to 2.
    CFMutableArrayRef copy = CFArrayCreateMutableCopy(nullptr, 0, array);
    EXPECT_EQ(a->retainCount(), 3u);
    CFArrayRemoveValueAtIndex(copy, 0);
    EXPECT_EQ(a->retainCount(), 2u);
    CFRelease(copy);
    CFRelease(array);
    // The arrays have given up their references, so these resets drop the last ones.
    a.reset();
    b.reset();
    EXPECT_EQ(Tracked::live, 0);
}

TEST(CFArray, NullCallbacksStoreRawPointersWithoutRetaining) {
    Tracked::live = 0;
    auto a = Tracked::make(1);
    // Without callbacks the array owns nothing: its values must outlive it, or at least not be
    // used through it afterwards.
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, nullptr);
    CFArrayAppendValue(array, a.get());
    // 42 is not the address of an object, so any attempt to retain it would fail.
    CFArrayAppendValue(array, reinterpret_cast<const void *>(uintptr_t{42}));
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(CFArrayGetCount(array), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), reinterpret_cast<const void *>(uintptr_t{42}));
    // Compared by address: an equal but distinct object is not found.
    auto twin = Tracked::make(1);
    EXPECT_FALSE(CFArrayContainsValue(array, CFRangeMake(0, 2), twin.get()));
    EXPECT_TRUE(CFArrayContainsValue(array, CFRangeMake(0, 2), a.get()));
    CFRelease(array);
    EXPECT_EQ(a->retainCount(), 1u);
    a.reset();
    twin.reset();
    EXPECT_EQ(Tracked::live, 0);
}

// Shared by the callbacks below, which get no context argument; the test using them resets both
// first.
int customRetains = 0, customReleases = 0;
// The array stores what this returns, so the value has to be passed through.
const void *countRetain(CFAllocatorRef, const void *v) {
    ++customRetains;
    return v;
}
void countRelease(CFAllocatorRef, const void *) { ++customReleases; }
// Deliberately differs from address comparison, so a search shows whether the callback was used.
Boolean sameParity(const void *a, const void *b) {
    return (reinterpret_cast<uintptr_t>(a) & 1) == (reinterpret_cast<uintptr_t>(b) & 1);
}

TEST(CFArray, CustomCallbacksAreUsedForRetainReleaseAndEquality) {
    customRetains = customReleases = 0;
    CFArrayCallBacks cb = {0, countRetain, countRelease, nullptr, sameParity};
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &cb);
    CFArrayAppendValue(array, reinterpret_cast<const void *>(uintptr_t{2}));
    CFArrayAppendValue(array, reinterpret_cast<const void *>(uintptr_t{3}));
    EXPECT_EQ(customRetains, 2);
    // 5 is not in the array, but it is odd like the 3 at index 1, while the 2 at index 0 does not
    // match.
    EXPECT_EQ(CFArrayGetFirstIndexOfValue(array, CFRangeMake(0, 2), reinterpret_cast<const void *>(uintptr_t{5})), 1);
    CFArrayRef copy = CFArrayCreateCopy(nullptr, array);
    // The copy takes over the callbacks and retains both values again: 2 + 2 = 4. Releasing both
    // arrays gives four releases.
    EXPECT_EQ(customRetains, 4);
    CFRelease(copy);
    CFRelease(array);
    EXPECT_EQ(customReleases, 4);
}

TEST(CFArray, OutOfRangeAccessRaisesACatchableRangeException) {
    rt::AutoreleasePool pool;
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(array, CFSTR("a"));
    // Runs the call and expects a range exception whose message contains the text. An empty text
    // is found in every message, so then only the exception's name counts.
    auto expectRange = [](auto f, const char *text) {
        try {
            f();
            ADD_FAILURE() << "no exception";
        } catch (const rt::Raised &e) {
            EXPECT_TRUE(e.exception()->name()->isEqualToString(NSRangeException));
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    };
    expectRange([&] { CFArrayGetValueAtIndex(array, 1); }, "index 1 beyond bounds [0 .. 0]");
    expectRange([&] { CFArrayGetValueAtIndex(array, -1); }, "beyond bounds");
    // Index 1, the count, would be a valid place to insert; 3 would leave a gap.
    expectRange([&] { CFArrayInsertValueAtIndex(array, 3, CFSTR("x")); }, "index 3");
    expectRange([&] { CFArrayRemoveValueAtIndex(array, 1); }, "index 1");
    // The range asks for two values of one. It has to be refused before copying starts, as there
    // is no buffer to copy to.
    expectRange([&] { CFArrayGetValues(array, CFRangeMake(0, 2), nullptr); }, "");
    NSArray *ns = XBridge<NSArray>(array);
    expectRange([&] { ns->objectAtIndex(5); }, "-[NSArray objectAtIndex:]: index 5 beyond bounds [0 .. 0]");
    NSMutableArray *empty = NSMutableArray::array();
    expectRange([&] { empty->objectAtIndex(0); }, "index 0 beyond bounds for empty array");
    expectRange([&] { empty->removeLastObject(); }, "empty array");
    // The array is unchanged after the failures.
    EXPECT_EQ(CFArrayGetCount(array), 1);
    CFRelease(array);
}

TEST(CFArray, NullAndWrongKindArgumentsGiveFailureValues) {
    rt::AutoreleasePool pool;
    // Unlike a bad index, a null array raises nothing: reads give 0 or null, and changes do
    // nothing.
    EXPECT_EQ(CFArrayGetCount(nullptr), 0);
    EXPECT_EQ(CFArrayGetValueAtIndex(nullptr, 0), nullptr);
    CFArrayAppendValue(nullptr, CFSTR("x"));
    // An immutable array is not changed through the mutable interface.
    CFArrayRef fixed = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    // The cast only gets past the compiler. The array knows that it is immutable and stays empty.
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(fixed), CFSTR("x"));
    EXPECT_EQ(CFArrayGetCount(fixed), 0);
    EXPECT_EQ(CFArrayGetCount(reinterpret_cast<CFArrayRef>(CFSTR("not an array"))), 0);
    CFRelease(fixed);
}

TEST(CFArray, EditingSortingAndApplying) {
    rt::AutoreleasePool pool;
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (int v : {5, 1, 4, 1, 3}) {
        // The array keeps its own reference, so each number may be released at the end of its
        // round.
        rt::Owned<CFNumberRef> n(CFNumberCreate(nullptr, kCFNumberIntType, &v));
        CFArrayAppendValue(array, n.get());
    }
    CFArraySortValues(
        array, CFRangeMake(0, 5),
        [](const void *a, const void *b, void *) {
            return CFNumberCompare(static_cast<CFNumberRef>(a), static_cast<CFNumberRef>(b), nullptr);
        },
        nullptr);
    EXPECT_EQ(XBridge<NSArray>(array)->componentsJoinedByString(S(","))->utf8(), "1,1,3,4,5");
    int one = 1;
    rt::Owned<CFNumberRef> n1(CFNumberCreate(nullptr, kCFNumberIntType, &one));
    EXPECT_EQ(CFArrayGetCountOfValue(array, CFRangeMake(0, 5), n1.get()), 2);
    // The values are sorted as 1,1,3,4,5, so the second 1 is at index 1.
    EXPECT_EQ(CFArrayGetLastIndexOfValue(array, CFRangeMake(0, 5), n1.get()), 1);
    // Appending gives 1,1,3,4,5,1, and the exchange below gives 5,1,3,4,1,1. Replacing the three
    // values from index 1 by two then leaves 5,x,y,1,1.
    CFArraySetValueAtIndex(array, 5, n1.get()); // the count appends
    CFArrayExchangeValuesAtIndices(array, 0, 4);
    const void *two[] = {CFSTR("x"), CFSTR("y")};
    CFArrayReplaceValues(array, CFRangeMake(1, 3), two, 2);
    EXPECT_EQ(XBridge<NSArray>(array)->componentsJoinedByString(S(","))->utf8(), "5,x,y,1,1");
    int sum = 0;
    CFArrayApplyFunction(
        array, CFRangeMake(0, CFArrayGetCount(array)),
        [](const void *v, void *ctx) {
            // The cast gives null for the two strings, so only the numbers are added: 5 + 1 + 1 =
            // 7.
            if (const NSNumber *n = XCast<NSNumber>(XBridge<NSObject>(v))) *static_cast<int *>(ctx) += n->intValue();
        },
        &sum);
    EXPECT_EQ(sum, 7);
    CFArrayRemoveAllValues(array);
    EXPECT_EQ(CFArrayGetCount(array), 0);
    CFRelease(array);
}

TEST(NSArray, ClassConstructorsInitAndEquality) {
    rt::AutoreleasePool pool;
    // This form reads its arguments up to nil, while the form with braces knows its length. That
    // is why a null inside braces raises further down instead of ending the list.
    NSArray *a = NSArray::arrayWithObjects(S("a"), S("b"), nil);
    NSMutableArray *m = NSMutableArray::arrayWithObjects({S("a"), S("b")});
    // Equality looks at the contents and not at mutability, so the hashes have to agree too.
    EXPECT_TRUE(a->isEqual(m));
    EXPECT_TRUE(CFEqual(XToCF<CFArrayRef>(a), XToCF<CFArrayRef>(m)));
    EXPECT_EQ(a->hash(), m->hash());
    EXPECT_EQ(CFGetTypeID(XToCF<CFArrayRef>(m)), CFArrayGetTypeID());
    // Copies: immutable copy of immutable is the same object; mutable copies are new.
    rt::Owned<id> same(a->copy());
    EXPECT_EQ(same.get(), a);
    rt::Owned<id> fixed(m->copy());
    EXPECT_NE(fixed.get(), m);
    EXPECT_FALSE(fixed->isKindOfClass(NSMutableArray::class_()));
    m->addObject(S("c"));
    // The copy was made before "c" was added and still has two values.
    EXPECT_EQ(static_cast<NSArray *>(fixed.get())->count(), 2u);
    EXPECT_EQ(m->indexOfObject(S("c")), 2u);
    EXPECT_EQ(m->indexOfObject(S("z")), static_cast<NSUInteger>(NSNotFound));
    // The contents go from a,b,c to 0,a,b,c and, without "b", to 0,a,c.
    m->insertObject(S("0"), 0);
    m->removeObject(S("b"));
    EXPECT_EQ(m->componentsJoinedByString(S("|"))->utf8(), "0|a|c");
    EXPECT_THROW(m->addObject(nullptr), rt::Raised);
    EXPECT_THROW(NSArray::arrayWithObjects({S("x"), nullptr}), rt::Raised);

    NSArray *sorted =
        NSArray::arrayWithObjects(S("pear"), S("apple"), S("fig"), nil)->sortedArrayUsingSelector(X_SEL("compare:"));
    EXPECT_EQ(sorted->componentsJoinedByString(S(" "))->utf8(), "apple fig pear");
    NSEnumerator *e = sorted->reverseObjectEnumerator();
    EXPECT_TRUE(static_cast<NSString *>(e->nextObject())->isEqualToString(S("pear")));
    // "pear" has been taken already, so "fig" and "apple" remain. Collecting them uses up the
    // enumerator, and the next call returns null.
    EXPECT_EQ(e->allObjects()->count(), 2u);
    EXPECT_EQ(e->nextObject(), nullptr);
}

TEST(NSArray, SortingWithAComparatorThatRaisesLeavesTheArrayIntact) {
    rt::AutoreleasePool pool;
    NSMutableArray *m = NSMutableArray::arrayWithObjects({S("b"), NSNumber::numberWithInt(1), S("a")});
    // The strings and the number do not implement this selector, so comparing raises while the
    // sort is under way.
    EXPECT_THROW(m->sortUsingSelector(X_SEL("noSuchComparison:")), rt::Raised);
    EXPECT_EQ(m->count(), 3u);
    EXPECT_TRUE(static_cast<NSString *>(m->objectAtIndex(0))->isEqualToString(S("b")));
}

TEST(NSArray, DescriptionIsTheOldStylePropertyListLayout) {
    rt::AutoreleasePool pool;
    NSArray *inner = NSArray::arrayWithObjects({S("x y"), NSNumber::numberWithInt(3)});
    NSArray *a = NSArray::arrayWithObjects({S("a"), inner, S("")});
    // Nested arrays are indented by four more spaces. A string with a space and an empty string
    // are quoted, while a plain word is not.
    EXPECT_EQ(a->description()->utf8(), "(\n    a,\n    (\n        \"x y\",\n        3\n    ),\n    \"\"\n)");
    EXPECT_EQ(NSArray::array()->description()->utf8(), "(\n)");
}

TEST(NSArray, IterationAndSubarrays) {
    rt::AutoreleasePool pool;
    NSArray *a = NSArray::arrayWithObjects({S("a"), S("b"), S("c")});
    std::string joined;
    for (id o : *a)
        joined += static_cast<NSString *>(o)->utf8();
    EXPECT_EQ(joined, "abc");
    EXPECT_EQ(a->subarrayWithRange(NSMakeRange(1, 2))->componentsJoinedByString(S(""))->utf8(), "bc");
    // A range is a start and a length: two values from index 2 would end at 4, beyond the count of
    // 3.
    EXPECT_THROW(a->subarrayWithRange(NSMakeRange(2, 2)), rt::Raised);
    EXPECT_EQ(a->arrayByAddingObject(S("d"))->count(), 4u);
}

TEST(CFArray, AnApplierThatRaisesLeavesNoReferenceBehind) {
    Tracked::live = 0;
    {
        // The inner scope releases the array before the count of live objects is checked.
        rt::Owned<CFMutableArrayRef> a(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        for (int i = 0; i < 3; ++i) {
            auto t = Tracked::make(i);
            CFArrayAppendValue(a.get(), t.get());
        }
        EXPECT_THROW(CFArrayApplyFunction(
                         a.get(), CFRangeMake(0, 3),
                         [](const void *, void *) { NSException::raise(NSGenericException, "applier fails"); },
                         nullptr),
                     rt::Raised);
        // Only the array's own reference is left. One taken for the duration of the call and not
        // given back when the exception passed through would make this 2.
        EXPECT_EQ(XBridge<NSObject>(CFArrayGetValueAtIndex(a.get(), 0))->retainCount(), 1u);
    }
    EXPECT_EQ(Tracked::live, 0);
}

} // namespace
