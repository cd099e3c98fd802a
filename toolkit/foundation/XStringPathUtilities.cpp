/*
 * Orders paths by depth, with text deciding only between equal depths, so a folder sorts before
 * what it holds.
 */
#include <Toolkit/XStringPathUtilities.h>

#include <Toolkit/XObjectUtilities.h>

#include <Foundation/NSArray.h>

namespace XStringPathUtilities {

UInt32 pathComponentsCount(const NSString *path) {
    if (!path) return 0;
    NSArray *components = path->pathComponents();
    if (!components) return 0;
    UInt32 n = 0;
    // pathComponents gives "/" for the root and also for a trailing slash, so "/a/b/" counts 2 as
    // well.
    for (id o : *components)
        if (!NSIsEqualTo(o, XSTR("/"))) ++n;
    return n;
}

NSComparisonResult compareAsPath(const NSString *path, const NSString *other) {
    if (!other) return NSComparisonResult(0x7FFFFFFF);
    UInt32 a = pathComponentsCount(path), b = pathComponentsCount(other);
    if (a == b) return path->compare(other);
    return a < b ? NSOrderedAscending : NSOrderedDescending;
}

} // namespace XStringPathUtilities
