/*
 * Resolves the path to an FSRef, then reads or sets the label through the FSGet and FSSet label
 * functions. The getters have no error result, so a 0 may also mean that the path named nothing.
 */
#include <Toolkit/XStringFinder.h>

#include <Toolkit/XFSOperations.h>
#include <Toolkit/XStringFiles.h>

namespace XStringFinder {

UInt32 labelColorIndex(const NSString *path) {
    FSRef ref;
    return XStringFiles::getFSRef(path, &ref) ? FSGetLabelColorIndex(&ref) : 0;
}

UInt8 labelColorValue(const NSString *path) {
    FSRef ref;
    return XStringFiles::getFSRef(path, &ref) ? FSGetLabelColorValue(&ref) : 0;
}

BOOL setLabelColorIndex(const NSString *path, UInt32 index) {
    FSRef ref;
    // The && keeps the setter from running with an unfilled ref.
    return XStringFiles::getFSRef(path, &ref) && FSSetLabelColorIndex(&ref, index) ? YES : NO;
}

BOOL setLabelColorValue(const NSString *path, UInt8 value) {
    FSRef ref;
    return XStringFiles::getFSRef(path, &ref) && FSSetLabelColorValue(&ref, value) ? YES : NO;
}

} // namespace XStringFinder
