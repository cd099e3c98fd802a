// Four-character HFS type codes as file-type strings: the code's four
// characters (Mac OS Roman) between single quotes, "'TEXT'".
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFBase.h>

class NSString;

// Autoreleased; "''" for the code 0.
X_EXPORT NSString *NSFileTypeForHFSTypeCode(OSType hfsFileTypeCode);
// The code of a string of that form; 0 for any other string (and for nil).
X_EXPORT OSType NSHFSTypeCodeFromFileType(const NSString *fileTypeString);
