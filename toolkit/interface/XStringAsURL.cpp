/*
 * Parses a string as a URL and hands it to the shared workspace, whose answer is returned
 * unchanged.
 */
#include <Toolkit/XStringAsURL.h>

#include <AppKit/NSWorkspace.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>

namespace XStringAsURL {

BOOL openAsURL(const NSString *receiver) {
    NSURL *url = receiver ? NSURL::URLWithString(receiver) : nullptr;
    if (!url) return NO;
    return NSWorkspace::sharedWorkspace()->openURL(url);
}

} // namespace XStringAsURL
