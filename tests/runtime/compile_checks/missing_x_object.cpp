// EXPECT: declare X_OBJECT\(B, \.\.\.\) in the class body
#include <Runtime/XClass.h>

class A : public NSObject {
    X_OBJECT(A, NSObject)
};
class B : public A {
  public:
    void ping() {}
};

X_IMPLEMENT_CLASS(A, NSObject, )
X_IMPLEMENT_CLASS(B, A, X_METHOD("ping", &B::ping))
