// NSString(XStringUTF8String): strings from counted UTF-8 bytes, and the
// UTF-8 form copied into buffers.
#pragma once

#include <Foundation/NSString.h>

#include <cstdint>

namespace XStringUTF8String {

// -initWithUTF8String:length: the receiver (alloc'd) with the text of the
// bytes, up to a zero byte among them; nil (the receiver released) for null
// bytes, invalid UTF-8 or a count of 0xFFFFFFFF (no room for the terminator).
NSString *initWithUTF8String(NSString *receiver, const char *bytes, uint32_t count);
// +stringWithUTF8String:length: an autoreleased string of the class.
NSString *stringWithUTF8String(Class receiver, const char *bytes, uint32_t count);
// -allocUTF8String: a zero-terminated copy (released with free), or null.
char *allocUTF8String(const NSString *receiver);
// -getUTF8String:maxLength: true when the text and its terminator fit; else
// the first size - 1 bytes (possibly ending inside a character) and a zero.
// Nothing is written for a null buffer or a size of 0.
BOOL getUTF8String(const NSString *receiver, char *buffer, uint32_t size);
// -memmoveUTF8String:maxLength: the bytes without a terminator; true when
// they all fit, else the first size bytes.
BOOL memmoveUTF8String(const NSString *receiver, char *buffer, uint32_t size);
// -UTF8Length: bytes of the UTF-8 form without the terminator.
uint32_t UTF8Length(const NSString *receiver);

} // namespace XStringUTF8String
