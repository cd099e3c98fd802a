// Owned references: the RAII form of "the caller releases it".
//
//   rt::Owned<CFStringRef> s(CFStringCreateCopy(...));   // adopts the Create reference
//   auto d = rt::retained(dict);                         // adds one reference
//   auto o = Widget::make(a, b);                         // an object born owned
//   CFShow(s.get());                                     // borrowing is explicit
//
// There is no implicit conversion to the raw pointer, so that handing an Owned
// to a releasing call (CFRelease(s)) does not compile.
#pragma once

#include <Runtime/XExport.h>

#include <cstddef>
#include <type_traits>
#include <utility>

extern "C" {
// Retain and release of any object reference, CoreFoundation's included (null-safe).
X_EXPORT const void *XObjectRetain(const void *object);
X_EXPORT void XObjectRelease(const void *object);
X_EXPORT const void *XObjectAutorelease(const void *object);
}

namespace rt {

// Holds one reference to P (an object pointer or a CoreFoundation reference).
template <class P> class Owned {
  public:
    Owned() = default;
    Owned(std::nullptr_t) {}
    // Adopts a reference the caller already owns.
    explicit Owned(P p) : p_(p) {}
    // Adds a reference of its own.
    static Owned retain(P p) {
        XObjectRetain(p);
        return Owned(p);
    }
    Owned(const Owned &o) : p_(o.p_) { XObjectRetain(p_); }
    Owned(Owned &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // A reference to a derived object converts to one to its base.
    template <class Q>
    requires(std::is_convertible_v<Q, P> && !std::is_same_v<Q, P>) Owned(Owned<Q> &&o)
    noexcept : p_(o.take()) {}
    template <class Q>
    requires(std::is_convertible_v<Q, P> && !std::is_same_v<Q, P>) Owned(const Owned<Q> &o) : p_(o.get()) {
        XObjectRetain(p_);
    }
    // Copy-and-swap: self-assignment and moving into itself keep the reference.
    Owned &operator=(Owned o) noexcept {
        swap(o);
        return *this;
    }
    ~Owned() { XObjectRelease(p_); }

    P get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    auto operator->() const { return p_; }
    void swap(Owned &o) noexcept { std::swap(p_, o.p_); }
    // Gives up the reference without releasing it.
    [[nodiscard]] P take() { return std::exchange(p_, nullptr); }
    // Adopts p and releases the old reference; resetting to the same pointer
    // keeps it alive (the reference held is the one adopted).
    void reset(P p = nullptr) {
        P old = std::exchange(p_, p);
        if (old != p) XObjectRelease(old);
    }
    // Shares p: retains it, then lets go of the old reference.
    void assign(P p) {
        XObjectRetain(p);
        XObjectRelease(std::exchange(p_, p));
    }
    // The reference as an autoreleased one: the holder lets go of it.
    P autorelease() {
        XObjectAutorelease(p_);
        return take();
    }
    // For out-parameters that hand back an owned reference.
    P *out() {
        reset();
        return &p_;
    }

    friend bool operator==(const Owned &a, const Owned &b) { return a.p_ == b.p_; }
    friend bool operator==(const Owned &a, std::nullptr_t) { return a.p_ == nullptr; }

  private:
    P p_ = nullptr;
};

template <class P> void swap(Owned<P> &a, Owned<P> &b) noexcept { a.swap(b); }

// Adopts a reference the caller owns (Create, Copy, alloc-init, new).
template <class P> Owned<P> owned(P p) { return Owned<P>(p); }
// Adds a reference to a borrowed or autoreleased one.
template <class P> Owned<P> retained(P p) { return Owned<P>::retain(p); }

} // namespace rt
