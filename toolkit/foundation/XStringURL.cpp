/*
 * Parses the text as a URL first and loads nothing when that fails.
 */
#include <Toolkit/XStringURL.h>

#include <Foundation/NSURL.h>

namespace XStringURL {

NSData *URLContents(const NSString *receiver) {
    NSURL *url = receiver ? NSURL::URLWithString(receiver) : nil;
    return url ? NSData::dataWithContentsOfURL(url) : nil;
}

} // namespace XStringURL
