#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/XClass.h>

#include <algorithm>

X_IMPLEMENT_CLASS(NSAutoreleasePool, NSObject, )

struct PoolStack {
    std::vector<NSAutoreleasePool *> pools;
    NSAutoreleasePool *root = nullptr; // for threads that never made a pool
    ~PoolStack() {
        // The thread ends: drain what is left, innermost first.
        while (!pools.empty()) pools.back()->release();
    }
};

namespace {
PoolStack &stack() {
    static thread_local PoolStack s;
    return s;
}
} // namespace

NSAutoreleasePool::NSAutoreleasePool() {
    stack().pools.push_back(this);
    pushed_ = true;
}

NSAutoreleasePool::~NSAutoreleasePool() = default;

void NSAutoreleasePool::addObject(NSObject *object) {
    if (!object) return;
    PoolStack &s = stack();
    if (s.pools.empty()) s.root = new NSAutoreleasePool(); // drained at thread end
    s.pools.back()->objects_.push_back(object);
}

void NSAutoreleasePool::drain() {
    // Releasing may autorelease more into this pool; go until it is empty.
    while (!objects_.empty()) {
        std::vector<NSObject *> batch;
        batch.swap(objects_);
        for (NSObject *o : batch) o->release();
    }
}

void NSAutoreleasePool::dealloc() {
    PoolStack &s = stack();
    // Pools nested inside this one go first (a pool released out of order).
    if (pushed_) {
        auto it = std::find(s.pools.begin(), s.pools.end(), this);
        while (it != s.pools.end() && s.pools.back() != this) {
            s.pools.back()->release();
            it = std::find(s.pools.begin(), s.pools.end(), this);
        }
    }
    drain();
    if (pushed_) {
        auto it = std::find(s.pools.begin(), s.pools.end(), this);
        if (it != s.pools.end()) s.pools.erase(it);
        pushed_ = false;
    }
    if (s.root == this) s.root = nullptr;
    NSObject::dealloc();
}
