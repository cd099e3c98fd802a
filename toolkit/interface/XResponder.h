// NSResponder (XResponder): inserting into the responder chain and listing it.
#pragma once

class NSArray;
class NSResponder;

namespace XResponder {

// Puts the responder directly behind the receiver: A->B with C gives A->C->B
// (C's own former next responder leaves the chain); when the receiver had no
// next responder, C keeps its own. Nothing happens for nil, when the
// responder is already the next one, or when the insertion would make the
// chain run in a circle (the receiver itself, or a responder that the
// resulting chain would reach again).
void insertNextResponder(NSResponder *receiver, NSResponder *responder);
// Autoreleased: the receiver, then every next responder in chain order; a
// chain that comes back to a responder already listed ends there. Nil for a
// nil receiver.
NSArray *nextResponderChain(NSResponder *receiver);

} // namespace XResponder
