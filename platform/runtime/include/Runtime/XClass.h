// Publishing a class's methods and outlets to the run time.
//
//   // in the header, inside the class body:
//   X_OBJECT(FMProcessHandler, NSObject)
//
//   // in the source:
//   X_IMPLEMENT_CLASS(FMProcessHandler, NSObject,
//       X_METHOD("fileManager:willProcessPath:", &FMProcessHandler::fileManagerWillProcessPath),
//       X_OUTLET("window", &FMProcessHandler::window),
//       X_TYPE_ID(42))                       // only for CoreFoundation types
//
// X_IMPLEMENT_CLASS checks at compile time that the class declares X_OBJECT
// itself and that Super is the superclass X_OBJECT named; X_METHOD and
// X_OUTLET accept only members of the class or of its superclasses.
// X_METHOD checks at compile time that the selector's arity matches the
// member's and that every argument and result type can travel through an
// invocation. Methods are found by selector along the superclass chain; a
// virtual member is dispatched virtually.
#pragma once

#include <Runtime/XExport.h>

#include <Runtime/NSObject.h>

#include <concepts>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace rt {

// Evaluated at compile time, so X_METHOD can hand the count on as a template argument:
// "fileManager:willProcessPath:" gives 2, "count" gives 0.
constexpr size_t countColons(const char *s) {
    size_t n = 0;
    for (; *s; ++s)
        if (*s == ':') ++n;
    return n;
}

// sizeof is ill-formed for a type that is only declared, which makes the concept false instead of
// stopping the build.
template <class T>
concept Complete = requires {
    sizeof(T);
};
template <class T> struct IsObjectPointer : std::false_type {};
// Completeness is tested first because is_base_of needs the full class. A pointer to a class that
// is only forward-declared falls back to false and is encoded "^v" instead of "@", so include the
// class's header where its methods are published.
template <class T>
requires(Complete<std::remove_cv_t<T>> &&std::is_base_of_v<NSObject, std::remove_cv_t<T>>) struct IsObjectPointer<T *>
    : std::true_type {
};

// Describes one type by code, size and alignment; void keeps size 0 and alignment 1. An enum is
// described as its underlying type, so NSComparisonResult becomes "q" with 8 bytes where long has
// 64 bits, and a 16-byte structure becomes "{?=16}".
template <class T> inline TypeInfo typeInfo() {
    using U = std::remove_cv_t<T>;
    TypeInfo t;
    if constexpr (std::is_void_v<U>) {
        t.encoding = "v";
        return t;
    } else {
        // Results are copied with memcpy, which would bypass the reference counting of an
        // rt::Owned. References fail this test too, so published members take and return plain
        // values and pointers.
        static_assert(std::is_trivially_copyable_v<U>, "invocation arguments must be trivially copyable values");
        t.size = sizeof(U);
        t.align = alignof(U);
        // The order matters: SEL, Class, object and character pointers must be tested before the
        // general pointer case, which would turn them all into "^v". BOOL is a signed char and
        // gives "c", while bool gives "B".
        if constexpr (std::is_same_v<U, SEL>)
            t.encoding = ":";
        else if constexpr (std::is_same_v<U, Class>)
            t.encoding = "#";
        else if constexpr (IsObjectPointer<U>::value)
            t.encoding = "@";
        else if constexpr (std::is_same_v<U, char *> || std::is_same_v<U, const char *>)
            t.encoding = "*";
        else if constexpr (std::is_pointer_v<U>)
            t.encoding = "^v";
        else if constexpr (std::is_same_v<U, bool>)
            t.encoding = "B";
        else if constexpr (std::is_same_v<U, signed char> || std::is_same_v<U, char>)
            t.encoding = "c";
        else if constexpr (std::is_same_v<U, unsigned char>)
            t.encoding = "C";
        else if constexpr (std::is_same_v<U, short>)
            t.encoding = "s";
        else if constexpr (std::is_same_v<U, unsigned short>)
            t.encoding = "S";
        else if constexpr (std::is_same_v<U, int>)
            t.encoding = "i";
        else if constexpr (std::is_same_v<U, unsigned int>)
            t.encoding = "I";
        else if constexpr (std::is_same_v<U, long> || std::is_same_v<U, long long>)
            t.encoding = "q";
        else if constexpr (std::is_same_v<U, unsigned long> || std::is_same_v<U, unsigned long long>)
            t.encoding = "Q";
        else if constexpr (std::is_same_v<U, float>)
            t.encoding = "f";
        else if constexpr (std::is_same_v<U, double>)
            t.encoding = "d";
        else if constexpr (std::is_enum_v<U>)
            return typeInfo<std::underlying_type_t<U>>();
        else
            t.encoding = "{?=" + std::to_string(sizeof(U)) + "}";
        return t;
    }
}

// Left undefined, so that anything without a specialization below fails to compile; a member
// declared noexcept has a different type and matches neither.
template <class M> struct MemberTraits;
template <class C, class R, class... A> struct MemberTraits<R (C::*)(A...)> {
    using Owner = C;
    using Result = R;
    static constexpr size_t arity = sizeof...(A);
    // A void member taking one object yields "v", "@", ":", "@": the vector holds three entries
    // more than the arity.
    static std::vector<TypeInfo> types() { return {typeInfo<R>(), typeInfo<C *>(), typeInfo<SEL>(), typeInfo<A>()...}; }
    template <auto M, size_t... I>
    static void call(NSObject *self, void *const *args, void *ret, std::index_sequence<I...>) {
        // The cast is unchecked, so self must be a C or derived from it. args starts at the
        // method's own first argument, without self and _cmd, and each args[I] must point to a
        // value of exactly the I-th parameter type.
        C *obj = static_cast<C *>(self);
        if constexpr (std::is_void_v<R>) {
            (obj->*M)(*static_cast<std::remove_cv_t<A> *>(args[I])...);
        } else {
            R r = (obj->*M)(*static_cast<std::remove_cv_t<A> *>(args[I])...);
            // A null ret drops the result; otherwise the buffer needs room for sizeof(R) bytes,
            // but memcpy spares it any alignment.
            if (ret) std::memcpy(ret, &r, sizeof r);
        }
    }
};
// Inherits the types and arity of the non-const form, so constness doesn't show in a signature;
// only the call is defined again.
template <class C, class R, class... A> struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {
    template <auto M, size_t... I>
    static void call(NSObject *self, void *const *args, void *ret, std::index_sequence<I...>) {
        const C *obj = static_cast<const C *>(self);
        if constexpr (std::is_void_v<R>) {
            (obj->*M)(*static_cast<std::remove_cv_t<A> *>(args[I])...);
        } else {
            R r = (obj->*M)(*static_cast<std::remove_cv_t<A> *>(args[I])...);
            if (ret) std::memcpy(ret, &r, sizeof r);
        }
    }
};

// One flat type for all three kinds lets X_IMPLEMENT_CLASS take them mixed in a single list. kind
// says which of the other fields is filled; the rest keep their defaults.
struct X_EXPORT ClassItem {
    enum Kind { Method, Outlet, TypeID } kind = Method;
    MethodEntry method;
    OutletEntry outlet;
    uintptr_t typeID = 0;
};

// Colons is a template parameter because a static_assert can't look into sel, a run-time argument.
// "compare:" with a member of two parameters stops the build here.
template <class Self, auto M, size_t Colons> ClassItem method(const char *sel) {
    using T = MemberTraits<decltype(M)>;
    static_assert(Colons == T::arity, "the selector's arity must match the method's");
    static_assert(std::is_base_of_v<typename T::Owner, Self>,
                  "a published method belongs to the class or one of its superclasses");
    ClassItem item;
    item.method.sel = sel_registerName(sel);
    item.method.types = T::types();
    // The lambda captures nothing, so it converts to the plain Thunk pointer; the member is fixed
    // as a template argument, which gives each published member its own function.
    item.method.thunk = [](NSObject *self, void *const *args, void *ret) {
        T::template call<M>(self, args, ret, std::make_index_sequence<T::arity>{});
    };
    return item;
}

// Matches only fields that are plain pointers; an rt::Owned field can't be published as an outlet.
template <class M> struct OutletTraits;
template <class C, class T> struct OutletTraits<T * C::*> {
    using Owner = C;
    using Value = T;
};

// An outlet is assigned as a plain pointer, without a reference, as interface
// files connect them.
template <class Self, auto F> ClassItem outlet(const char *name) {
    using T = OutletTraits<decltype(F)>;
    static_assert(std::is_base_of_v<NSObject, typename T::Value>, "outlets hold objects");
    static_assert(std::is_base_of_v<typename T::Owner, Self>,
                  "an outlet belongs to the class or one of its superclasses");
    ClassItem item;
    item.kind = ClassItem::Outlet;
    item.outlet.name = name;
    item.outlet.type = T::Value::class_();
    // Neither cast is checked, so the caller must first compare the value with type; a null value
    // passes through and clears the field.
    item.outlet.set = [](NSObject *self, NSObject *value) {
        static_cast<typename T::Owner *>(self)->*F = static_cast<typename T::Value *>(value);
    };
    return item;
}

// An id of 0 can't be told from none, as objc_class reads 0 as inherited from the superclass.
inline ClassItem typeID(uintptr_t id) {
    ClassItem item;
    item.kind = ClassItem::TypeID;
    item.typeID = id;
    return item;
}

// The array behind items lives only for the duration of the call, so whatever the class keeps must
// be copied out of it.
X_EXPORT void fillClass(objc_class &cls, const char *name, Class superclass, NSObject *(*alloc)(),
                        std::initializer_list<ClassItem> items);

// A class declared with X_OBJECT_NOALLOC still inherits its superclass's alloc(), which would make
// an object of the wrong class. Asking for exactly T * rejects that one, and the answer is then
// null.
template <class T> NSObject *allocFor() {
    if constexpr (requires {
                      { T::alloc() } -> std::same_as<T *>;
                  })
        return T::alloc();
    else
        return nullptr;
}

} // namespace rt

// Works only inside the arguments of X_IMPLEMENT_CLASS, whose class_() defines XSelf. The selector
// must be a literal, as it is also counted at compile time.
#define X_METHOD(selector, member) (::rt::method<XSelf, member, ::rt::countColons(selector)>(selector))
#define X_OUTLET(name, field) (::rt::outlet<XSelf, field>(name))
#define X_TYPE_ID(id) (::rt::typeID(id))

// A class without its own X_OBJECT inherits x_self and fails the first assertion. Super::class_()
// is an argument of fillClass, so a superclass is filled before its subclasses whatever the order
// of the sources, and the local static makes that happen once, even with several threads. The
// static at the end runs class_() during start-up, without waiting for a first use. Since the
// macro defines class_(), it belongs in one source file, not in a header.
#define X_IMPLEMENT_CLASS(Self, Super, ...)                                                                            \
    static_assert(std::is_same_v<Self::x_self, Self>, "declare X_OBJECT(" #Self ", ...) in the class body");           \
    static_assert(std::is_same_v<Self::super, Super>, "X_IMPLEMENT_CLASS must name the superclass X_OBJECT declared"); \
    Class Self::class_() {                                                                                             \
        using XSelf [[maybe_unused]] = Self;                                                                           \
        static objc_class cls;                                                                                         \
        static const bool filled =                                                                                     \
            (::rt::fillClass(cls, #Self, Super::class_(), &::rt::allocFor<Self>, {__VA_ARGS__}), true);                \
        (void)filled;                                                                                                  \
        return &cls;                                                                                                   \
    }                                                                                                                  \
    [[maybe_unused]] static const Class x_class_registration_##Self = Self::class_();
