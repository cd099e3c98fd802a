// A test object that counts its live instances and can be made to raise on copy.
#pragma once

#include <Runtime/Runtime.h>

class Tracked : public NSObject {
    X_OBJECT(Tracked, NSObject)
  public:
    Tracked() { ++live; }
    explicit Tracked(int v) : value(v) { ++live; }
    static inline int live = 0;
    int value = 0;
    BOOL isEqual(const NSObject *other) const override {
        const Tracked *t = XCast<Tracked>(other);
        return t && t->value == value;
    }
    NSUInteger hash() const override { return static_cast<NSUInteger>(value); }

  protected:
    ~Tracked() override { --live; }
};
