/*
 * Opens a resource fork by path, expanding "~" itself because getFSRef takes the path as it is.
 */
#include <Toolkit/XStringResources.h>

#include <Toolkit/XResourceFiles.h>
#include <Toolkit/XStringFiles.h>

namespace XStringResources {

ResFileRefNum openResourceFork(const NSString *path, BOOL forWriting) {
    FSRef ref;
    if (!path || !XStringFiles::getFSRef(path->stringByExpandingTildeInPath(), &ref)) return -1;
    return RFOpen(&ref, forWriting);
}

} // namespace XStringResources
