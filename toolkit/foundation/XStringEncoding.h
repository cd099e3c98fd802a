// NSString(XStringEncoding): the available encodings by their readable names.
#pragma once

#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

namespace XStringEncoding {

// +availableStringEncodingLocalizedNames: the names of the available
// encodings, in the platform's order (autoreleased).
NSMutableArray *availableStringEncodingLocalizedNames();
// +stringEncodingForLocalizedName: the first encoding of that name, or 0.
NSStringEncoding stringEncodingForLocalizedName(const NSString *name);

} // namespace XStringEncoding
