// The well-formed counterpart of the snippets below: it must compile, so that
// their failures come from what they get wrong and not from the set-up.
#include <Runtime/XClass.h>

class A : public NSObject {
    X_OBJECT(A, NSObject)
  public:
    void ping() {}
};
class B : public A {
    X_OBJECT(B, A)
  public:
    void pong() {}
};

X_IMPLEMENT_CLASS(A, NSObject, X_METHOD("ping", &A::ping))
X_IMPLEMENT_CLASS(B, A, X_METHOD("pong", &B::pong))

void borrow(const void *) {}
void use() {
    rt::Owned<B *> b = B::make();
    borrow(b.get());
}
