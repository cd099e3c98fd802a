/*
 * Parses method type strings into signatures and keeps a call as data: a target, a selector, one
 * byte buffer per further argument and one for the result. Argument indexes count the target as 0
 * and the selector as 1, so argument 2 lives in slots_[0] and its type in types_[3], because
 * types_[0] is the return type. Invoking looks the method up in the target's class, compares
 * signatures and hands pointers to the buffers to the method's thunk. Objects sit in the buffers
 * as bare pointers until retainArguments adds owning references beside them.
 */
#include <Runtime/NSException.h>
#include <Runtime/NSInvocation.h>

#include <Foundation/NSString.h>

#include <cstring>

X_IMPLEMENT_CLASS(NSMethodSignature, NSObject, )
X_IMPLEMENT_CLASS(NSInvocation, NSObject, )

namespace {
// Size and alignment of one Objective-C type code (the subset the runtime makes).
bool parseType(const char *&p, rt::TypeInfo &t) {
    const char *start = p;
    auto simple = [&](size_t size) {
        t.size = size;
        // Void has size 0 but gets alignment 1, so the alignment is never zero.
        t.align = size ? size : 1;
        ++p;
        return true;
    };
    bool ok;
    switch (*p) {
    case 'v':
        ok = simple(0);
        break;
    case 'c':
    case 'C':
    case 'B':
        ok = simple(1);
        break;
    case 's':
    case 'S':
        ok = simple(2);
        break;
    case 'i':
    case 'I':
    case 'f':
        ok = simple(4);
        break;
    case 'q':
    case 'Q':
    case 'l':
    case 'L':
    case 'd':
    case '@':
    case '#':
    case ':':
    case '*':
        ok = simple(8);
        break;
    case '^':
        ++p;
        if (!*p) return false;
        {
            // The pointed-to type is parsed only to validate it and move p past it; the pointer
            // itself takes 8 bytes whatever it points to.
            rt::TypeInfo inner;
            if (!parseType(p, inner)) return false;
        }
        t.size = t.align = 8;
        ok = true;
        break;
    case '{': {
        // "{?=N}" carries its size; "{name=...}" without it is refused.
        const char *eq = std::strchr(p, '=');
        const char *close = std::strchr(p, '}');
        if (!eq || !close || eq > close) return false;
        t.size = std::strtoul(eq + 1, nullptr, 10);
        if (!t.size) return false;
        // The alignment follows the size up to a cap of 8: "{?=16}" gets 8, "{?=4}" gets 4.
        t.align = t.size >= 8 ? 8 : t.size;
        p = close + 1;
        ok = true;
        break;
    }
    default:
        return false;
    }
    // Cut out before the digits below are skipped, so "@8" is stored as "@" and compares equal to
    // a plain "@".
    if (ok) t.encoding.assign(start, p);
    while (*p >= '0' && *p <= '9')
        ++p; // frame offsets of classic encodings
    return ok;
}
} // namespace

NSMethodSignature *NSMethodSignature::signatureWithObjCTypes(const char *types) {
    if (!types) return nullptr;
    std::vector<rt::TypeInfo> parsed;
    const char *p = types;
    while (*p) {
        rt::TypeInfo t;
        if (!parseType(p, t)) return nullptr;
        parsed.push_back(t);
    }
    // The first three entries must be the return type, the target and the selector; "v@:" is the
    // shortest string accepted.
    if (parsed.size() < 3 || parsed[1].encoding != "@" || parsed[2].encoding != ":") return nullptr;
    return XAutorelease(new NSMethodSignature(std::move(parsed)));
}

const char *NSMethodSignature::getArgumentTypeAtIndex(NSUInteger index) const {
    // Entry 0 is the return type, hence the shift by one: "v@:@" has four entries, and indexes 0
    // to 2 are valid.
    if (index + 1 >= types_.size())
        NSException::raise(NSInvalidArgumentException,
                           "-[NSMethodSignature getArgumentTypeAtIndex:]: index %lu out of range", index);
    return types_[index + 1].encoding.c_str();
}

NSUInteger NSMethodSignature::argumentSize(NSUInteger index) const {
    if (index + 1 >= types_.size())
        NSException::raise(NSInvalidArgumentException, "-[NSMethodSignature argumentSize:]: index %lu out of range",
                           index);
    return types_[index + 1].size;
}

BOOL NSMethodSignature::isEqual(const NSObject *other) const {
    auto *o = XCast<NSMethodSignature>(other);
    if (!o || o->types_.size() != types_.size()) return NO;
    for (size_t i = 0; i < types_.size(); ++i)
        if (types_[i].encoding != o->types_[i].encoding) return NO;
    return YES;
}

NSUInteger NSMethodSignature::hash() const {
    // Built from the same encodings that isEqual compares, so equal signatures hash alike.
    NSUInteger h = types_.size();
    for (const auto &t : types_)
        for (char c : t.encoding)
            h = h * 31 + static_cast<unsigned char>(c);
    return h;
}

NSInvocation *NSInvocation::invocationWithMethodSignature(NSMethodSignature *signature) {
    if (!signature) return nullptr;
    return NSInvocation::make(signature).autorelease();
}

NSInvocation::NSInvocation(NSMethodSignature *signature) : signature_(rt::retained(signature)) {
    const auto &types = signature->types();
    // Target and selector have fields of their own, so the slots begin with the fourth type. They
    // start zeroed: an argument that was never set reaches the method as zero bytes.
    for (size_t i = 3; i < types.size(); ++i)
        slots_.emplace_back(types[i].size, 0);
    result_.assign(types[0].size, 0);
}

void NSInvocation::setTarget(id target) {
    target_ = target;
    // Before retainArguments the target is only a bare pointer, and the caller has to keep it
    // alive until the invocation is done with it.
    if (retained_) heldTarget_.assign(target);
}

void NSInvocation::checkIndex(NSInteger index) const {
    if (index < 0 || static_cast<size_t>(index) >= slots_.size() + 2)
        NSException::raise(NSInvalidArgumentException,
                           "-[NSInvocation setArgument:atIndex:]: index (%ld) out of bounds [-1, %zu]", index,
                           slots_.size() + 1);
}

void NSInvocation::setArgument(const void *buffer, NSInteger index) {
    checkIndex(index);
    if (!buffer) return;
    if (index == 0) {
        id t;
        std::memcpy(&t, buffer, sizeof t);
        setTarget(t);
        return;
    }
    if (index == 1) {
        std::memcpy(&selector_, buffer, sizeof selector_);
        return;
    }
    auto &slot = slots_[index - 2];
    // Once arguments are retained, a replacement object must be held as well, or the slot would
    // outlive the reference that keeps its object alive.
    if (retained_ && signature_->types()[index + 1].encoding == "@") {
        NSObject *object;
        std::memcpy(&object, buffer, sizeof object);
        heldArguments_[index - 2].assign(object);
    }
    // The slot's size decides how much is read, so the buffer must hold the whole argument: 4
    // bytes for "i", 8 for "@".
    std::memcpy(slot.data(), buffer, slot.size());
}

void NSInvocation::getArgument(void *buffer, NSInteger index) const {
    checkIndex(index);
    if (!buffer) return;
    if (index == 0)
        std::memcpy(buffer, &target_, sizeof target_);
    else if (index == 1)
        std::memcpy(buffer, &selector_, sizeof selector_);
    else
        std::memcpy(buffer, slots_[index - 2].data(), slots_[index - 2].size());
}

void NSInvocation::retainArguments() {
    if (retained_) return;
    retained_ = true;
    heldTarget_.assign(target_);
    // One holder per slot, also for those that are no objects, so that both vectors share the same
    // index. What a "*" or "^" argument points to is not held; the caller keeps it alive.
    heldArguments_.resize(slots_.size());
    const auto &types = signature_->types();
    for (size_t i = 0; i < slots_.size(); ++i)
        if (types[i + 3].encoding == "@") {
            NSObject *o;
            std::memcpy(&o, slots_[i].data(), sizeof o);
            heldArguments_[i].assign(o);
        }
}

void NSInvocation::invoke() { invokeWithTarget(target_); }

void NSInvocation::invokeWithTarget(id target) {
    if (!target) return; // a message to nil does nothing
    const rt::MethodEntry *m = selector_ ? target->getClass()->findMethod(selector_) : nullptr;
    if (!m)
        NSException::raise(NSInvalidArgumentException, "-[%s %s]: unrecognized selector sent to instance %p",
                           target->getClass()->name, sel_getName(selector_), static_cast<void *>(target));
    // The method depends on the target's class, which need not be the one the signature came from.
    // The thunk gets untyped pointers, so a mismatch has to be caught here, before it reads or
    // writes buffers of the wrong size.
    NSMethodSignature actual(m->types);
    if (!actual.isEqual(signature_.get()))
        NSException::raise(NSInvalidArgumentException, "-[%s %s]: the invocation's signature does not match the method",
                           target->getClass()->name, sel_getName(selector_));
    std::vector<void *> args;
    args.reserve(slots_.size());
    for (auto &s : slots_)
        args.push_back(s.data());
    // The thunk writes the result straight into result_, where getReturnValue finds it; a void
    // method has no buffer and gets null.
    m->thunk(target, args.data(), result_.empty() ? nullptr : result_.data());
}

void NSInvocation::getReturnValue(void *buffer) const {
    // For a void method the caller's buffer stays untouched. Before the first invoke the result is
    // zero bytes, or whatever setReturnValue stored.
    if (buffer && !result_.empty()) std::memcpy(buffer, result_.data(), result_.size());
}

void NSInvocation::setReturnValue(const void *buffer) {
    if (buffer && !result_.empty()) std::memcpy(result_.data(), buffer, result_.size());
}
