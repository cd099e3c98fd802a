// NSSet / NSMutableSet and the CFSet functions: membership by equality,
// retained members, set algebra and custom callbacks.
#include <CoreFoundation/CFSet.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/NSException.h>
#include <Runtime/Runtime.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

NSString *ns(const std::string &s) { return NSString::stringWithUTF8(s); }

// Copies the members into a sorted set, so comparisons do not depend on the order in which NSSet
// keeps them. The members must be strings.
std::set<std::string> members(const NSSet *s) {
    std::set<std::string> out;
    for (const void *v : s->values())
        out.insert(static_cast<NSString *>(NSSet::object(v))->utf8());
    return out;
}

} // namespace

TEST(NSSet, EqualObjectsAreHeldOnce) {
    rt::AutoreleasePool pool;
    NSString *a1 = ns("a"), *a2 = ns("a");
    // The two strings must be separate objects. If they were one, the tests below could not tell
    // equality from identity.
    ASSERT_NE(a1, a2);
    NSSet *s = NSSet::setWithObjects({a1, ns("b"), a2});
    EXPECT_EQ(s->count(), 2u);
    EXPECT_EQ(s->member(a2), a1); // the first one added is kept
    EXPECT_TRUE(s->containsObject(ns("b")));
    EXPECT_FALSE(s->containsObject(ns("c")));
    // Asking for null is allowed and answers false, while putting null into a set raises, as the
    // last check shows.
    EXPECT_FALSE(s->containsObject(nullptr));
    EXPECT_TRUE(s->isEqual(NSSet::setWithArray(NSArray::arrayWithObjects({ns("b"), ns("a")}))));
    EXPECT_FALSE(s->isEqual(NSSet::setWithObject(ns("a"))));
    // The integer 1 and the real 1.0 are equal as numbers, so either one finds the other in a set.
    EXPECT_EQ(NSSet::setWithObject(NSNumber::numberWithInt(1))->member(NSNumber::numberWithDouble(1.0)) != nullptr,
              true);
    EXPECT_THROW(NSSet::setWithObjects({ns("x"), nullptr}), rt::Raised);
}

TEST(NSSet, MembersAreRetainedUntilRemoved) {
    rt::AutoreleasePool pool;
    // A new object with a count of one, held by `member`. No autoreleased reference blurs the
    // counts checked below.
    auto member = rt::owned(NSString::alloc()->initWithUTF8String("kept"));
    auto set = NSMutableSet::make();
    set->addObject(member.get());
    set->addObject(member.get());
    // One reference belongs to `member` and one to the set. Adding an object that is already there
    // must not retain it again.
    EXPECT_EQ(member->retainCount(), 2u);
    // Removal goes by equality: another string with the same text finds the member, and the set
    // releases the object it held.
    set->removeObject(ns("kept"));
    EXPECT_EQ(member->retainCount(), 1u);
    EXPECT_EQ(set->count(), 0u);
    EXPECT_THROW(set->addObject(nullptr), rt::Raised);
}

TEST(NSMutableSet, Algebra) {
    rt::AutoreleasePool pool;
    // Each row applies one operation to {a, b, c} with {b, c, d} as the argument. Removing b and c
    // leaves a, for example, and setSet takes over the argument's members.
    const struct {
        void (NSMutableSet::*op)(const NSSet *);
        std::set<std::string> result;
    } cases[] = {
        {&NSMutableSet::unionSet, {"a", "b", "c", "d"}},
        {&NSMutableSet::minusSet, {"a"}},
        {&NSMutableSet::intersectSet, {"b", "c"}},
        {&NSMutableSet::setSet, {"b", "c", "d"}},
    };
    NSSet *other = NSSet::setWithObjects({ns("b"), ns("c"), ns("d")});
    for (const auto &c : cases) {
        // The operations edit the set in place, so each case starts from a new one.
        NSMutableSet *s = NSMutableSet::setWithObjects({ns("a"), ns("b"), ns("c")});
        (s->*c.op)(other);
        EXPECT_EQ(members(s), c.result);
    }
    NSMutableSet *self = NSMutableSet::setWithObjects({ns("a")});
    // Here the set is its own argument, so an operation that walked the argument while changing
    // the receiver could go wrong. Union and intersection must leave it as it is, and minus must
    // empty it.
    self->unionSet(self);
    self->intersectSet(self);
    EXPECT_EQ(members(self), std::set<std::string>{"a"});
    self->minusSet(self);
    EXPECT_EQ(self->count(), 0u);

    NSSet *small = NSSet::setWithObjects({ns("b")});
    EXPECT_TRUE(small->isSubsetOfSet(other));
    EXPECT_FALSE(other->isSubsetOfSet(small));
    EXPECT_TRUE(small->intersectsSet(other));
    // The empty set shares no member with any set.
    EXPECT_FALSE(small->intersectsSet(NSSet::set()));

    // The source is mutable, but a plain copy must be of the immutable class.
    auto copy = rt::copyAs<NSSet>(self);
    auto mutableCopy = rt::mutableCopyAs<NSMutableSet>(other);
    ASSERT_TRUE(copy && mutableCopy);
    EXPECT_FALSE(copy->isKindOfClass(NSMutableSet::class_()));
    // Changing the copy must leave the original at three members, so the two may not share storage
    // that is edited in place.
    mutableCopy->addObject(ns("e"));
    EXPECT_EQ(other->count(), 3u);
    EXPECT_EQ(members(mutableCopy.get()).size(), 4u);
}

TEST(CFSet, ObjectCallbacksAndRawValues) {
    rt::AutoreleasePool pool;
    // The first and third strings are equal but made separately. The object callbacks compare by
    // content, so the set holds two values and keeps the first "x".
    const void *values[] = {XToCF<CFStringRef>(ns("x")), XToCF<CFStringRef>(ns("y")), XToCF<CFStringRef>(ns("x"))};
    rt::Owned<CFSetRef> set(CFSetCreate(nullptr, values, 3, &kCFTypeSetCallBacks));
    EXPECT_EQ(CFSetGetCount(set.get()), 2);
    EXPECT_TRUE(CFSetContainsValue(set.get(), XToCF<CFStringRef>(ns("y"))));
    EXPECT_EQ(CFSetGetCountOfValue(set.get(), XToCF<CFStringRef>(ns("z"))), 0);
    EXPECT_EQ(CFSetGetValue(set.get(), XToCF<CFStringRef>(ns("x"))), values[0]);
    EXPECT_EQ(CFGetTypeID(set.get()), CFSetGetTypeID());

    rt::Owned<CFMutableSetRef> mutableSet(CFSetCreateMutableCopy(nullptr, 0, set.get()));
    CFStringRef other = XToCF<CFStringRef>(ns("x"));
    // Replacing acts only on a value that is present, so an absent one is not added and the count
    // stays at 2.
    CFSetReplaceValue(mutableSet.get(), XToCF<CFStringRef>(ns("absent")));
    EXPECT_EQ(CFSetGetCount(mutableSet.get()), 2);
    // Setting swaps an equal member for the new pointer, so looking up "x" now returns `other`,
    // while CFSetCreate above kept the first one.
    CFSetSetValue(mutableSet.get(), other);
    EXPECT_EQ(CFSetGetValue(mutableSet.get(), values[0]), other);
    CFSetAddValue(mutableSet.get(), XToCF<CFStringRef>(ns("z")));
    CFSetRemoveValue(mutableSet.get(), values[1]);
    std::set<std::string> seen;
    // The lambda captures nothing, because it has to convert to a plain C function pointer. The
    // result set reaches it through the context argument.
    CFSetApplyFunction(
        mutableSet.get(),
        [](const void *v, void *context) {
            static_cast<std::set<std::string> *>(context)->insert(XBridge<NSString>(v)->utf8());
        },
        &seen);
    EXPECT_EQ(seen, (std::set<std::string>{"x", "z"}));
    CFSetRemoveAllValues(mutableSet.get());
    EXPECT_EQ(CFSetGetCount(mutableSet.get()), 0);

    // Null callbacks: values are stored as they are and compared by address.
    static int a = 1, b = 1;
    // Both integers are 1 but have different addresses, so they count as two values. The repeated
    // &a is held once and null is a value like the others, which makes three.
    const void *raw[] = {&a, &b, &a, nullptr};
    rt::Owned<CFSetRef> rawSet(CFSetCreate(nullptr, raw, 4, nullptr));
    EXPECT_EQ(CFSetGetCount(rawSet.get()), 3);
    // Starts as a non-null pointer, so the check below proves that the call stored the null
    // member. The Boolean result is what tells a stored null from an absent value.
    const void *found = &a;
    EXPECT_TRUE(CFSetGetValueIfPresent(rawSet.get(), nullptr, &found));
    EXPECT_EQ(found, nullptr);
    // CFSetGetValues takes no size, so the array needs room for all three values. The checks
    // expect the order in which they were first given.
    const void *all[3] = {};
    CFSetGetValues(rawSet.get(), all);
    EXPECT_EQ(all[0], &a);
    EXPECT_EQ(all[1], &b);
}
