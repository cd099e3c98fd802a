/*
 * Resolves the path to an FSRef and inspects the file only when that succeeds.
 */
#include <Toolkit/XStringPathAnalyze.h>

#include <Toolkit/XFSOperations.h>
#include <Toolkit/XStringFiles.h>

namespace XStringPathAnalyze {

BOOL isMachOBinary(const NSString *path) {
    FSRef ref;
    return XStringFiles::getFSRef(path, &ref) && FSIsMachOBinary(&ref) ? YES : NO;
}

} // namespace XStringPathAnalyze
