// NSString(XStringEncryption): a string's UTF-8 text encrypted with DES under
// an 8-byte key (see XEncryption.h), and back.
#pragma once

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

#include <cstdint>

namespace XStringEncryption {

// -encryptedData: the UTF-8 text without its terminating zero, zero-padded
// and encrypted (autoreleased); empty data for the empty string, nil on
// failure.
NSData *encryptedData(const NSString *receiver, const uint8_t *key);
// -initWithEncryptedData:decryptKey: the receiver (alloc'd) with the text
// that decrypts from the data, up to its first zero byte; the empty string
// for nil or empty data; nil (the receiver released) when decryption fails
// or the text is not UTF-8.
NSString *initWithEncryptedData(NSString *receiver, const NSData *data, const uint8_t *key);
// +stringWithEncryptedData:decryptKey: an autoreleased string of the class.
NSString *stringWithEncryptedData(Class receiver, const NSData *data, const uint8_t *key);

} // namespace XStringEncryption
