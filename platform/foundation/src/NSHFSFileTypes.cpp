// HFS type codes and their file-type strings.
#include <Foundation/NSHFSFileTypes.h>

#include <CoreFoundation/CFString.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

// Packs a four-byte code into a six-character quoted string and back: 0x54455854 becomes 'TEXT'
// with its quotes. MacRoman gives one character per byte in both directions. Zero becomes just two
// quotes, which the reverse function turns into 0 because the length is not 6.
NSString *NSFileTypeForHFSTypeCode(OSType hfsFileTypeCode) {
    if (hfsFileTypeCode == 0) return NSString::stringWithUTF8("''");
    UInt8 bytes[6] = {'\'',
                      UInt8(hfsFileTypeCode >> 24),
                      UInt8(hfsFileTypeCode >> 16),
                      UInt8(hfsFileTypeCode >> 8),
                      UInt8(hfsFileTypeCode),
                      '\''};
    rt::Owned<CFStringRef> s(
        CFStringCreateWithBytes(kCFAllocatorDefault, bytes, sizeof bytes, kCFStringEncodingMacRoman, false));
    return s ? XAutorelease(XBridge<NSString>(s.take())) : nullptr;
}

OSType NSHFSTypeCodeFromFileType(const NSString *fileTypeString) {
    if (!fileTypeString || fileTypeString->length() != 6 || fileTypeString->characterAtIndex(0) != '\'' ||
        fileTypeString->characterAtIndex(5) != '\'')
        return 0;
    UInt8 bytes[4];
    CFIndex used = 0;
    CFStringRef s = XToCF<CFStringRef>(fileTypeString);
    // The range skips the opening quote. With a loss byte of 0, a character outside MacRoman stops
    // the conversion early, so fewer than four are converted and the result is 0.
    if (CFStringGetBytes(s, CFRange{1, 4}, kCFStringEncodingMacRoman, 0, false, bytes, sizeof bytes, &used) != 4 ||
        used != 4)
        return 0;
    return (OSType(bytes[0]) << 24) | (OSType(bytes[1]) << 16) | (OSType(bytes[2]) << 8) | OSType(bytes[3]);
}
