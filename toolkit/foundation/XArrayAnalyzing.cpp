/*
 * Scans an array with a selector that the caller supplies, either comparing elements with one
 * object or walking a tree level by level. The walk builds one invocation and reuses it for each
 * node. Its argument slots are filled from local variables, so the loop updates those variables
 * and copies them in again before each call. The children returned for one level are gathered into
 * the array that forms the next.
 */
#include <Toolkit/XArrayAnalyzing.h>

#include <Toolkit/XInvocation.h>
#include <Toolkit/XLog.h>
#include <Toolkit/XObjectInvocation.h>

#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/NSException.h>

#include <string_view>

namespace XArrayAnalyzing {

namespace {

// An object result and five arguments the size of the walk's variables:
// roots, node, stop pointer, depth, user data.
bool isProcessor(const NSMethodSignature *signature) {
    static constexpr NSUInteger kSizes[] = {sizeof(NSArray *), sizeof(id), sizeof(BOOL *), sizeof(uint32_t),
                                            sizeof(void *)};
    // The count of seven is self and _cmd plus the five arguments, which is why argument i is
    // looked up at i + 2 below.
    if (!signature || signature->numberOfArguments() != 7 || std::string_view(signature->methodReturnType()) != "@")
        return false;
    for (NSUInteger i = 0; i < 5; ++i)
        if (signature->argumentSize(i + 2) != kSizes[i]) return false;
    return true;
}

} // namespace

BOOL containsObject(const NSArray *receiver, id object, SEL selector) {
    if (!receiver || !object || !selector) return NO;
    // The element receives the message and the object is its argument, so an asymmetric comparison
    // depends on that order. The scan ends at the first match.
    for (NSUInteger i = 0; i < receiver->count(); ++i) {
        id element = receiver->objectAtIndex(i);
        if (!element) continue;
        // The comparison's result word, as 32 bits.
        auto result = static_cast<int32_t>(reinterpret_cast<intptr_t>(element->performSelector(selector, object)));
        if (result == NSOrderedSame) return YES;
    }
    return NO;
}

BOOL searchObjectTree(const NSArray *receiver, NSObject *processor, SEL selector, void *userData) {
    static constexpr const char *kMethod = "-[NSArray(XArrayAnalyzing) searchObjectTree:nodeProcessor:userData:]";
    try {
        if (!receiver || !processor || !selector || !processor->respondsToSelector(selector)) return NO;
        auto level = rt::retained(const_cast<NSArray *>(receiver));
        NSArray *roots = level.get();
        id node = nil;
        BOOL stop = NO;
        uint32_t depth = 0;
        BOOL *stopPointer = &stop;
        // These are the addresses of the variables, not their values, so each setArguments call
        // picks up the current node and depth.
        void *const arguments[] = {&roots, &node, &stopPointer, &depth, &userData};
        // A processor of another form cannot be called with these slots; it
        // is refused before the invocation reads one entry per argument.
        if (!isProcessor(processor->methodSignatureForSelector(selector))) return NO;
        auto invocation = rt::retained(XObjectInvocation::invocationForSelector(processor, selector, arguments));
        if (!invocation) return NO;
        for (;;) {
            auto next = NSMutableArray::make();
            for (NSUInteger i = 0; i < level->count(); ++i) {
                // Children autoreleased by the processor live only until this pool ends. They
                // reach the next level because adding them to the array retains them.
                rt::AutoreleasePool nodePool;
                node = level->objectAtIndex(i);
                if (!node) continue;
                stop = NO;
                // The invocation copies the values when they are set, so this must be repeated for
                // each node.
                XInvocation::setArguments(invocation.get(), arguments, 5);
                id children = nil;
                XInvocation::invoke(invocation.get(), &children);
                if (stop) return YES;
                if (const NSArray *kids = XCast<NSArray>(children)) next->addObjectsFromArray(kids);
            }
            // With roots A and B, where A returns C, A and B are processed at depth 0 and C at
            // depth 1.
            ++depth;
            level = rt::Owned<NSArray *>(next.take());
            // An empty receiver also ends here, after one pass without a call.
            if (level->count() == 0) return YES;
        }
    } catch (const rt::Raised &e) {
        static const LogCaller caller = {kMethod, __LINE__};
        LogUnexpectedException(&caller, e.exception());
        return NO;
    }
}

} // namespace XArrayAnalyzing
