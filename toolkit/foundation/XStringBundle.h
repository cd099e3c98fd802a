// NSString(XStringBundle): the identifier of the bundle at a path.
#pragma once

#include <Foundation/NSString.h>

namespace XStringBundle {

// -bundleIdentifier: a leading "~" is expanded; nil when there is no bundle
// at the path or it has no identifier. Not owned.
NSString *bundleIdentifier(const NSString *path);

} // namespace XStringBundle
