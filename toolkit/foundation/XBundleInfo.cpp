/*
 * Names a bundle by its identifier and falls back to its path, so nil remains only when both are
 * absent.
 */
#include <Toolkit/XBundleInfo.h>

namespace XBundleInfo {

NSString *identifiedName(const NSBundle *bundle) {
    if (!bundle) return nil;
    if (NSString *identifier = bundle->bundleIdentifier()) return identifier;
    NSString *path = bundle->bundlePath();
    return path ? path->lastPathComponent()->stringByDeletingPathExtension() : nil;
}

} // namespace XBundleInfo
