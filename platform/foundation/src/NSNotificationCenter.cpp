// Notifications and the in-process notification center.
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

X_IMPLEMENT_CLASS(NSNotification, NSObject, )
X_IMPLEMENT_CLASS(NSNotificationCenter, NSObject,
                  X_METHOD("postNotification:", &NSNotificationCenter::postNotification))

NSNotification::NSNotification(NSString *name, id object, NSDictionary *userInfo)
    : name_(rt::copyAs<NSString>(name)), object_(rt::retained(object)), userInfo_(rt::retained(userInfo)) {}

// The caller gets an autoreleased object and must retain it to keep it beyond the current pool.
NSNotification *NSNotification::notificationWithName(NSString *name, id object, NSDictionary *userInfo) {
    return NSNotification::make(name, object, userInfo).autorelease();
}

NSString *NSNotification::description() const {
    return NSString::stringWithFormat("<NSNotification %p {name = %@; object = %@; userInfo = %@}>",
                                      static_cast<const void *>(this), name_.get(), object_.get(), userInfo_.get());
}

namespace {

// One observer entry. The observer is a plain pointer and is not retained, so it must be removed
// before it is destroyed. The table and running deliveries share the entry through shared_ptr.
struct Registration {
    id observer;
    SEL selector;
    rt::Owned<NSString *> name; // copied, or nil
    rt::Owned<id> copied;       // the object's copy when compared by value
    id object;                  // that copy, or the plain pointer compared by identity
    bool byValue;
    // Set under the table's mutex but read by deliver without it, hence atomic.
    std::atomic<bool> removed{false};

    Registration(id o, SEL s, NSString *n, id obj, bool value)
        : observer(o), selector(s), name(rt::copyAs<NSString>(n)), copied(value && obj ? obj->copy() : nullptr),
          object(value ? copied.get() : obj), byValue(value) {}
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;

    // A nil name or object in the registration matches anything. With byValue the objects are
    // compared with isEqual, so a notification without an object does not match; otherwise the
    // pointers must be the same, and the registered object is never dereferenced.
    bool matches(const NSNotification *n) const {
        if (name && !name->isEqualToString(n->name())) return false;
        if (!object) return true;
        return byValue ? (n->object() && object->isEqual(n->object())) : object == n->object();
    }
    // Here the wildcards are in the arguments: a nil name or object puts no limit on what is
    // removed. An entry registered with a nil name is not removed by a call that gives a name,
    // although it would receive notifications of that name.
    bool isFor(id o, NSString *n, id obj) const {
        if (observer != o) return false;
        if (n && !(name && name->isEqualToString(n))) return false;
        if (obj && !(byValue ? (object && object->isEqual(obj)) : object == obj)) return false;
        return true;
    }
};

} // namespace

struct NSNotificationCenter::Table {
    std::mutex mutex;
    std::vector<std::shared_ptr<Registration>> registrations;
};

NSNotificationCenter::NSNotificationCenter() : table_(std::make_unique<Table>()) {}

NSNotificationCenter::~NSNotificationCenter() = default;

// Created on first use, with initialization made thread-safe by the static local, and made
// immortal so that unbalanced releases do not end it.
NSNotificationCenter *NSNotificationCenter::defaultCenter() {
    static NSNotificationCenter *center = [] {
        auto *c = new NSNotificationCenter();
        c->makeImmortal();
        return c;
    }();
    return center;
}

// The entry is built before the lock is taken, because copying the name and object runs their own
// code. Duplicates are not filtered: registering twice means being called twice per matching
// notification.
void NSNotificationCenter::addRegistration(id observer, SEL selector, NSString *name, id object, bool byValue) {
    if (!observer || !selector) return;
    auto r = std::make_shared<Registration>(observer, selector, name, object, byValue);
    std::lock_guard<std::mutex> lock(table_->mutex);
    table_->registrations.push_back(std::move(r));
}

void NSNotificationCenter::addObserver(id observer, SEL selector, NSString *name, id object) {
    addRegistration(observer, selector, name, object, false);
}

void NSNotificationCenter::removeObserver(id observer) { removeObserver(observer, nullptr, nullptr); }

// Marks entries as removed as well as erasing them, so that a delivery already working through its
// snapshot skips them too.
void NSNotificationCenter::removeObserver(id observer, NSString *name, id object) {
    if (!observer) return;
    std::vector<std::shared_ptr<Registration>> gone; // freed outside the lock
    {
        std::lock_guard<std::mutex> lock(table_->mutex);
        auto &all = table_->registrations;
        for (auto it = all.begin(); it != all.end();) {
            if ((*it)->isFor(observer, name, object)) {
                (*it)->removed = true;
                gone.push_back(std::move(*it));
                it = all.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Calls observers synchronously on the posting thread, in order of registration. It works from a
// snapshot with the mutex released, so an observer may add, remove or post without deadlock.
// Observers added during a delivery miss that notification.
void NSNotificationCenter::deliver(NSNotification *notification) {
    if (!notification || !notification->name()) return;
    std::vector<std::shared_ptr<Registration>> snapshot;
    {
        std::lock_guard<std::mutex> lock(table_->mutex);
        snapshot = table_->registrations;
    }
    // Keeps the notification alive even if an observer drops the caller's last reference.
    rt::Owned<NSNotification *> held = rt::retained(notification);
    for (const auto &r : snapshot)
        if (!r->removed && r->matches(notification)) r->observer->performSelector(r->selector, notification);
}

void NSNotificationCenter::postNotification(NSNotification *notification) { deliver(notification); }

void NSNotificationCenter::postNotificationName(NSString *name, id object) {
    postNotificationName(name, object, nullptr);
}

void NSNotificationCenter::postNotificationName(NSString *name, id object, NSDictionary *userInfo) {
    if (!name) return;
    // Owned here for the length of the call; an observer that wants to keep the notification must
    // retain it.
    auto n = NSNotification::make(name, object, userInfo);
    postNotification(n.get());
}
