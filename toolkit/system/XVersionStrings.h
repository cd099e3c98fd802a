// Version numbers and version records as text: "10.2.5b", "10.2.5b.3".
#pragma once

#include <CoreFoundation/CFString.h>

// "%X.%i.%i" (major in hexadecimal, which shows its decimal digits), then "d",
// "a" or "b" for the development, alpha and beta stages, then ".%i" with the
// non-release revision when asked. Owned by the caller; null for null.
CFMutableStringRef NumVersionCopyString(const NumVersion *version, Boolean withNonRelease);
CFMutableStringRef VersRecCopyVersionString(const VersRec *record, Boolean withNonRelease);
CFStringRef VersRecCopyShortString(const VersRec *record, CFStringEncoding encoding);
CFStringRef VersRecCopyLongString(const VersRec *record, CFStringEncoding encoding);
