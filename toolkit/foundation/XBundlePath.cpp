/*
 * Builds paths next to a bundle or its executable by removing the last path component and
 * appending a name.
 */
#include <Toolkit/XBundlePath.h>

namespace XBundlePath {

NSString *executablePath(const NSBundle *bundle, const NSString *name) {
    NSString *executable = bundle ? bundle->executablePath() : nil;
    if (!executable) return nil;
    return executable->stringByDeletingLastPathComponent()->stringByAppendingPathComponent(name);
}

NSString *directoryPath(const NSBundle *bundle) {
    NSString *path = bundle ? bundle->bundlePath() : nil;
    return path ? path->stringByDeletingLastPathComponent() : nil;
}

NSString *neighborPath(const NSBundle *bundle, const NSString *name) {
    // directoryPath already answers nil for a nil bundle or a missing path, so one test covers
    // both.
    NSString *directory = directoryPath(bundle);
    return directory ? directory->stringByAppendingPathComponent(name) : nil;
}

} // namespace XBundlePath
