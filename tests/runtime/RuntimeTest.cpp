/*
 * Exercises the object runtime from the outside: reference counts and autorelease pools, raised
 * exceptions, selectors and classes, calls by selector or through an invocation, outlets, and
 * owners. Probe publishes methods of varied signatures, and SubProbe adds none, so what it answers
 * to is inherited. Probe's destructor counts in gFreed, which the lifetime tests set to 0 first
 * and then read to tell when an object really went away. Where a test opens a pool at its top, the
 * pool outlives the owners declared after it.
 */
#include <Runtime/Runtime.h>

#include <Foundation/NSString.h>

#include <gtest/gtest.h>

namespace {

int gFreed = 0;

class Probe : public NSObject {
    X_OBJECT(Probe, NSObject)
  public:
    int calls = 0;
    NSObject *last = nullptr;
    NSObject *window = nullptr;

    void ping() { ++calls; }
    int add(int a, int b) { return a + b; }
    id echo(id o) {
        last = o;
        return o;
    }
    double scale(double v, long factor) const { return v * static_cast<double>(factor); }
    NSRange shift(NSRange r, unsigned by) { return NSMakeRange(r.location + by, r.length); }

  protected:
    ~Probe() override { ++gFreed; }
};

class SubProbe : public Probe {
    X_OBJECT(SubProbe, Probe)
};

// A published name need not match the method's: "add:to:" reaches add(). It has one colon for each
// argument the method takes, so "ping" has none.
X_IMPLEMENT_CLASS(Probe, NSObject, X_METHOD("ping", &Probe::ping), X_METHOD("add:to:", &Probe::add),
                  X_METHOD("echo:", &Probe::echo), X_METHOD("scale:by:", &Probe::scale),
                  X_METHOD("shift:by:", &Probe::shift), X_OUTLET("window", &Probe::window))
X_IMPLEMENT_CLASS(SubProbe, Probe, )

TEST(Runtime, ReferenceCountAndDealloc) {
    gFreed = 0;
    Probe *p = Probe::alloc();
    EXPECT_EQ(p->retainCount(), 1u);
    p->retain();
    EXPECT_EQ(p->retainCount(), 2u);
    p->release();
    EXPECT_EQ(gFreed, 0);
    p->release();
    EXPECT_EQ(gFreed, 1);
}

TEST(Runtime, PoolsDrainInnermostAndNest) {
    gFreed = 0;
    {
        rt::AutoreleasePool outer;
        Probe::alloc()->autorelease();
        {
            rt::AutoreleasePool inner;
            Probe::alloc()->autorelease();
            Probe::alloc()->autorelease();
        }
        // The inner pool has released its two; the third Probe waits for the outer one, hence 3
        // after the next brace.
        EXPECT_EQ(gFreed, 2);
    }
    EXPECT_EQ(gFreed, 3);
}

TEST(Runtime, PoolDrainedWhileAnExceptionPasses) {
    gFreed = 0;
    try {
        rt::AutoreleasePool pool;
        Probe::alloc()->autorelease();
        NSException::raise(NSRangeException, "index %d beyond bounds", 7);
    } catch (const rt::Raised &e) {
        // Unwinding destroys the pool before the handler runs, so the Probe is already gone here.
        EXPECT_EQ(gFreed, 1);
        // The exception itself survives the drained pool.
        EXPECT_TRUE(e.exception()->name()->isEqualToString(NSRangeException));
        EXPECT_STREQ(e.exception()->reason()->UTF8String(), "index 7 beyond bounds");
    }
}

namespace {
class BadDescription : public NSObject {
    X_OBJECT(BadDescription, NSObject)
  public:
    NSString *description() const override { NSException::raise(NSInternalInconsistencyException, "inner"); }
};
X_IMPLEMENT_CLASS(BadDescription, NSObject, )
} // namespace

TEST(Runtime, ARaisingDescriptionInAReasonRaisesItselfAndLeaksNothing) {
    // What the format made on the way is released (LeakSanitizer checks).
    auto bad = BadDescription::make();
    try {
        // Formatting %@ asks the object for its description, which raises before the outer
        // exception is thrown. The handler therefore sees the inner name and not NSRangeException.
        NSException::raise(NSRangeException, "outer %@", bad.get());
        ADD_FAILURE() << "nothing raised";
    } catch (const rt::Raised &e) {
        EXPECT_TRUE(e.exception()->name()->isEqualToString(NSInternalInconsistencyException));
    }
}

TEST(Runtime, ReleasingAnOuterPoolDrainsTheInnerOnesFirst) {
    gFreed = 0;
    NSAutoreleasePool *outer = new NSAutoreleasePool();
    new NSAutoreleasePool(); // left undrained on purpose
    // Goes to the newest pool, which nobody releases; the count of 1 below shows that releasing
    // the outer one drained it.
    Probe::alloc()->autorelease();
    outer->release();
    EXPECT_EQ(gFreed, 1);
}

TEST(Runtime, SelectorsAreInterned) {
    // One name gives one SEL, so selectors can be compared as pointers.
    EXPECT_EQ(sel_registerName("add:to:"), X_SEL("add:to:"));
    EXPECT_NE(X_SEL("add:to:"), X_SEL("add:"));
    EXPECT_STREQ(sel_getName(X_SEL("ping")), "ping");
    EXPECT_EQ(sel_registerName(nullptr), nullptr);
}

TEST(Runtime, ClassesAtRunTime) {
    auto s = SubProbe::make();
    EXPECT_TRUE(s->isKindOfClass(Probe::class_()));
    EXPECT_TRUE(s->isKindOfClass(NSObject::class_()));
    // Membership asks for the exact class, while kind also accepts its superclasses.
    EXPECT_FALSE(s->isMemberOfClass(Probe::class_()));
    EXPECT_TRUE(s->isMemberOfClass(SubProbe::class_()));
    EXPECT_FALSE(s->isKindOfClass(NSString::class_()));
    EXPECT_EQ(class_getSuperclass(SubProbe::class_()), Probe::class_());
    EXPECT_EQ(class_getSuperclass(NSObject::class_()), nullptr);
    EXPECT_EQ(objc_getClass("SubProbe"), SubProbe::class_());
    EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
    // A class made by name gives an instance of itself.
    NSObject *made = objc_getClass("Probe")->alloc();
    EXPECT_TRUE(made->isMemberOfClass(Probe::class_()));
    made->release();
    EXPECT_EQ(XCast<Probe>(static_cast<NSObject *>(s.get())), s.get());
    EXPECT_EQ(XCast<NSString>(static_cast<NSObject *>(s.get())), nullptr);
}

TEST(Runtime, RespondsAndPerforms) {
    rt::AutoreleasePool pool;
    auto s = SubProbe::make();
    // Only Probe publishes ping; SubProbe answers to it through its superclass.
    EXPECT_TRUE(s->respondsToSelector(X_SEL("ping")));
    EXPECT_TRUE(s->respondsToSelector(X_SEL("echo:")));
    EXPECT_FALSE(s->respondsToSelector(X_SEL("nothing")));
    EXPECT_FALSE(s->respondsToSelector(nullptr));
    s->performSelector(X_SEL("ping"));
    EXPECT_EQ(s->calls, 1);
    NSString *arg = XSTR("hello");
    EXPECT_EQ(s->performSelector(X_SEL("echo:"), arg), arg);
    EXPECT_THROW(s->performSelector(X_SEL("nothing")), rt::Raised);
    // Non-object arguments cannot go through performSelector:.
    EXPECT_THROW(s->performSelector(X_SEL("add:to:"), arg, arg), rt::Raised);
}

TEST(Runtime, MethodSignatures) {
    rt::AutoreleasePool pool;
    auto p = Probe::make();
    NSMethodSignature *sig = p->methodSignatureForSelector(X_SEL("add:to:"));
    ASSERT_NE(sig, nullptr);
    // The target and the selector are arguments 0 and 1, so two ints make 4, and ping without any
    // has 2.
    EXPECT_EQ(sig->numberOfArguments(), 4u);
    EXPECT_STREQ(sig->methodReturnType(), "i");
    EXPECT_STREQ(sig->getArgumentTypeAtIndex(0), "@");
    EXPECT_STREQ(sig->getArgumentTypeAtIndex(1), ":");
    EXPECT_STREQ(sig->getArgumentTypeAtIndex(2), "i");
    EXPECT_EQ(p->methodSignatureForSelector(X_SEL("ping"))->numberOfArguments(), 2u);
    EXPECT_EQ(p->methodSignatureForSelector(X_SEL("none")), nullptr);
    // Return type first, then the arguments: object, selector, int, int. Without the ":" for the
    // selector, as in "i@", no signature is made.
    EXPECT_TRUE(sig->isEqual(NSMethodSignature::signatureWithObjCTypes("i@:ii")));
    EXPECT_EQ(NSMethodSignature::signatureWithObjCTypes("i@"), nullptr);
    EXPECT_EQ(NSMethodSignature::signatureWithObjCTypes("?"), nullptr);
}

TEST(Runtime, InvocationsCarryTypedArguments) {
    rt::AutoreleasePool pool;
    auto p = Probe::make();
    NSInvocation *inv = NSInvocation::invocationWithMethodSignature(p->methodSignatureForSelector(X_SEL("scale:by:")));
    inv->setTarget(p.get());
    inv->setSelector(X_SEL("scale:by:"));
    double v = 2.5;
    long f = 4;
    // Takes the address of the value, so the variable must have the very type the signature gives:
    // double for index 2, long for index 3. Counting starts at 2, after target and selector.
    inv->setArgument(&v, 2);
    inv->setArgument(&f, 3);
    inv->invoke();
    double r = 0;
    inv->getReturnValue(&r);
    EXPECT_DOUBLE_EQ(r, 10.0);

    double back = 0;
    inv->getArgument(&back, 2);
    EXPECT_DOUBLE_EQ(back, 2.5);
    id target = nullptr;
    inv->getArgument(&target, 0);
    EXPECT_EQ(target, p.get());
    EXPECT_THROW(inv->setArgument(&v, 4), rt::Raised);
    EXPECT_THROW(inv->setArgument(&v, -1), rt::Raised);

    NSInvocation *st = NSInvocation::invocationWithMethodSignature(p->methodSignatureForSelector(X_SEL("shift:by:")));
    st->setTarget(p.get());
    st->setSelector(X_SEL("shift:by:"));
    // A struct travels by value both ways: location 3 + 10 = 13 comes back, with the length still
    // 4.
    NSRange in = NSMakeRange(3, 4);
    unsigned by = 10;
    st->setArgument(&in, 2);
    st->setArgument(&by, 3);
    st->invoke();
    NSRange out{};
    st->getReturnValue(&out);
    EXPECT_EQ(out.location, 13u);
    EXPECT_EQ(out.length, 4u);
}

TEST(Runtime, InvocationRefusesAMismatchedMethod) {
    rt::AutoreleasePool pool;
    auto p = Probe::make();
    // ping's signature has no argument and no result, while echo: takes and returns an object, so
    // calling one through the other is refused.
    NSInvocation *inv = NSInvocation::invocationWithMethodSignature(p->methodSignatureForSelector(X_SEL("ping")));
    inv->setTarget(p.get());
    inv->setSelector(X_SEL("echo:"));
    EXPECT_THROW(inv->invoke(), rt::Raised);
    inv->setSelector(X_SEL("unknown"));
    EXPECT_THROW(inv->invoke(), rt::Raised);
    // The unknown selector is still set; with a null target it no longer matters.
    inv->setTarget(nullptr); // a message to nil does nothing
    EXPECT_NO_THROW(inv->invoke());
}

TEST(Runtime, RetainedArgumentsKeepObjectsAlive) {
    gFreed = 0;
    {
        rt::AutoreleasePool pool;
        auto p = Probe::make();
        NSInvocation *inv = NSInvocation::invocationWithMethodSignature(p->methodSignatureForSelector(X_SEL("echo:")));
        // Called before the target and the argument are set, so it has to cover those set later
        // too.
        inv->retainArguments();
        inv->setTarget(p.get());
        inv->setSelector(X_SEL("echo:"));
        Probe *arg = Probe::alloc();
        inv->setArgument(&arg, 2);
        // Gives up the test's own reference; the invocation's is the one left, or gFreed would be
        // 1 here.
        arg->release();
        EXPECT_EQ(gFreed, 0);
        inv->invoke();
        EXPECT_EQ(p->last, arg);
    }
    EXPECT_EQ(gFreed, 2);
}

TEST(Runtime, OutletsAreCheckedByKind) {
    rt::AutoreleasePool pool;
    auto p = Probe::make();
    auto other = Probe::make();
    EXPECT_TRUE(p->setOutlet("window", other.get()));
    EXPECT_EQ(p->window, other.get());
    EXPECT_FALSE(p->setOutlet("missing", other.get()));
    auto sub = SubProbe::make();
    EXPECT_TRUE(sub->setOutlet("window", nullptr)); // inherited outlet
}

TEST(Runtime, OwnedReleasesOnEveryPath) {
    gFreed = 0;
    {
        auto a = Probe::make();
        rt::Owned<Probe *> b = a; // copy adds a reference
        EXPECT_EQ(a->retainCount(), 2u);
        // Moves b's reference, so a and c hold the object at the closing brace and it is freed
        // once.
        rt::Owned<Probe *> c(std::move(b));
        EXPECT_EQ(b.get(), nullptr);
    }
    EXPECT_EQ(gFreed, 1);
    auto d = Probe::make();
    // Passes the reference to the caller, who must release it: gFreed stays 1 until
    // kept->release().
    Probe *kept = d.take();
    EXPECT_EQ(gFreed, 1);
    kept->release();
    EXPECT_EQ(gFreed, 2);
}

TEST(Runtime, ImmortalObjectsIgnoreRelease) {
    NSString *s = XSTR("constant");
    // An ordinary object with one reference would be gone after the first release; a constant
    // string can still be read after two.
    s->release();
    s->release();
    EXPECT_STREQ(s->UTF8String(), "constant");
}

TEST(Runtime, DescriptionNamesTheClass) {
    rt::AutoreleasePool pool;
    auto p = Probe::make();
    std::string d = p->description()->utf8();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the address that follows can differ from run to run.
    EXPECT_EQ(d.rfind("<Probe: 0x", 0), 0u) << d;
}

} // namespace
