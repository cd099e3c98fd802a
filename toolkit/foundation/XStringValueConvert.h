// NSString(XStringValueConvert): the first number of a text, hexadecimal text
// as bytes, and the text converted with the Text Encoding Converter.
#pragma once

#include <Carbon/TextEncodingConverter.h>
#include <Foundation/NSData.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <cstdint>

namespace XStringValueConvert {

// -intNumber: the first run of ASCII digits as a signed 32-bit number
// (saturating), autoreleased: "version 10.4.2" gives 10, "-12" gives 12. Nil
// when there is no digit (or on a caught exception, logged).
NSNumber *intNumber(const NSString *receiver);
// -dataFromHexadecimalString: the bytes the pairs of hexadecimal digits spell
// from the start ("0aFF" gives 0A FF; a last unpaired digit is ignored);
// autoreleased. Nil when a character is not a hexadecimal digit.
NSMutableData *dataFromHexadecimalString(const NSString *receiver);
// -allocTECConvertedTextOfEncoding:characterSize:readBytes:writeBytes:TECError:
// a zero-filled buffer of characterSize (0 means 4) bytes per character plus
// one (released with free) holding the text converted from UTF-16 into the
// encoding; the converter is offered all but the last byte, so the text is
// always zero-terminated. The counts and the converter's
// status go through the outputs that are not null. Null, with memFullErr as
// the status, when the buffer cannot be made (or its size does not fit in
// 32 bits); a buffer with memFullErr when the text's characters cannot be
// copied.
void *allocTECConvertedText(const NSString *receiver, TextEncoding encoding, uint32_t characterSize,
                            uint32_t *readBytes, uint32_t *writeBytes, OSStatus *status);

} // namespace XStringValueConvert
