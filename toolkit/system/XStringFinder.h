// NSString(XStringFinder): the Finder label colour of the item at a path.
// The path is used as it is; a path that names no item answers 0 or NO.
#pragma once

#include <CoreFoundation/MacTypes.h>
#include <Foundation/NSString.h>

namespace XStringFinder {

UInt32 labelColorIndex(const NSString *path);
UInt8 labelColorValue(const NSString *path);
BOOL setLabelColorIndex(const NSString *path, UInt32 index);
BOOL setLabelColorValue(const NSString *path, UInt8 value);

} // namespace XStringFinder
