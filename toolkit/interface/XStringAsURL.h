// NSString (XStringAsURL): opening the URL the receiver spells.
#pragma once

#include <Runtime/NSObject.h>

class NSString;

namespace XStringAsURL {

// Makes a URL of the receiver (URLWithString:) and opens it with the
// desktop's opener (openURL: of the shared workspace); NO when the receiver
// is no valid URL or nothing opened it.
BOOL openAsURL(const NSString *receiver);

} // namespace XStringAsURL
