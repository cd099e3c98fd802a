// Owned references: the RAII form of "the caller releases it".
#pragma once

#include <Runtime/NSObject.h>

#include <utility>

extern "C" {
// Retain and release of any object reference, CoreFoundation's included.
const void *XObjectRetain(const void *object);
void XObjectRelease(const void *object);
const void *XObjectAutorelease(const void *object);
}

namespace rt {

// Holds one reference to P (an object pointer or a CoreFoundation reference).
//   rt::Owned<CFStringRef> s(CFStringCreateCopy(...));    // adopts
//   auto d = rt::Owned<NSDictionary *>::retain(dict);    // adds one
template <class P> class Owned {
  public:
    Owned() = default;
    explicit Owned(P p) : p_(p) {}
    static Owned retain(P p) {
        XObjectRetain(p);
        return Owned(p);
    }
    Owned(const Owned &o) : p_(o.p_) { XObjectRetain(p_); }
    Owned(Owned &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Owned &operator=(Owned o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Owned() { XObjectRelease(p_); }

    P get() const { return p_; }
    operator P() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    auto operator->() const { return p_; }
    // Gives up the reference without releasing it.
    [[nodiscard]] P take() { return std::exchange(p_, nullptr); }
    void reset(P p = nullptr) {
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

  private:
    P p_ = nullptr;
};

template <class P> Owned<P> owned(P p) { return Owned<P>(p); }
template <class P> Owned<P> retained(P p) { return Owned<P>::retain(p); }

} // namespace rt
