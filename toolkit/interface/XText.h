// NSText (XText): filling a text object from a text file.
#pragma once

#include <Foundation/NSString.h>

class NSText;

namespace XText {

// Reads the file as text in the encoding (XStringTextFile's initWithTextFile)
// and makes it the receiver's whole string; the text stays as it was when the
// path is nil or the file cannot be read as text in that encoding.
void setStringFromFile(NSText *receiver, const NSString *path, NSStringEncoding encoding);

} // namespace XText
