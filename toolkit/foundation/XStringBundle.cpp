#include <Toolkit/XStringBundle.h>

#include <Foundation/NSBundle.h>
#include <Runtime/Owned.h>

namespace XStringBundle {

NSString *bundleIdentifier(const NSString *path) {
    if (!path) return nil;
    rt::Owned<NSBundle *> bundle(NSBundle::alloc()->initWithPath(path->stringByExpandingTildeInPath()));
    if (!bundle) return nil;
    // Autoreleased, so that it outlives the bundle object.
    return XAutorelease(XRetain(bundle->bundleIdentifier()));
}

} // namespace XStringBundle
