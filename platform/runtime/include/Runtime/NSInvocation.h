// Method signatures and invocations: a target, a selector and typed argument
// slots that can be fired later.
#pragma once

#include <Runtime/XExport.h>

#include <Runtime/XClass.h>

#include <vector>

class X_EXPORT NSMethodSignature : public NSObject {
    X_OBJECT_NOALLOC(NSMethodSignature, NSObject)
  public:
    explicit NSMethodSignature(std::vector<rt::TypeInfo> types) : types_(std::move(types)) {}
    // Autoreleased. The encoding lists the result first, then every argument
    // including self and _cmd, e.g. "v@:@".
    static NSMethodSignature *signatureWithObjCTypes(const char *types);
    NSUInteger numberOfArguments() const { return types_.size() - 1; }
    const char *getArgumentTypeAtIndex(NSUInteger index) const;
    NSUInteger argumentSize(NSUInteger index) const;
    const char *methodReturnType() const { return types_[0].encoding.c_str(); }
    NSUInteger methodReturnLength() const { return types_[0].size; }
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    const std::vector<rt::TypeInfo> &types() const { return types_; }

  private:
    std::vector<rt::TypeInfo> types_;
};

class X_EXPORT NSInvocation : public NSObject {
    X_OBJECT_NOALLOC(NSInvocation, NSObject)
  public:
    // Autoreleased; nil for a nil signature.
    static NSInvocation *invocationWithMethodSignature(NSMethodSignature *signature);
    explicit NSInvocation(NSMethodSignature *signature);

    NSMethodSignature *methodSignature() const { return signature_.get(); }
    id target() const { return target_; }
    void setTarget(id target);
    SEL selector() const { return selector_; }
    void setSelector(SEL selector) { selector_ = selector; }
    // Slot 0 is the target, 1 the selector, the method's arguments follow.
    // An index outside the signature raises NSInvalidArgumentException.
    void setArgument(const void *buffer, NSInteger index);
    void getArgument(void *buffer, NSInteger index) const;
    void retainArguments();
    BOOL argumentsRetained() const { return retained_; }
    // Calls the target's method; raises NSInvalidArgumentException when the
    // target has no method for the selector or its signature differs.
    void invoke();
    void invokeWithTarget(id target);
    void getReturnValue(void *buffer) const;
    void setReturnValue(const void *buffer);

  protected:
    ~NSInvocation() override = default;

  private:
    void checkIndex(NSInteger index) const;
    rt::Owned<NSMethodSignature *> signature_;
    id target_ = nullptr;
    SEL selector_ = nullptr;
    std::vector<std::vector<unsigned char>> slots_; // one per argument after _cmd
    // The references retainArguments takes: the target's and one per object slot.
    rt::Owned<id> heldTarget_;
    std::vector<rt::Owned<id>> heldArguments_;
    std::vector<unsigned char> result_;
    bool retained_ = false;
};
