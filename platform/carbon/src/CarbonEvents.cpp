// Carbon events: typed parameters, targets with handler chains, sending.
#include "HIToolboxPrivate.h"

#include <Carbon/AppleEvents.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_set>

// Delivers events, each a class, a kind and typed byte parameters, to handlers installed on
// targets. CreateEvent and SetEventParameter build the record; SendEventToEventTarget then walks
// from a target through its successors, running the matching handlers newest first until one
// returns something other than eventNotHandledErr. A handler may run the rest of its own target's
// list through CallNextEventHandler. Events are counted by hand, and the creator starts with one
// reference. The modal loop functions at the end keep a stack of running loops on the window.
struct OpaqueEventRef {
    struct Param {
        EventParamType type;
        std::vector<unsigned char> bytes;
    };
    UInt32 eventClass = 0;
    UInt32 eventKind = 0;
    EventTime when = 0;
    int refs = 1;
    std::map<EventParamName, Param> params;
};

// Lives on the stack of runHandlers and borrows its chain, so it is valid only until the handler
// it was made for returns.
struct OpaqueEventHandlerCallRef {
    const std::vector<std::shared_ptr<OpaqueEventHandlerRef>> *chain = nullptr;
    size_t index = 0;
    bool nextCalled = false;
};

namespace {
// Holds bare addresses without owning them, so that isLive can judge a reference without reading
// through it.
std::unordered_set<const OpaqueEventHandlerRef *> &liveHandlers() {
    // Kept for the life of the process: handlers may go during exit.
    static auto *live = new std::unordered_set<const OpaqueEventHandlerRef *>;
    return *live;
}
} // namespace

OpaqueEventHandlerRef::OpaqueEventHandlerRef() { liveHandlers().insert(this); }
OpaqueEventHandlerRef::~OpaqueEventHandlerRef() { liveHandlers().erase(this); }
bool OpaqueEventHandlerRef::isLive(const OpaqueEventHandlerRef *ref) { return liveHandlers().count(ref) != 0; }

// A handler installed with no types matches nothing, because any_of over an empty list is false.
bool OpaqueEventHandlerRef::handles(UInt32 eventClass, UInt32 eventKind) const {
    return std::any_of(types.begin(), types.end(),
                       [&](const EventTypeSpec &t) { return t.eventClass == eventClass && t.eventKind == eventKind; });
}

std::shared_ptr<OpaqueEventTargetRef> OpaqueEventTargetRef::make() { return std::make_shared<OpaqueEventTargetRef>(); }

// The flag is set before the list is cleared because a running dispatch holds its own copy of
// these records, and runHandlers skips the marked ones. With next emptied, a walk that reaches
// this target ends here.
void OpaqueEventTargetRef::detach() {
    for (auto &h : handlers)
        h->removed = true;
    handlers.clear();
    next = nullptr;
}

namespace {

// The handlers of one target that take the event, latest installed first.
std::vector<std::shared_ptr<OpaqueEventHandlerRef>> handlersFor(const OpaqueEventTargetRef &target, EventRef event) {
    // The copy shares ownership, so handlers may install or remove others while it is being run;
    // one installed meanwhile does not take part.
    std::vector<std::shared_ptr<OpaqueEventHandlerRef>> chain;
    for (auto it = target.handlers.rbegin(); it != target.handlers.rend(); ++it)
        if ((*it)->handles(event->eventClass, event->eventKind)) chain.push_back(*it);
    return chain;
}

OSStatus runHandlers(const std::vector<std::shared_ptr<OpaqueEventHandlerRef>> &chain, size_t from, EventRef event) {
    for (size_t i = from; i < chain.size(); ++i) {
        const auto &h = chain[i];
        // Tested just before the call, since an earlier handler in the same run may have removed
        // this one.
        if (h->removed) continue;
        OpaqueEventHandlerCallRef call{&chain, i, false};
        OSStatus r = h->proc(&call, event, h->userData);
        // With handlers A, B and C, a call to CallNextEventHandler from A has already run B and C.
        // Going on with the loop would run them twice, so A's result stands even when it is
        // eventNotHandledErr.
        if (call.nextCalled) return r; // the rest of the chain ran already
        if (r != eventNotHandledErr) return r;
    }
    return eventNotHandledErr;
}

} // namespace

namespace xhi {

OpaqueEventTargetRef *applicationTarget() {
    // Made once and kept for the life of the process.
    static auto *target = new std::shared_ptr<OpaqueEventTargetRef>(OpaqueEventTargetRef::make());
    return target->get();
}

OSStatus sendThroughChain(EventRef event, OpaqueEventTargetRef *start) {
    // The extra reference keeps the event valid to the end of the walk even if a handler releases
    // the creator's.
    RetainEvent(event);
    OSStatus result = eventNotHandledErr;
    // A strong reference keeps the target alive when one of its handlers disposes of the object
    // that owns it.
    std::shared_ptr<OpaqueEventTargetRef> target = start->shared_from_this();
    // A chain is short; the bound only guards against a target that names
    // itself again.
    for (int hops = 0; target && hops < 32; ++hops) {
        std::vector<std::shared_ptr<OpaqueEventHandlerRef>> chain = handlersFor(*target, event);
        result = runHandlers(chain, 0, event);
        if (result != eventNotHandledErr) break;
        // Asked after the handlers have run, so a target they detached ends the walk.
        OpaqueEventTargetRef *next = target->next ? target->next() : nullptr;
        target = next ? next->shared_from_this() : nullptr;
    }
    ReleaseEvent(event);
    return result;
}

} // namespace xhi

extern "C" {

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }
void DisposeEventHandlerUPP(EventHandlerUPP) {}

EventTargetRef GetApplicationEventTarget(void) { return xhi::applicationTarget(); }

EventTargetRef GetWindowEventTarget(WindowRef window) { return window ? window->target.get() : nullptr; }

EventTargetRef GetControlEventTarget(ControlRef control) { return control ? control->target.get() : nullptr; }

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec *list, void *userData, EventHandlerRef *outRef) {
    // Cleared before the checks, so a refused call leaves null and not an old reference.
    if (outRef) *outRef = nullptr;
    if (!target || !handler || (numTypes > 0 && !list)) return paramErr;
    auto h = std::make_shared<OpaqueEventHandlerRef>();
    h->target = target;
    h->proc = handler;
    h->userData = userData;
    h->types.assign(list, list + numTypes);
    target->handlers.push_back(h);
    // The caller gets a borrowed pointer; the target's list owns the record.
    if (outRef) *outRef = h.get();
    return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef handler) {
    // A handler goes with its target: a reference to one that has gone is refused.
    if (!OpaqueEventHandlerRef::isLive(handler) || handler->removed || !handler->target) return paramErr;
    auto &list = handler->target->handlers;
    handler->removed = true;
    // The record stays alive while a dispatch that holds it runs.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto &h) { return h.get() == handler; }), list.end());
    return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event) {
    if (!callRef || !event || !callRef->chain) return paramErr;
    // Set before the rest runs; runHandlers reads it once the handler returns.
    callRef->nextCalled = true;
    // Covers only the later handlers of the same target. Successor targets are left to
    // sendThroughChain.
    return runHandlers(*callRef->chain, callRef->index + 1, event);
}

OSStatus CreateEvent(CFAllocatorRef, UInt32 eventClass, UInt32 eventKind, EventTime when, EventAttributes,
                     EventRef *outEvent) {
    if (!outEvent) return paramErr;
    auto *e = new OpaqueEventRef;
    e->eventClass = eventClass;
    e->eventKind = eventKind;
    // A time of zero or less stands for the present moment.
    e->when = when > 0 ? when : GetCurrentEventTime();
    *outEvent = e;
    return noErr;
}

EventRef RetainEvent(EventRef event) {
    if (event) ++event->refs;
    return event;
}

void ReleaseEvent(EventRef event) {
    if (event && --event->refs == 0) delete event;
}

UInt32 GetEventClass(EventRef event) { return event ? event->eventClass : 0; }
UInt32 GetEventKind(EventRef event) { return event ? event->eventKind : 0; }
EventTime GetEventTime(EventRef event) { return event ? event->when : 0; }

EventTime GetCurrentEventTime(void) {
    timespec ts{};
    // The monotonic clock is not the time of day: it suits differences between events and is not
    // set back with the wall clock. 12 s and 500000000 ns give 12.5.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size, const void *data) {
    if (!event || (size > 0 && !data)) return paramErr;
    // Setting a name again replaces both its type and its bytes.
    auto &p = event->params[name];
    p.type = type;
    const auto *bytes = static_cast<const unsigned char *>(data);
    p.bytes.assign(bytes, bytes + size);
    return noErr;
}

OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType *outActualType, ByteCount bufferSize, ByteCount *outActualSize,
                           void *outData) {
    if (!event) return paramErr;
    auto it = event->params.find(name);
    if (it == event->params.end()) return eventParameterNotFoundErr;
    const auto &p = it->second;
    // Nothing is converted: the type must match exactly or be the wild card.
    if (desiredType != typeWildCard && desiredType != p.type) return errAECoercionFail;
    if (outActualType) *outActualType = p.type;
    if (outActualSize) *outActualSize = ByteCount(p.bytes.size());
    if (outData) {
        // The type and size are reported before this check, so a caller can pass a null outData to
        // learn the size. An 8-byte value with a 4-byte buffer returns paramErr with outActualSize
        // already at 8.
        if (bufferSize < p.bytes.size()) return paramErr;
        if (!p.bytes.empty()) memcpy(outData, p.bytes.data(), p.bytes.size());
    }
    return noErr;
}

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target) {
    if (!event || !target) return paramErr;
    return xhi::sendThroughChain(event, target);
}

OSStatus RunAppModalLoopForWindow(WindowRef window) {
    if (!window || !window->widget || !QCoreApplication::instance()) return paramErr;
    // The window may be destroyed while the loop runs; the guard then turns null and its list is
    // left alone.
    QPointer<OpaqueWindowPtr> guard(window);
    QEventLoop loop;
    window->modalLoops.push_back(&loop);
    loop.exec();
    if (guard) {
        // The loop is a local, so its address must not stay in the list. If
        // QuitAppModalLoopForWindow has already taken it out, this removes nothing.
        auto &loops = guard->modalLoops;
        loops.erase(std::remove(loops.begin(), loops.end(), &loop), loops.end());
    }
    return noErr;
}

OSStatus QuitAppModalLoopForWindow(WindowRef window) {
    if (!window || window->modalLoops.empty()) return paramErr;
    // The innermost loop is last. It is popped before it has actually returned, so a second call
    // reaches the next outer one.
    QEventLoop *loop = window->modalLoops.back();
    window->modalLoops.pop_back();
    loop->exit(0);
    return noErr;
}

} // extern "C"
