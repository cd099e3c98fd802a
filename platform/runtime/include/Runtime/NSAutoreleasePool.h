// Autorelease pools: a per-thread stack; draining a pool releases what was
// autoreleased while it was the innermost one.
#pragma once

#include <Runtime/XExport.h>

#include <Runtime/NSObject.h>

#include <vector>

class X_EXPORT NSAutoreleasePool : public NSObject {
    X_OBJECT(NSAutoreleasePool, NSObject)
  public:
    NSAutoreleasePool();
    // Adds the object to the innermost pool of the calling thread (a thread
    // without one gets a pool that drains when the thread ends).
    static void addObject(NSObject *object);
    void drain();            // releases its objects; the pool stays
    void dealloc() override; // drains, then leaves the stack
    NSUInteger count() const { return objects_.size(); }

  protected:
    ~NSAutoreleasePool() override;

  private:
    friend struct PoolStack;
    std::vector<NSObject *> objects_;
    bool pushed_ = false;
};

namespace rt {
// Scope of one pool: drained on every way out, an exception included.
class X_EXPORT AutoreleasePool {
  public:
    AutoreleasePool() : pool_(NSAutoreleasePool::make()) {}
    AutoreleasePool(const AutoreleasePool &) = delete;
    AutoreleasePool &operator=(const AutoreleasePool &) = delete;
    void drain() { pool_->drain(); }

  private:
    Owned<NSAutoreleasePool *> pool_; // released (and so drained) on the way out
};
} // namespace rt
