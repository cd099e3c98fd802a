/*
 * Changes a file's mode or owner by writing one boxed property to its URL, and runs CFString
 * commands through the shell.
 */
#include <Toolkit/XCFFileUtilities.h>

#include <Toolkit/XCFStringUtilities.h>

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFURLAccess.h>
#include <Runtime/Owned.h>

#include <cstdlib>

namespace {

// The null data argument leaves the file's contents alone and writes the property by itself. The
// type must match the variable behind value, since CFNumberCreate reads that many bytes from it.
Boolean writeProperty(CFURLRef url, CFStringRef key, CFNumberType type, const void *value) {
    if (!url) return false;
    rt::Owned<CFNumberRef> number(CFNumberCreate(kCFAllocatorDefault, type, value));
    if (!number) return false;
    const void *keys[] = {key};
    const void *values[] = {number.get()};
    rt::Owned<CFDictionaryRef> properties(CFDictionaryCreate(
        kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    if (!properties) return false;
    SInt32 error = 0;
    return CFURLWriteDataAndPropertiesToResource(url, nullptr, properties.get(), &error) && error == 0;
}

} // namespace

Boolean CFURLSetFilePOSIXMode(CFURLRef url, UInt16 mode) {
    long value = mode;
    return writeProperty(url, kCFURLFilePOSIXMode, kCFNumberLongType, &value);
}

Boolean CFURLSetFileOwnerID(CFURLRef url, UInt32 owner) {
    // CFNumber has no unsigned types, so the ID is widened first: 4294967294 would turn into -2 in
    // a signed 32-bit number.
    long long value = owner;
    return writeProperty(url, kCFURLFileOwnerID, kCFNumberLongLongType, &value);
}

int CFString_system(CFStringRef command) {
    if (!command) return -1;
    char *text = CFStringAllocCString(command, kCFStringEncodingUTF8);
    // UTF-8 can outgrow the buffer of 2 x length + 1: three characters of three bytes need 10
    // bytes and get 7. Another encoding may still fit.
    if (!text) text = CFStringAllocConvertableCString(command);
    if (!text) return -1;
    int status = system(text);
    free(text);
    return status;
}

int CFStringApplySystemCommand(CFStringRef command, CFStringRef prefix, CFStringRef suffix) {
    if (!command) return -1;
    rt::Owned<CFMutableStringRef> joined(CFStringCreateMutableCopy(kCFAllocatorDefault, 0, command));
    if (!joined) return -1;
    if (prefix) {
        // The space goes in first and the prefix then lands before it.
        CFStringInsert(joined.get(), 0, CFSTR(" "));
        CFStringInsert(joined.get(), 0, prefix);
    }
    if (suffix) {
        CFStringAppend(joined.get(), CFSTR(" "));
        CFStringAppend(joined.get(), suffix);
    }
    return CFString_system(joined.get());
}
