// DES (FIPS 46) in electronic-codebook mode under an 8-byte key, on 8-byte
// blocks in place. Bit j of byte i (bit 0 the least significant) is bit
// 8 * i + j of the cipher's block, so the cipher is standard DES on bytes
// whose bit order is reversed; the most significant bit of each key byte is
// a parity bit and does not count. Weak keys are accepted.
//
// The key schedule belongs to the calling thread: set the key, then process
// the blocks, on the same thread.
//
// Result codes: 0 success, 1 failure.
#pragma once

#include <cstdint>

// Sets the calling thread's key; 1 for a null key.
int EncryptionSetKey(const uint8_t *key);
// Direction 0 encrypts, 1 (or any other non-zero value) decrypts. 1, with the
// block unchanged, for a null block or when the thread has no key yet.
int EncryptionEncryptCore(uint8_t *block, int direction);
int EncryptionEncrypt(uint8_t *block);
int EncryptionDecrypt(uint8_t *block);

// A new buffer (released with free) holding the source, zero-padded to a
// whole number of blocks, encrypted under the key. 1, with the outputs
// untouched, for a null or empty source, a null output or a length whose
// padded size does not fit in 32 bits; 1 with the outputs null and 0 when the
// buffer cannot be made or the key is null.
int MemAllocateEncryptedCopy(const void *source, uint32_t length, void **copy, uint32_t *copyLength,
                             const uint8_t *key);
// Decrypts the buffer in place. 1, with nothing touched, for a null buffer, a
// length of 0 or one that is not a multiple of 8, or a null key.
int MemDecrypt(void *buffer, uint32_t length, const uint8_t *key);
