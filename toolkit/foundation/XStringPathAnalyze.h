// NSString(XStringPathAnalyze): what kind of file a path names.
#pragma once

#include <Foundation/NSString.h>

namespace XStringPathAnalyze {

// The item is a file whose data begins with a Mach-O signature; NO when the
// path names nothing.
BOOL isMachOBinary(const NSString *path);

} // namespace XStringPathAnalyze
