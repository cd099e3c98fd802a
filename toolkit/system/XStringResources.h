// NSString(XStringResources): the resource fork of the item at a path.
#pragma once

#include <Carbon/Resources.h>
#include <Foundation/NSString.h>

namespace XStringResources {

// RFOpen of the item at the path ("~" expanded); -1 on failure.
ResFileRefNum openResourceFork(const NSString *path, BOOL forWriting);

} // namespace XStringResources
