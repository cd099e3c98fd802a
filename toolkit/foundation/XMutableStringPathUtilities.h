// NSMutableString(XMutableStringPathUtilities): a path grown in place.
#pragma once

#include <Foundation/NSString.h>

namespace XMutableStringPathUtilities {

// The receiver becomes itself joined with the component; a nil or empty
// component changes nothing.
void appendPathComponent(NSMutableString *path, const NSString *component);

} // namespace XMutableStringPathUtilities
