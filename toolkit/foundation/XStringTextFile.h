// NSString(XStringTextFile): text files in a given encoding.
#pragma once

#include <Foundation/NSString.h>

namespace XStringTextFile {

// -initWithTextFile:encoding: the receiver (alloc'd) with the file's text, or
// nil (the receiver released) when nothing is at the path, it is not a
// regular file, it is larger than the reader's bound, it cannot be read, or
// its bytes are not valid in the encoding.
NSString *initWithTextFile(NSString *receiver, const NSString *path, NSStringEncoding encoding);
// +stringWithTextFile:encoding: an autoreleased string of the class.
NSString *stringWithTextFile(Class receiver, const NSString *path, NSStringEncoding encoding);
// -writeAsTextFile:encoding:allowLossyConversion:atomically: false when a
// character cannot be written in the encoding (without lossy conversion) or
// the file cannot be written.
BOOL writeAsTextFile(const NSString *receiver, const NSString *path, NSStringEncoding encoding, BOOL lossy,
                     BOOL atomically);

// The largest file initWithTextFile reads.
inline constexpr size_t kXTextFileMaximumSize = 64u << 20;

} // namespace XStringTextFile
