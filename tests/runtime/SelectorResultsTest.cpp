// performSelector hands back scalar results in the result word, widened as
// the method's type says.
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Runtime.h>

#include <gtest/gtest.h>

namespace {

class Scalars : public NSObject {
    X_OBJECT(Scalars, NSObject)
  public:
    BOOL isPositive(NSNumber *n) { return n->intValue() > 0; }
    bool truth() { return true; }
    // With the top bit set, sign extension would turn 255 into -1.
    unsigned char byte() { return 0xFF; }
    // Widened as if unsigned, this would come back as 65534 and not -2.
    short negativeShort() { return -2; }
    // Sign extension would give -1 in place of 4294967295.
    unsigned int bigUnsigned() { return 0xFFFFFFFFu; }
    // Does not fit in 32 bits, so a result cut to an int would show.
    long long wide() { return -5000000000LL; }
    double real() { return 2.5; }
    void nothing() {}
    static NSString *constant() { return XSTR("object"); }
    NSString *object() { return constant(); }
};

// Reads the result word as a signed integer and not as an object: for a scalar method it is no
// address, and must not be used as one.
intptr_t word(id result) { return reinterpret_cast<intptr_t>(result); }

} // namespace

X_IMPLEMENT_CLASS(Scalars, NSObject, X_METHOD("isPositive:", &Scalars::isPositive), X_METHOD("truth", &Scalars::truth),
                  X_METHOD("byte", &Scalars::byte), X_METHOD("negativeShort", &Scalars::negativeShort),
                  X_METHOD("bigUnsigned", &Scalars::bigUnsigned), X_METHOD("wide", &Scalars::wide),
                  X_METHOD("real", &Scalars::real), X_METHOD("nothing", &Scalars::nothing),
                  X_METHOD("object", &Scalars::object))

TEST(SelectorResults, ComparisonResultsComeBackSigned) {
    rt::AutoreleasePool pool;
    SEL compare = X_SEL("compare:");
    NSNumber *three = NSNumber::numberWithInt(3);
    // NSOrderedAscending is -1: a negative result must fill the whole word with its sign to
    // compare equal here.
    EXPECT_EQ(word(three->performSelector(compare, NSNumber::numberWithInt(5))), NSOrderedAscending);
    EXPECT_EQ(word(three->performSelector(compare, NSNumber::numberWithInt(3))), NSOrderedSame);
    EXPECT_EQ(word(three->performSelector(compare, NSNumber::numberWithInt(1))), NSOrderedDescending);
    NSString *b = XSTR("b");
    EXPECT_EQ(word(b->performSelector(compare, XSTR("a"))), NSOrderedDescending);
    EXPECT_EQ(word(b->performSelector(compare, XSTR("c"))), NSOrderedAscending);
}

TEST(SelectorResults, EachScalarTypeIsWidenedByItsOwnRule) {
    rt::AutoreleasePool pool;
    auto s = Scalars::make();
    EXPECT_EQ(word(s->performSelector(X_SEL("isPositive:"), NSNumber::numberWithInt(4))), 1);
    EXPECT_EQ(word(s->performSelector(X_SEL("isPositive:"), NSNumber::numberWithInt(-4))), 0);
    EXPECT_EQ(word(s->performSelector(X_SEL("truth"))), 1);
    EXPECT_EQ(word(s->performSelector(X_SEL("byte"))), 0xFF);
    EXPECT_EQ(word(s->performSelector(X_SEL("negativeShort"))), -2);
    EXPECT_EQ(word(s->performSelector(X_SEL("bigUnsigned"))), 0xFFFFFFFFLL);
    EXPECT_EQ(word(s->performSelector(X_SEL("wide"))), -5000000000LL);
    // A double is not passed on in the result word; like void, it gives null.
    EXPECT_EQ(s->performSelector(X_SEL("real")), nullptr);
    EXPECT_EQ(s->performSelector(X_SEL("nothing")), nullptr);
    // An object result is the pointer itself, so it equals what constant() returns.
    EXPECT_EQ(s->performSelector(X_SEL("object")), Scalars::constant());
    EXPECT_EQ(word(XSTR("x")->performSelector(X_SEL("isEqualToString:"), XSTR("x"))), 1);
}
