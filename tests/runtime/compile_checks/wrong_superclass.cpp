// EXPECT: X_IMPLEMENT_CLASS must name the superclass X_OBJECT declared
#include <Runtime/XClass.h>

class A : public NSObject {
    X_OBJECT(A, NSObject)
};
class B : public A {
    X_OBJECT(B, A)
};

X_IMPLEMENT_CLASS(A, NSObject, )
X_IMPLEMENT_CLASS(B, NSObject, )
