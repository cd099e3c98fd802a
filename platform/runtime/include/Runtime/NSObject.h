// The object runtime: the reference-counted root class, run-time classes and
// selectors. Every object of the system (CoreFoundation references included)
// is an NSObject.
#pragma once

#include <Runtime/XExport.h>

#include <Runtime/Owned.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

typedef signed char BOOL;
#ifndef YES
#define YES ((BOOL)1)
#define NO ((BOOL)0)
#endif
typedef long NSInteger;
typedef unsigned long NSUInteger;
inline constexpr NSInteger NSNotFound = 0x7fffffffffffffffL;

typedef enum : NSInteger { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 } NSComparisonResult;

class NSObject;
class NSString;
class NSMethodSignature;
class NSInvocation;
typedef NSObject *id;
#ifndef nil
#define nil nullptr
#endif

struct objc_selector;
typedef const objc_selector *SEL;
struct objc_class;
typedef objc_class *Class;

// Selectors are interned: one SEL per name for the life of the process.
X_EXPORT SEL sel_registerName(const char *name);
X_EXPORT const char *sel_getName(SEL sel);
#define X_SEL(literal) (sel_registerName(literal))

namespace rt {

// A method that can be called by selector: the C++ member behind it is reached
// through a uniform thunk that reads the arguments from slots and writes the
// return value into a buffer.
using Thunk = void (*)(NSObject *self, void *const *args, void *ret);

struct X_EXPORT TypeInfo {
    std::string encoding; // Objective-C style type code, e.g. "@", "i", "{?=16}"
    size_t size = 0;
    size_t align = 1;
};

struct X_EXPORT MethodEntry {
    SEL sel = nullptr;
    std::vector<TypeInfo> types; // [0] return, [1] self, [2] _cmd, [3...] arguments
    Thunk thunk = nullptr;
};

struct X_EXPORT OutletEntry {
    std::string name;
    Class type = nullptr; // required class of the connected object
    void (*set)(NSObject *self, NSObject *value) = nullptr;
};

} // namespace rt

// A run-time class: name, superclass, the methods published for selectors,
// the outlets interface files may set, and a maker for instances.
struct X_EXPORT objc_class {
    const char *name = nullptr;
    Class superclass = nullptr;
    NSObject *(*alloc)() = nullptr; // null for classes that are not made by name
    uintptr_t cfTypeID = 0;         // 0: inherited from the superclass
    std::vector<rt::MethodEntry> methods;
    std::vector<rt::OutletEntry> outlets;
    const rt::MethodEntry *findMethod(SEL sel) const;
    const rt::OutletEntry *findOutlet(const std::string &name) const;
    uintptr_t typeID() const;
    bool isSubclassOf(Class other) const;
};

X_EXPORT Class objc_getClass(const char *name);
X_EXPORT void objc_registerClass(Class cls);
X_EXPORT const char *class_getName(Class cls);
X_EXPORT Class class_getSuperclass(Class cls);

// X_OBJECT(Self, Super) inside a class body declares its run-time class,
// which one source publishes with X_IMPLEMENT_CLASS(Self, Super, ...); the two
// must name the same superclass. It also gives the class
//   Self::alloc()      a new instance with one reference, for alloc-init chains;
//   Self::make(...)    a new instance born owned: rt::Owned<Self *>, constructed
//                      with the arguments given.
// X_OBJECT_NOALLOC is for classes whose instances are not made by name: it
// gives make(...) but no alloc().
#define X_OBJECT_NOALLOC(Self, Super)                                                                                  \
  public:                                                                                                              \
    using super = Super;                                                                                               \
    using x_self = Self;                                                                                               \
    static Class class_();                                                                                             \
    Class getClass() const override { return Self::class_(); }                                                         \
    template <class... XArgs> static ::rt::Owned<Self *> make(XArgs &&...args) {                                       \
        return ::rt::Owned<Self *>(new Self(std::forward<XArgs>(args)...));                                            \
    }

#define X_OBJECT(Self, Super)                                                                                          \
    X_OBJECT_NOALLOC(Self, Super)                                                                                      \
    static Self *alloc() { return new Self(); }

class X_EXPORT NSObject {
  public:
    static Class class_();
    using x_self = NSObject;
    static NSObject *alloc() { return new NSObject(); }
    static rt::Owned<NSObject *> make() { return rt::Owned<NSObject *>(new NSObject()); }
    virtual Class getClass() const { return NSObject::class_(); }

    NSObject() = default;
    NSObject(const NSObject &) = delete;
    NSObject &operator=(const NSObject &) = delete;

    // -init: answers the receiver; subclasses' init methods answer nil on failure
    // after releasing the receiver.
    NSObject *init() { return this; }

    NSObject *retain() {
        refs_.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    void release();
    NSObject *autorelease();
    NSUInteger retainCount() const { return refs_.load(std::memory_order_relaxed); }
    // Constants (string literals, shared singletons) are never freed.
    void makeImmortal() { refs_.store(kImmortal, std::memory_order_relaxed); }
    static constexpr uint32_t kImmortal = 0x40000000u;
    // Runs when the last reference goes; the default frees the object.
    virtual void dealloc();

    virtual BOOL isEqual(const NSObject *other) const { return other == this; }
    virtual NSUInteger hash() const { return reinterpret_cast<uintptr_t>(this) >> 4; }
    // Autoreleased; "<ClassName: 0x...>" unless a class says more.
    virtual NSString *description() const;

    // NSCopying and NSMutableCopying; the results are owned by the caller.
    virtual id copy() const;
    virtual id mutableCopy() const;

    BOOL isKindOfClass(Class cls) const;
    BOOL isMemberOfClass(Class cls) const { return getClass() == cls; }
    BOOL respondsToSelector(SEL sel) const;
    static BOOL instancesRespondToSelector(Class cls, SEL sel);
    // Autoreleased, or nil when the receiver has no method for the selector.
    NSMethodSignature *methodSignatureForSelector(SEL sel) const;
    // Call a published method with object arguments; raises
    // NSInvalidArgumentException for an unknown selector. A method with a
    // scalar result (an integer, a Boolean, a comparison, a pointer) hands it
    // back in the result word, widened as its type says:
    //   (NSComparisonResult)(intptr_t)a->performSelector(X_SEL("compare:"), b)
    // Floating-point and structure results give nil.
    id performSelector(SEL sel);
    id performSelector(SEL sel, id object);
    id performSelector(SEL sel, id object1, id object2);

    // Sets an outlet published by the class; false when there is none or the
    // value is of the wrong kind.
    bool setOutlet(const std::string &name, NSObject *value);

  protected:
    virtual ~NSObject() = default;

  private:
    std::atomic<uint32_t> refs_{1};
};

// Typed retain/release/autorelease for any object pointer (null-safe).
template <class T> inline T *XRetain(T *o) {
    if (o) const_cast<std::remove_const_t<T> *>(o)->retain();
    return o;
}
template <class T> inline void XRelease(T *o) {
    if (o) const_cast<std::remove_const_t<T> *>(o)->release();
}
template <class T> inline T *XAutorelease(T *o) {
    if (o) const_cast<std::remove_const_t<T> *>(o)->autorelease();
    return o;
}
// The setter rule: retain the new value, release the old one.
template <class T> inline void XAssign(T *&slot, T *value) {
    XRetain(value);
    XRelease(slot);
    slot = value;
}
// Checked downcast: null when the object is not of the kind.
template <class T> inline T *XCast(NSObject *o) {
    return (o && o->isKindOfClass(T::class_())) ? static_cast<T *>(o) : nullptr;
}
template <class T> inline const T *XCast(const NSObject *o) {
    return (o && o->isKindOfClass(T::class_())) ? static_cast<const T *>(o) : nullptr;
}

namespace rt {

// The end of an init method that fails: releases the receiver, answers nil.
//   if (!ok) return rt::initFailed(this);
template <class T> inline T *initFailed(T *receiver) {
    XRelease(receiver);
    return nullptr;
}

// Adopts an owned reference as the kind asked for; when the object is not of
// that kind the reference is released and the answer is null.
template <class T> inline Owned<T *> adoptAs(NSObject *o) {
    Owned<NSObject *> held(o);
    if (!held || !held->isKindOfClass(T::class_())) return {};
    return Owned<T *>(static_cast<T *>(held.take()));
}

// Typed copies: -copy and -mutableCopy as owned references of the kind asked
// for; null when the copy is not of that kind.
template <class T> inline Owned<T *> copyAs(const NSObject *o) { return adoptAs<T>(o ? o->copy() : nullptr); }
template <class T> inline Owned<T *> mutableCopyAs(const NSObject *o) {
    return adoptAs<T>(o ? o->mutableCopy() : nullptr);
}

} // namespace rt
