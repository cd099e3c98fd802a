#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/XClass.h>

#include <algorithm>

X_IMPLEMENT_CLASS(NSAutoreleasePool, NSObject, )

struct PoolStack {
    std::vector<NSAutoreleasePool *> pools;
    NSAutoreleasePool *root = nullptr; // for threads that never made a pool
    void drainAll() {
        // Innermost first.
        while (!pools.empty())
            pools.back()->release();
    }
};

namespace {
// The stack is reached through a plain pointer so that pools still work in
// destructors that run after the thread's own storage was torn down (static
// objects destroyed at process exit).
thread_local PoolStack *tStack = nullptr;
thread_local bool tStackRetired = false;

struct StackOwner {
    ~StackOwner() {
        // The thread ends: drain what is left.
        if (tStack) {
            tStack->drainAll();
            delete tStack;
            tStack = nullptr;
        }
        tStackRetired = true;
    }
};
thread_local StackOwner tOwner;

PoolStack &stack() {
    if (!tStack) {
        tStack = new PoolStack;
        if (!tStackRetired) (void)&tOwner; // registers the owner's destructor for this thread
    }
    return *tStack;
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
        for (NSObject *o : batch)
            o->release();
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
