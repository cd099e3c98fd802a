/*
 * Bridges the path to CFStringRef and returns what CFBundleCreateFromPOSIXPath makes of it.
 */
#include <Toolkit/XStringCoreFoundation.h>

#include <Toolkit/XCFBundleUtilities.h>

namespace XStringCoreFoundation {

CFBundleRef createCFBundle(const NSString *path) { return CFBundleCreateFromPOSIXPath(XToCF<CFStringRef>(path)); }

} // namespace XStringCoreFoundation
