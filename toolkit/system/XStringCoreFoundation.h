// NSString(XStringCoreFoundation): CoreFoundation objects of a POSIX path.
#pragma once

#include <CoreFoundation/CFBundle.h>
#include <Foundation/NSString.h>

namespace XStringCoreFoundation {

// -createCFBundle: the bundle at the path, owned (CFRelease), or null.
CFBundleRef createCFBundle(const NSString *path);

} // namespace XStringCoreFoundation
