// NSString(XStringURL): the contents of the URL a string spells.
#pragma once

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

namespace XStringURL {

// -URLContents: the bytes at a file URL (autoreleased); nil for another
// scheme, text that is not a URL, or a file that cannot be read.
NSData *URLContents(const NSString *receiver);

} // namespace XStringURL
