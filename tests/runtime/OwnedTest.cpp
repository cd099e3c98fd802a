// rt::Owned's edge cases: each case starts from two owners of two fresh
// objects, does one thing, and says who holds what with how many references.
#include <Runtime/Runtime.h>

#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// Live Counted objects, children included: the constructor adds one and the destructor takes one
// off. A test sets it to 0 first, so objects leaked by an earlier one do not upset its sums.
int gLive = 0;

class Counted : public NSObject {
    X_OBJECT(Counted, NSObject)
  public:
    Counted() { ++gLive; }

  protected:
    ~Counted() override { --gLive; }
};

class CountedChild : public Counted {
    X_OBJECT(CountedChild, Counted)
};

X_IMPLEMENT_CLASS(Counted, NSObject, )
X_IMPLEMENT_CLASS(CountedChild, Counted, )

using Ref = rt::Owned<Counted *>;
// Roles and not addresses: the table exists before the objects do, and the test body turns First
// and Second into the pointers it noted at the start.
enum class Holds { First, Second, Nothing };

struct Case {
    const char *name;
    std::function<void(Ref &a, Ref &b)> run;
    Holds a, b;              // what each owner holds afterwards
    // Compared only where the owner ends up non-null, so the 0 beside Holds::Nothing is a filler.
    unsigned countA, countB; // the references on what they hold
};

const Case kCases[] = {
    {"self-reset keeps the object", [](Ref &a, Ref &) { a.reset(a.get()); }, Holds::First, Holds::Second, 1, 1},
    {"self-assignment keeps the object",
     [](Ref &a, Ref &) {
         // The alias makes this a self-assignment without writing a = a, which compilers can warn
         // about.
         Ref &same = a;
         a = same;
     },
     Holds::First, Holds::Second, 1, 1},
    {"move into self keeps the object",
     [](Ref &a, Ref &) {
         Ref &same = a;
         a = std::move(same);
     },
     Holds::First, Holds::Second, 1, 1},
    {"self-assign with assign() keeps the count", [](Ref &a, Ref &) { a.assign(a.get()); }, Holds::First, Holds::Second,
     1, 1},
    {"swap exchanges without touching counts", [](Ref &a, Ref &b) { a.swap(b); }, Holds::Second, Holds::First, 1, 1},
    {"std::swap exchanges too", [](Ref &a, Ref &b) { std::swap(a, b); }, Holds::Second, Holds::First, 1, 1},
    {"copy-assignment shares", [](Ref &a, Ref &b) { a = b; }, Holds::Second, Holds::Second, 2, 2},
    {"move-assignment hands over", [](Ref &a, Ref &b) { a = std::move(b); }, Holds::Second, Holds::Nothing, 1, 0},
    {"assign() retains the shared object", [](Ref &a, Ref &b) { a.assign(b.get()); }, Holds::Second, Holds::Second, 2,
     2},
    {"reset() adopts without retaining", [](Ref &a, Ref &b) { a.reset(b.take()); }, Holds::Second, Holds::Nothing, 1,
     0},
    {"retained() adds one reference", [](Ref &a, Ref &b) { a = rt::retained(b.get()); }, Holds::Second, Holds::Second,
     2, 2},
    {"owned() adopts the one there is", [](Ref &a, Ref &b) { a = rt::owned(b.take()); }, Holds::Second, Holds::Nothing,
     1, 0},
    {"reset() to null lets go", [](Ref &a, Ref &) { a.reset(); }, Holds::Nothing, Holds::Second, 0, 1},
    {"out() lets go of the old reference first", [](Ref &a, Ref &b) { *a.out() = b.take(); }, Holds::Second,
     Holds::Nothing, 1, 0},
};

// GoogleTest finds this overload through Case's namespace and shows the name for a failed case in
// place of the struct's bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class OwnedEdgeCases : public testing::TestWithParam<Case> {};

TEST_P(OwnedEdgeCases, HoldsWhatItShouldAndLeaksNothing) {
    const Case &c = GetParam();
    gLive = 0;
    {
        Ref a = Counted::make();
        Ref b = Counted::make();
        // Noted before the case runs, since the owners may change. An object may be gone
        // afterwards, so these are compared and not dereferenced.
        Counted *first = a.get(), *second = b.get();
        c.run(a, b);
        auto expected = [&](Holds h) { return h == Holds::First ? first : h == Holds::Second ? second : nullptr; };
        EXPECT_EQ(a.get(), expected(c.a));
        EXPECT_EQ(b.get(), expected(c.b));
        if (a) EXPECT_EQ(a->retainCount(), c.countA);
        if (b) EXPECT_EQ(b->retainCount(), c.countB);
        // One for each of the two objects that still has an owner, however many owners it has.
        // After a = b the first has none and the second has two, so the sum is 0 + 1 = 1.
        EXPECT_EQ(gLive, (c.a == Holds::First || c.b == Holds::First) + (c.a == Holds::Second || c.b == Holds::Second));
    }
    EXPECT_EQ(gLive, 0) << "an object outlived its owners";
}

INSTANTIATE_TEST_SUITE_P(Owned, OwnedEdgeCases, testing::ValuesIn(kCases), [](const auto &info) {
    // GoogleTest wants names of letters, digits and underscores, unique in the suite: "std::swap
    // exchanges too" becomes "stdswapexchangestoo". Two cases must therefore differ in more than
    // punctuation or spaces.
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        if (isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

TEST(Owned, ConvertsToABaseByMoveAndByCopy) {
    gLive = 0;
    {
        rt::Owned<CountedChild *> child = CountedChild::make();
        CountedChild *object = child.get();
        rt::Owned<NSObject *> shared = child; // copy: both hold it
        EXPECT_EQ(shared.get(), object);
        EXPECT_EQ(object->retainCount(), 2u);
        rt::Owned<Counted *> moved = std::move(child); // move: the child owner lets go
        EXPECT_EQ(child.get(), nullptr);
        EXPECT_EQ(moved.get(), object);
        // Still 2: the move passed on the child owner's reference, and shared holds the other.
        EXPECT_EQ(object->retainCount(), 2u);
    }
    EXPECT_EQ(gLive, 0);
}

TEST(Owned, AutoreleaseHandsTheReferenceToThePool) {
    gLive = 0;
    {
        rt::AutoreleasePool pool;
        Ref a = Counted::make();
        Counted *object = a.autorelease();
        EXPECT_EQ(a.get(), nullptr);
        // The count has not dropped: the one reference now belongs to the pool, which gives it up
        // at the closing brace.
        EXPECT_EQ(object->retainCount(), 1u);
        EXPECT_EQ(gLive, 1);
    }
    EXPECT_EQ(gLive, 0);
}

TEST(Owned, HoldsCoreFoundationReferences) {
    // A Create function returns a reference the caller owns; the owner adopts it without
    // retaining, which is why one copy later the count is 2 and not 3.
    rt::Owned<CFStringRef> s(CFStringCreateWithCString(nullptr, "text", kCFStringEncodingUTF8));
    ASSERT_TRUE(s);
    rt::Owned<CFStringRef> t = s;
    EXPECT_EQ(CFGetRetainCount(s.get()), 2);
    t.reset();
    EXPECT_EQ(CFGetRetainCount(s.get()), 1);
    s.reset(s.get()); // self-reset
    EXPECT_EQ(CFGetRetainCount(s.get()), 1);
}

} // namespace
