#include <Toolkit/XResponder.h>

#include <AppKit/NSResponder.h>
#include <Foundation/NSArray.h>

#include <unordered_set>

namespace {

// Whether the chain from start reaches one of the two responders (a circle
// of its own that reaches neither ends the walk).
bool chainReaches(NSResponder *start, const NSResponder *a, const NSResponder *b) {
    std::unordered_set<const NSResponder *> seen;
    for (NSResponder *r = start; r && seen.insert(r).second; r = r->nextResponder())
        if (r == a || r == b) return true;
    return false;
}

} // namespace

namespace XResponder {

void insertNextResponder(NSResponder *receiver, NSResponder *responder) {
    if (!receiver || !responder || responder == receiver) return;
    rt::Owned<NSResponder *> old = rt::retained(receiver->nextResponder());
    if (old.get() == responder) return;
    // What follows the responder once it is in place.
    NSResponder *tail = old ? old.get() : responder->nextResponder();
    if (chainReaches(tail, receiver, responder)) return;
    receiver->setNextResponder(responder);
    if (old) responder->setNextResponder(old.get());
}

NSArray *nextResponderChain(NSResponder *receiver) {
    if (!receiver) return nullptr;
    NSMutableArray *chain = NSMutableArray::array();
    std::unordered_set<const NSResponder *> seen;
    for (NSResponder *r = receiver; r && seen.insert(r).second; r = r->nextResponder())
        chain->addObject(r);
    return chain;
}

} // namespace XResponder
