// NSBundle(XBundlePath): items beside a bundle and beside its executable.
// The results are not owned.
#pragma once

#include <Foundation/NSBundle.h>
#include <Foundation/NSString.h>

namespace XBundlePath {

// -executablePath: the name in the folder that holds the bundle's executable
// (Contents/MacOS); nil for a bundle without an executable.
NSString *executablePath(const NSBundle *bundle, const NSString *name);
// -directoryPath: the folder that holds the bundle.
NSString *directoryPath(const NSBundle *bundle);
// -neighborPath: the name beside the bundle.
NSString *neighborPath(const NSBundle *bundle, const NSString *name);

} // namespace XBundlePath
