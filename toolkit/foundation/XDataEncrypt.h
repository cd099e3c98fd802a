// NSData(XDataEncrypt): the bytes encrypted or decrypted with DES under an
// 8-byte key (see XEncryption.h). Results are autoreleased.
#pragma once

#include <Foundation/NSData.h>

#include <cstdint>

namespace XDataEncrypt {

// -encryptedData: the bytes zero-padded to whole blocks and encrypted; nil
// for empty data or on failure.
NSData *encryptedData(const NSData *receiver, const uint8_t *key);
// -decryptedData: the decrypted bytes, of the same length (the padding
// stays); nil for empty data, a length that is not whole blocks, or on
// failure.
NSData *decryptedData(const NSData *receiver, const uint8_t *key);

} // namespace XDataEncrypt
