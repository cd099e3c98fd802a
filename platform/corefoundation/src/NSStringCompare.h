// Comparison and search of UTF-16 units under the NSString/CFString options
// (case-insensitive 1, backwards 4, anchored 8, numeric 64; literal 2 and
// the others change nothing here).
#pragma once

#include <Runtime/NSObject.h>

#include <string_view>

namespace xstr {

// -1, 0 or 1.
int compareUnits(std::u16string_view a, std::u16string_view b, NSUInteger options);
// The index of the needle inside [location, location + length) of the
// haystack, or NSNotFound. An empty needle is never found.
NSUInteger findUnits(std::u16string_view haystack, std::u16string_view needle, NSUInteger location, NSUInteger length,
                     NSUInteger options);

} // namespace xstr
