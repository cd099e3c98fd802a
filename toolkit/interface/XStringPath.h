// NSString (XStringPath): opening or revealing the path the receiver holds.
#pragma once

#include <Runtime/NSObject.h>

class NSString;

namespace XStringPath {

// Opens the path, after "~" expansion, with its default application
// (openFile: of the shared workspace).
BOOL open(const NSString *receiver);
// Shows the path in the file viewer (selectFile:inFileViewerRootedAtPath:
// with an empty root).
BOOL show(const NSString *receiver);

} // namespace XStringPath
