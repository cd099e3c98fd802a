// NSString(XStringPathUtilities): paths counted and ordered by depth.
#pragma once

#include <CoreFoundation/MacTypes.h>
#include <Foundation/NSString.h>

namespace XStringPathUtilities {

// The number of components other than "/" ("/a/b" 2, "/" 0).
UInt32 pathComponentsCount(const NSString *path);
// Fewer components first; equal depths in text order. 0x7FFFFFFF for nil.
NSComparisonResult compareAsPath(const NSString *path, const NSString *other);

} // namespace XStringPathUtilities
