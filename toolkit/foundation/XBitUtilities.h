// Bits and bytes: single bits of a byte, bit arrays (one byte per bit, 0 or
// non-zero) and reversing bit and byte order. Bit 0 is the least significant.
// An index is a byte of which only the low five bits count; bits 8 to 31 of a
// byte are 0 and cannot be set.
#pragma once

#include <cstdint>

// Swaps the bytes; nothing for a null pointer or the same pointer twice.
void CharExchange(uint8_t *a, uint8_t *b);
int CharGetBitFlagAtIndex(uint8_t c, uint8_t index);
void CharSetBitFlagAtIndex(uint8_t *c, uint8_t index);
void CharUnsetBitFlagAtIndex(uint8_t *c, uint8_t index);
// flags[j] = bit j of c.
void CharCopyBitFlags(uint8_t c, uint8_t *flags);
// Bit j set where flags[j] is non-zero.
uint8_t CharFromBitFlags(const uint8_t *flags);
// Bit j moves to bit 7 - j.
uint8_t CharSwapBitOrder(uint8_t c);
// Reverses the order of the bytes in place.
void MemSwapByteOrder(void *buffer, uint32_t length);
// Reverses the buffer as a string of bits: byte order and the bits of each
// byte.
void MemSwapBitOrder(void *buffer, uint32_t length);
// flags[8 * i + j] = bit j of source[i]; flags holds 8 * count bytes.
void MemCopyBitFlags(const void *source, uint32_t count, uint8_t *flags);
// destination[i] = the bits of flags[8 * i] to flags[8 * i + 7].
void MemSetBitFlags(void *destination, uint32_t count, const uint8_t *flags);
