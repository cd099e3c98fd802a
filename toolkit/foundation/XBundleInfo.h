// NSBundle(XBundleInfo): the name a bundle goes by towards its peers.
#pragma once

#include <Foundation/NSBundle.h>
#include <Foundation/NSString.h>

namespace XBundleInfo {

// -identifiedName: the bundle identifier, or the folder name without its
// last extension when there is none ("A.b.app" gives "A.b"). Not owned.
NSString *identifiedName(const NSBundle *bundle);

} // namespace XBundleInfo
