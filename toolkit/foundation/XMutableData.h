// NSMutableData(XMutableData): dropping bytes at the front.
#pragma once

#include <Foundation/NSData.h>

#include <cstdint>

namespace XMutableData {

// -deleteHead: removes the first count bytes (all of them when the data is
// not longer than count).
void deleteHead(NSMutableData *receiver, uint32_t count);

} // namespace XMutableData
