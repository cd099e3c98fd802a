/*
 * Keeps the process-wide tables of selectors and classes, and the root class's behaviour that
 * rests on them. A class is filled with its methods and outlets and then registered by name;
 * lookups start at the class and climb through its superclasses. performSelector and setOutlet use
 * those lookups and then call the thunk or setter stored in the entry found. Each table has its
 * own lock, while the lists inside a class are read without one, since they are filled before the
 * class is registered.
 */
#include <Runtime/Runtime.h>

#include <Foundation/NSString.h>

#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// ---- selectors ----

struct objc_selector {
    std::string name;
};

namespace {
struct SelectorTable {
    std::mutex lock;
    // The keys are views into the name of the objc_selector they map to, so a selector must not be
    // freed or renamed while it is in the table.
    std::unordered_map<std::string_view, objc_selector *> byName;
};
SelectorTable &selectors() {
    static SelectorTable *t = new SelectorTable; // lives for the process
    return *t;
}

struct ClassTable {
    std::mutex lock;
    std::unordered_map<std::string, Class> byName;
};
ClassTable &classes() {
    // Made on first use and never deleted, so static initialisers can register classes in whatever
    // order they run, and static destructors can still look them up.
    static ClassTable *t = new ClassTable;
    return *t;
}
} // namespace

// The same name gives the same pointer each time, which is what lets findMethod compare selectors
// by address.
SEL sel_registerName(const char *name) {
    if (!name) return nullptr;
    auto &t = selectors();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.byName.find(name);
    if (it != t.byName.end()) return it->second;
    auto *sel = new objc_selector{name};
    // The key must view the selector's own copy of the name; the caller's string may be gone after
    // this call.
    t.byName.emplace(std::string_view(sel->name), sel);
    return sel;
}

const char *sel_getName(SEL sel) { return sel ? sel->name.c_str() : "<null selector>"; }

// ---- classes ----

const rt::MethodEntry *objc_class::findMethod(SEL sel) const {
    // The nearest class is searched first, so a subclass's entry hides one of the same selector
    // further up.
    for (const objc_class *c = this; c; c = c->superclass)
        for (const auto &m : c->methods)
            if (m.sel == sel) return &m;
    return nullptr;
}

const rt::OutletEntry *objc_class::findOutlet(const std::string &name) const {
    for (const objc_class *c = this; c; c = c->superclass)
        for (const auto &o : c->outlets)
            if (o.name == name) return &o;
    return nullptr;
}

uintptr_t objc_class::typeID() const {
    // An ID of 0 means that the class sets none and takes the one of its nearest superclass that
    // does.
    for (const objc_class *c = this; c; c = c->superclass)
        if (c->cfTypeID) return c->cfTypeID;
    return 0;
}

bool objc_class::isSubclassOf(Class other) const {
    // The walk begins at the class itself, so a class counts as its own subclass.
    for (const objc_class *c = this; c; c = c->superclass)
        if (c == other) return true;
    return false;
}

void objc_registerClass(Class cls) {
    if (!cls || !cls->name) return;
    auto &t = classes();
    std::lock_guard<std::mutex> g(t.lock);
    // A second class of the same name replaces the first in the table.
    t.byName[cls->name] = cls;
}

Class objc_getClass(const char *name) {
    if (!name) return nullptr;
    auto &t = classes();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : it->second;
}

const char *class_getName(Class cls) { return cls ? cls->name : "nil"; }
Class class_getSuperclass(Class cls) { return cls ? cls->superclass : nullptr; }

namespace rt {
void fillClass(objc_class &cls, const char *name, Class superclass, NSObject *(*alloc)(),
               std::initializer_list<ClassItem> items) {
    cls.name = name;
    cls.superclass = superclass;
    cls.alloc = alloc;
    for (const auto &item : items) {
        switch (item.kind) {
        case ClassItem::Outlet:
            cls.outlets.push_back(item.outlet);
            break;
        case ClassItem::Method:
            cls.methods.push_back(item.method);
            break;
        case ClassItem::TypeID:
            cls.cfTypeID = item.typeID;
            break;
        }
    }
    // Registered last, so that a class found by name already has its methods and outlets.
    objc_registerClass(&cls);
}
} // namespace rt

// ---- the root class ----

Class NSObject::class_() {
    static objc_class cls;
    // Filling inside a static's initialiser makes it run once, even when several threads call
    // class_() for the first time together.
    static const bool filled = (rt::fillClass(cls, "NSObject", nullptr, &rt::allocFor<NSObject>, {}), true);
    (void)filled;
    return &cls;
}
// Calls class_() during static initialisation, so that objc_getClass finds the class before other
// code has used it.
[[maybe_unused]] static const Class x_class_registration_NSObject = NSObject::class_();

void NSObject::release() {
    uint32_t n = refs_.load(std::memory_order_relaxed);
    // Counts from kImmortal up mark objects that are never freed; their count is left alone.
    if (n >= kImmortal) return;
    // fetch_sub returns the count before the subtraction: 2 means one reference remains, 1 means
    // this was the last. The acquire and release ordering makes other threads' writes to the
    // object visible before it is torn down.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) dealloc();
}

NSObject *NSObject::autorelease() {
    // The pool takes over the caller's reference without adding one, and its later release uses it
    // up.
    NSAutoreleasePool::addObject(this);
    return this;
}

// Destroys the object, so an override does its own work first and calls this last, as
// NSAutoreleasePool::dealloc does.
void NSObject::dealloc() { delete this; }

NSString *NSObject::description() const {
    return NSString::stringWithFormat("<%s: %p>", getClass()->name, static_cast<const void *>(this));
}

id NSObject::copy() const {
    NSException::raise(NSInvalidArgumentException, "-[%s copy]: the class does not copy", getClass()->name);
}

id NSObject::mutableCopy() const {
    NSException::raise(NSInvalidArgumentException, "-[%s mutableCopy]: the class does not copy", getClass()->name);
}

BOOL NSObject::isKindOfClass(Class cls) const { return cls && getClass()->isSubclassOf(cls); }

BOOL NSObject::respondsToSelector(SEL sel) const { return sel && getClass()->findMethod(sel) != nullptr; }

BOOL NSObject::instancesRespondToSelector(Class cls, SEL sel) { return cls && sel && cls->findMethod(sel); }

NSMethodSignature *NSObject::methodSignatureForSelector(SEL sel) const {
    const rt::MethodEntry *m = sel ? getClass()->findMethod(sel) : nullptr;
    if (!m) return nullptr;
    return XAutorelease(new NSMethodSignature(m->types));
}

namespace {
template <class T> intptr_t widen(const unsigned char *bytes) {
    T value;
    // Copied because the bytes need not be aligned for T. T's signedness decides the widening: the
    // byte 0xFF gives -1 as signed char and 255 as unsigned char.
    std::memcpy(&value, bytes, sizeof value);
    return static_cast<intptr_t>(value);
}

intptr_t scalarResultWord(const std::string &encoding, const unsigned char *bytes) {
    if (encoding.size() == 1) {
        switch (encoding[0]) {
        case 'c':
            return widen<signed char>(bytes);
        case 'C':
            return widen<unsigned char>(bytes);
        case 'B':
            return widen<bool>(bytes);
        case 's':
            return widen<short>(bytes);
        case 'S':
            return widen<unsigned short>(bytes);
        case 'i':
            return widen<int>(bytes);
        case 'I':
            return widen<unsigned int>(bytes);
        case 'q':
            return widen<long long>(bytes);
        case 'Q':
            return static_cast<intptr_t>(widen<unsigned long long>(bytes));
        case '*':
        case ':':
        case '#':
            return widen<intptr_t>(bytes);
        default:
            return 0;
        }
    }
    if (encoding == "^v") return widen<intptr_t>(bytes);
    return 0;
}

id performWith(NSObject *self, SEL sel, std::initializer_list<id> objects) {
    const rt::MethodEntry *m = sel ? self->getClass()->findMethod(sel) : nullptr;
    if (!m)
        NSException::raise(NSInvalidArgumentException, "-[%s %s]: unrecognized selector sent to instance %p",
                           self->getClass()->name, sel_getName(sel), static_cast<void *>(self));
    // The types also list the return type, the target and the selector, so a method that takes one
    // object has four entries.
    if (m->types.size() != objects.size() + 3)
        NSException::raise(NSInvalidArgumentException, "-[%s %s]: wrong number of arguments", self->getClass()->name,
                           sel_getName(sel));
    // The thunk takes the address of each argument, so the objects need storage that stays put;
    // values must not grow once args points into it.
    std::vector<id> values(objects);
    std::vector<void *> args;
    for (size_t i = 0; i < values.size(); ++i) {
        if (m->types[i + 3].encoding != "@")
            NSException::raise(NSInvalidArgumentException, "-[%s %s]: argument %zu is not an object",
                               self->getClass()->name, sel_getName(sel), i);
        args.push_back(&values[i]);
    }
    const std::string &r = m->types[0].encoding;
    if (r == "@") {
        id result = nullptr;
        m->thunk(self, args.data(), &result);
        return result;
    }
    // Scalar results come back in the result word, widened as the type says
    // (a comparison's -1 stays -1); floating-point and structure results
    // have no such word and give nil.
    std::vector<unsigned char> scratch(m->types[0].size + 16);
    m->thunk(self, args.data(), scratch.data());
    // This id is a number and no object: an "i" result of 5 comes back as the pointer value 5, so
    // the caller must not message or retain it.
    return reinterpret_cast<id>(scalarResultWord(r, scratch.data()));
}
} // namespace

id NSObject::performSelector(SEL sel) { return performWith(this, sel, {}); }
id NSObject::performSelector(SEL sel, id object) { return performWith(this, sel, {object}); }
id NSObject::performSelector(SEL sel, id o1, id o2) { return performWith(this, sel, {o1, o2}); }

bool NSObject::setOutlet(const std::string &name, NSObject *value) {
    const rt::OutletEntry *o = getClass()->findOutlet(name);
    if (!o) return false;
    // Null passes the type check and goes to the setter; a value of another class is refused and
    // the outlet keeps what it had.
    if (value && !value->isKindOfClass(o->type)) return false;
    o->set(this, value);
    return true;
}

extern "C" {
const void *XObjectRetain(const void *object) {
    // The cast adjusts nothing, so the pointer must be the address of the NSObject itself.
    if (object) reinterpret_cast<NSObject *>(const_cast<void *>(object))->retain();
    return object;
}
void XObjectRelease(const void *object) {
    if (object) reinterpret_cast<NSObject *>(const_cast<void *>(object))->release();
}
const void *XObjectAutorelease(const void *object) {
    if (object) reinterpret_cast<NSObject *>(const_cast<void *>(object))->autorelease();
    return object;
}
}
