// NSArray(XArrayAnalyzing): membership by a comparison selector, and a
// breadth-first walk of a tree of objects.
#pragma once

#include <Foundation/NSArray.h>

#include <cstdint>

namespace XArrayAnalyzing {

// -containsObject:usingSelector: true when some element answers 0
// (NSOrderedSame) to the selector with the object as its argument, e.g.
// compare:. False for a nil object or a null selector.
BOOL containsObject(const NSArray *receiver, id object, SEL selector);

// The processor of searchObjectTree: a published method
//   NSArray *node(NSArray *roots, id node, BOOL *stop, uint32_t depth, void *userData)
// answering the node's children, or nil for none. A processor of another
// form is not called (false).
//
// -searchObjectTree:nodeProcessor:userData: the receiver holds the roots
// (depth 0); every node of a level is processed, in its own autorelease
// pool, before the next level. True when the tree was exhausted or the
// processor set *stop; false when the processor cannot be called or an
// exception ended the walk (logged).
BOOL searchObjectTree(const NSArray *receiver, NSObject *processor, SEL selector, void *userData);

} // namespace XArrayAnalyzing
