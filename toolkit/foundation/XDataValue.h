// NSData(XDataValue): the bytes on the heap.
#pragma once

#include <Foundation/NSData.h>

namespace XDataValue {

// -callocCopy: a new copy of the bytes (released with free), without a
// terminating zero; null for empty data or when allocation fails.
void *callocCopy(const NSData *receiver);

} // namespace XDataValue
