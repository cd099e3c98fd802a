/*
 * Hands a path to the shared workspace, to open or to reveal; open expands a leading tilde first,
 * while show passes the path as given.
 */
#include <Toolkit/XStringPath.h>

#include <AppKit/NSWorkspace.h>
#include <Foundation/NSString.h>

namespace XStringPath {

BOOL open(const NSString *receiver) {
    if (!receiver) return NO;
    return NSWorkspace::sharedWorkspace()->openFile(receiver->stringByExpandingTildeInPath());
}

BOOL show(const NSString *receiver) {
    if (!receiver) return NO;
    return NSWorkspace::sharedWorkspace()->selectFile(receiver, XSTR(""));
}

} // namespace XStringPath
