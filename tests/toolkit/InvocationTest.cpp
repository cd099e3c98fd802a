// Invocations of published methods, the object utilities, the retain pool
// and the shared Boolean numbers.
#include "Support.h"

#include <Toolkit/XInvocation.h>
#include <Toolkit/XNumber.h>
#include <Toolkit/XObjectBasicProtocols.h>
#include <Toolkit/XObjectInvocation.h>
#include <Toolkit/XObjectUtilities.h>
#include <Toolkit/XPropertyListObject.h>
#include <Toolkit/XPropertyListString.h>
#include <Toolkit/XRetainPool.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSURL.h>
#include <Runtime/NSAutoreleasePool.h>

#include <array>
#include <cstdio>

using namespace tktest;

namespace {

// A target whose methods differ in shape: an int result, three arguments, none at all, and objects
// in and out. Each one raises calls, so a test can tell whether an invocation really ran and how
// often.
class Probe : public NSObject {
    X_OBJECT(Probe, NSObject)
  public:
    int calls = 0;
    std::array<int, 3> got{};
    int sum(int a, int b) {
        ++calls;
        return a + b;
    }
    void setThree(int a, int b, int c) {
        ++calls;
        got = {a, b, c};
    }
    void tick() { ++calls; }
    NSString *join(NSString *a, NSString *b) {
        ++calls;
        return a->stringByAppendingString(b);
    }
};

// Counts its deallocations; a named one says so on standard error.
class Tracked : public NSObject {
    X_OBJECT(Tracked, NSObject)
  public:
    // The count is shared by all instances and runs on through the process, so tests compare it
    // with a value taken beforehand.
    static inline int freed = 0;
    const char *name = nullptr;
    // The name is read before NSObject::dealloc, which ends the life of the object and therefore
    // comes last.
    void dealloc() override {
        ++freed;
        if (name) fprintf(stderr, "freed %s\n", name);
        NSObject::dealloc();
    }
};

} // namespace

// Invocations find methods by these published selector strings, not by their C++ names: setThree
// answers to "setA:b:c:". A selector has one colon per argument.
X_IMPLEMENT_CLASS(Probe, NSObject, X_METHOD("sum:with:", &Probe::sum), X_METHOD("setA:b:c:", &Probe::setThree),
                  X_METHOD("tick", &Probe::tick), X_METHOD("join:with:", &Probe::join))
X_IMPLEMENT_CLASS(Tracked, NSObject)

namespace {

// The pool is declared first, so the owner lets go of the probe before the pool is drained. Each
// test has a fresh probe, with calls at zero.
class Invocations : public ::testing::Test {
  protected:
    rt::AutoreleasePool pool;
    rt::Owned<Probe *> probe{Probe::alloc()};
};

// Indexes 0 and 1 hold the target and the selector, so the first real argument is number 2. Use
// this for int arguments only, because getArgument copies as many bytes as the argument has.
int argumentAt(NSInvocation *invocation, NSInteger index) {
    int value = 0;
    invocation->getArgument(&value, index);
    return value;
}

} // namespace

TEST_F(Invocations, ForASelector) {
    NSInvocation *invocation = XObjectInvocation::invocationForSelector(probe.get(), X_SEL("tick"));
    ASSERT_TRUE(invocation);
    EXPECT_EQ(invocation->target(), probe.get());
    EXPECT_EQ(invocation->selector(), X_SEL("tick"));
    // The null second argument means that no result is wanted.
    XInvocation::invoke(invocation, nullptr);
    invocation->invoke(); // fired again, as a repeating timer does
    EXPECT_EQ(probe->calls, 2);

    // A null selector and an unpublished one both give nil, in the form with an argument array as
    // well as in the one without.
    EXPECT_EQ(XObjectInvocation::invocationForSelector(probe.get(), nullptr), nil);
    EXPECT_EQ(XObjectInvocation::invocationForSelector(probe.get(), X_SEL("unknown")), nil);
    EXPECT_EQ(XObjectInvocation::invocationForSelector(probe.get(), X_SEL("unknown"), nullptr), nil);
    EXPECT_EQ(XObjectInvocation::invocationForSelector(probe.get(), nullptr, nullptr), nil);
}

TEST_F(Invocations, NullEntriesLeaveTheirSlots) {
    // The null array sets no arguments, but the target and selector are filled in already.
    NSInvocation *invocation = XObjectInvocation::invocationForSelector(probe.get(), X_SEL("setA:b:c:"), nullptr);
    ASSERT_TRUE(invocation);
    EXPECT_EQ(invocation->target(), probe.get());
    EXPECT_EQ(invocation->selector(), X_SEL("setA:b:c:"));
    EXPECT_EQ(argumentAt(invocation, 2), 0) << "no argument set";
    int seventySeven = 77;
    // Index 3 is the second argument, b. It is set beforehand so that the null entry below has a
    // value to leave in place.
    invocation->setArgument(&seventySeven, 3);
    int p = 1, q = 3;
    void *entries[] = {&p, nullptr, &q};
    // Entry i goes to index i + 2: the first sets 1, the second is null and leaves 77, and the
    // third sets 3.
    XInvocation::setArguments(invocation, entries, 3);
    EXPECT_EQ(argumentAt(invocation, 2), 1);
    EXPECT_EQ(argumentAt(invocation, 3), 77);
    EXPECT_EQ(argumentAt(invocation, 4), 3);
    XInvocation::setArguments(invocation, nullptr, 3); // nothing
    invocation->invoke();
    EXPECT_EQ(probe->got, (std::array<int, 3>{1, 77, 3}));
}

TEST_F(Invocations, ReadsOneEntryPerArgumentAndCopiesTheResult) {
    // Entries are pointers to the values, not the values themselves.
    int a = 2, b = 40;
    void *exactlyTwo[2] = {&a, &b}; // a third read would be caught by the address sanitizer
    int result = 0;
    NSInvocation *fired = XObjectInvocation::invokeSelector(probe.get(), X_SEL("sum:with:"), exactlyTwo, &result);
    ASSERT_TRUE(fired);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(probe->calls, 1);

    // For object arguments an entry is the address of the variable that holds the object pointer,
    // hence the extra level.
    NSString *left = XSTR("ab"), *right = XSTR("cd");
    void *strings[2] = {&left, &right};
    NSString *joined = nil;
    ASSERT_TRUE(XObjectInvocation::invokeSelector(probe.get(), X_SEL("join:with:"), strings, &joined));
    EXPECT_EQ(joined->utf8(), "abcd");

    // tick takes no arguments, but the array itself must not be null, because a null array stops
    // the call altogether. One unused entry is enough.
    void *none[1] = {nullptr};
    EXPECT_TRUE(XObjectInvocation::invokeSelector(probe.get(), X_SEL("tick"), none, nullptr));
    // The three calls are sum, join and this tick.
    EXPECT_EQ(probe->calls, 3);
    EXPECT_EQ(XObjectInvocation::invokeSelector(probe.get(), X_SEL("tick"), nullptr, nullptr), nil) << "a null array";
    EXPECT_EQ(probe->calls, 3) << "and nothing was called";
    EXPECT_EQ(XObjectInvocation::invokeSelector(probe.get(), X_SEL("unknown"), none, nullptr), nil);
}

TEST(ObjectUtilities, Comparisons) {
    // The last pair rules out comparing by subtraction: INT32_MIN minus INT32_MAX does not fit in
    // 32 bits and could come out with the wrong sign.
    struct Order {
        int32_t a, b;
        NSComparisonResult expected;
    } orders[] = {{-1, 1, NSOrderedAscending},
                  {5, 5, NSOrderedSame},
                  {7, -7, NSOrderedDescending},
                  {INT32_MIN, INT32_MAX, NSOrderedAscending}};
    for (const Order &o : orders)
        EXPECT_EQ(NSComparisonResultFromLong(o.a, o.b), o.expected) << o.a << " " << o.b;

    rt::AutoreleasePool pool;
    NSString *a = NSString::stringWithUTF8String("a"), *a2 = NSString::stringWithUTF8String("a");
    NSString *b = XSTR("b");
    // Equality goes by content, and nil equals nothing, not even another nil. Code that wants two
    // nils to match has to test for that itself.
    struct Pair {
        NSString *x, *y;
        bool equal;
    } pairs[] = {{a, a2, true}, {a, b, false}, {a, nil, false}, {nil, a, false}, {nil, nil, false}};
    for (const Pair &p : pairs) {
        EXPECT_EQ(bool(NSIsEqualTo(p.x, p.y)), p.equal);
        EXPECT_EQ(bool(NSStringIsEqual(p.x, p.y)), p.equal);
    }
    EXPECT_TRUE(NSIsNull(nil));
    // The NSNull object counts as null too, so both ways of saying "no value" are covered.
    EXPECT_TRUE(NSIsNull(NSNull::null()));
    EXPECT_FALSE(NSIsNull(a));
    EXPECT_TRUE(NSStringIsVoid(nil));
    EXPECT_TRUE(NSStringIsVoid(XSTR("")));
    // Only nil and the empty string are void; a space counts as content.
    EXPECT_FALSE(NSStringIsVoid(XSTR(" ")));

    NSNumber *hash = XObjectBasicProtocols::hashNumber(a);
    ASSERT_TRUE(hash);
    // The number keeps the hash as an unsigned int, so the expected value is narrowed in the same
    // way.
    EXPECT_EQ(hash->unsignedIntValue(), static_cast<unsigned int>(a->hash()));
    EXPECT_EQ(XObjectBasicProtocols::hashNumber(nil), nil);
}

TEST(ObjectUtilities, PropertyListConversions) {
    rt::AutoreleasePool pool;
    NSDictionary *d = NSDictionary::dictionaryWithObject(XSTR("caf\xC3\xA9"), XSTR("k"));
    NSString *xml = XPropertyListObject::propertyListXMLString(d);
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->utf8().find("<key>k</key>"), std::string::npos);
    // Reading the XML back with mutable containers must give an equal dictionary that can be
    // changed.
    id back = XPropertyListString::propertyListForMutability(xml, kCFPropertyListMutableContainers);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(d));
    EXPECT_TRUE(XCast<NSMutableDictionary>(back)) << "mutable containers";

    id copy = XPropertyListObject::propertyListCopyForMutability(d, kCFPropertyListMutableContainersAndLeaves);
    ASSERT_TRUE(copy);
    // The copy must be a different object, or changing it would change the original as well.
    EXPECT_NE(copy, static_cast<id>(d));
    EXPECT_TRUE(copy->isEqual(d));
    EXPECT_TRUE(XCast<NSMutableDictionary>(copy));

    // A URL is not a property list type, so it can be neither copied nor written as one.
    NSURL *url = NSURL::fileURLWithPath(XSTR("/tmp"));
    EXPECT_EQ(XPropertyListObject::propertyListCopyForMutability(url, 0), nil);
    EXPECT_EQ(XPropertyListObject::propertyListXMLString(url), nil);
    // Both elements are left open, so the parser must fail and not return a partial dictionary.
    EXPECT_EQ(XPropertyListString::propertyListForMutability(XSTR("<plist><dict>"), 0), nil);
    EXPECT_EQ(XPropertyListString::propertyListForMutability(nil, 0), nil);
}

TEST(RetainPool, KeepsObjectsUntilReleased) {
    // The pool is global to the process, so whatever earlier tests left in it is dropped before
    // the checks for nil.
    XRetainPoolReleaseObject();
    EXPECT_EQ(XRetainPoolAddObject(nil), nil);
    EXPECT_EQ(XObjectRetainPool, nil) << "no pool for nil";

    int freedBefore = Tracked::freed;
    Tracked *t = Tracked::alloc();
    EXPECT_EQ(XRetainPoolAddObject(t), t);
    ASSERT_NE(XObjectRetainPool, nil);
    // One reference comes from alloc and one from the pool. The release below leaves only that of
    // the pool.
    EXPECT_EQ(t->retainCount(), 2u);
    t->release();
    EXPECT_EQ(Tracked::freed, freedBefore) << "the pool keeps it";
    XRetainPoolReleaseObject();
    EXPECT_EQ(Tracked::freed, freedBefore + 1);
    EXPECT_EQ(XObjectRetainPool, nil);
    XRetainPoolReleaseObject(); // a second run does nothing

    Tracked *again = Tracked::alloc();
    XRetainPoolAddObject(again);
    EXPECT_NE(XObjectRetainPool, nil) << "the next add makes a new pool";
    // This object stays in the new pool when the test ends, which is why the death test begins by
    // releasing the pool.
    again->release();
}

TEST(RetainPoolDeathTest, ReleasedAtExitOnceForEveryRegistration) {
    // In this style GoogleTest runs the test binary again for the child process, so the child does
    // not start as a plain fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // XRetainPoolAddObject returns its argument, so the chained release gives up the alloc
    // reference and leaves the pool as sole owner. The first object is freed by the explicit call,
    // before "exiting"; the second only by the handler that runs during exit. The closing $ in the
    // pattern rules out output after that.
    EXPECT_EXIT(
        {
            XRetainPoolReleaseObject();
            Tracked *first = Tracked::alloc();
            first->name = "first";
            XRetainPoolAddObject(first)->release();
            XRetainPoolReleaseObject();
            Tracked *second = Tracked::alloc();
            second->name = "second";
            XRetainPoolAddObject(second)->release(); // registers the handler again
            fprintf(stderr, "exiting\n");
            exit(0);
        },
        ::testing::ExitedWithCode(0), "freed first\nexiting\nfreed second\n$");
}

TEST(SharedNumbers, OneObjectEach) {
    NSNumber *yes = XNumber::YESNumber();
    ASSERT_TRUE(yes);
    // Comparing pointers shows that repeated calls return one shared object, not just equal ones.
    EXPECT_EQ(XNumber::YESNumber(), yes);
    EXPECT_TRUE(yes->boolValue());
    EXPECT_TRUE(yes->isEqual(NSNumber::numberWithBool(YES)));
    NSNumber *no = XNumber::NONumber();
    ASSERT_TRUE(no);
    EXPECT_EQ(XNumber::NONumber(), no);
    EXPECT_FALSE(no->boolValue());
    EXPECT_NE(yes, no);
    // The shared numbers must not depend on the retain pool, so they are used once more after it
    // has been emptied.
    XRetainPoolReleaseObject();
    EXPECT_TRUE(XNumber::YESNumber()->boolValue()) << "still alive after the pool is gone";
}
