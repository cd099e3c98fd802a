// NSMutableArray(XMutableArrayEditing): sorted insertion, inserting with an
// append fallback, and moving a set of elements. Indices are unsigned 32-bit.
#pragma once

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>

#include <Toolkit/XFoundationTypes.h>

#include <cstdint>

namespace XMutableArrayEditing {

// -copyRemoveObjectAtIndex: the element, with a reference for the caller,
// removed from the array. The index must be below the count.
id copyRemoveObjectAtIndex(NSMutableArray *receiver, uint32_t index);
// -insertObject:atIndexUsingSelector: keeps an ascending array ascending: the
// object goes before the first element it does not sort after (selector
// answering NSOrderedDescending; null selector: compare:). Answers the
// index; 0 and no change for a nil object.
uint32_t insertObjectAtIndexUsingSelector(NSMutableArray *receiver, id object, SEL selector);
// -insertObjectsFromArray:atIndex: the elements in their order from the
// index on, or appended when the index is at or past the end.
void insertObjectsFromArray(NSMutableArray *receiver, const NSArray *array, uint32_t index);
// -insertOrAddObject:atIndex: true if inserted, false if appended (index at
// or past the end). The object must not be nil.
BOOL insertOrAddObject(NSMutableArray *receiver, id object, uint32_t index);
// -replaceOrAddObjectAtIndex:withObject: true if replaced, false if appended
// or refused (nil object).
BOOL replaceOrAddObjectAtIndex(NSMutableArray *receiver, uint32_t index, id object);
// -moveObjects:toIndex: the indices are unsigned 32-bit values in the
// machine's byte order, strictly ascending and each below the count. The
// elements move together, in their order, to the target (adjusted for the
// elements taken out before it), which is answered. XNotFound, with the array
// unchanged, for missing or short data, indices that are not strictly
// ascending or not below the count, or a caught exception (logged).
uint32_t moveObjects(NSMutableArray *receiver, const NSData *indices, uint32_t target);

} // namespace XMutableArrayEditing
