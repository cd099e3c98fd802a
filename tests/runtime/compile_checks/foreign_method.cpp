// EXPECT: a published method belongs to the class or one of its superclasses
#include <Runtime/XClass.h>

class Other : public NSObject {
    X_OBJECT(Other, NSObject)
  public:
    void ping() {}
};
class A : public NSObject {
    X_OBJECT(A, NSObject)
};

X_IMPLEMENT_CLASS(Other, NSObject, )
X_IMPLEMENT_CLASS(A, NSObject, X_METHOD("ping", &Other::ping))
