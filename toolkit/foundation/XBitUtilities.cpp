/*
 * Reads, changes and reverses bits in single bytes and in buffers. The buffer functions apply the
 * byte functions to each element, so both share one numbering of bits.
 */
#include <Toolkit/XBitUtilities.h>

#include <algorithm>

namespace {
// Indices wrap at 32 before the range test: 33 becomes 1 and reaches bit 1, while 8 stays 8 and
// reaches no bit.
constexpr uint8_t kIndexMask = 0x1F;
}

void CharExchange(uint8_t *a, uint8_t *b) {
    // Equal values need no exchange, so nothing is written for them.
    if (!a || !b || a == b || *a == *b) return;
    std::swap(*a, *b);
}

int CharGetBitFlagAtIndex(uint8_t c, uint8_t index) {
    index &= kIndexMask;
    return index < 8 ? (c >> index) & 1 : 0;
}

void CharSetBitFlagAtIndex(uint8_t *c, uint8_t index) {
    index &= kIndexMask;
    if (c && index < 8) *c = static_cast<uint8_t>(*c | (1u << index));
}

void CharUnsetBitFlagAtIndex(uint8_t *c, uint8_t index) {
    index &= kIndexMask;
    if (c && index < 8) *c = static_cast<uint8_t>(*c & ~(1u << index));
}

void CharCopyBitFlags(uint8_t c, uint8_t *flags) {
    if (!flags) return;
    for (uint8_t j = 0; j < 8; ++j)
        flags[j] = static_cast<uint8_t>((c >> j) & 1);
}

uint8_t CharFromBitFlags(const uint8_t *flags) {
    if (!flags) return 0;
    unsigned c = 0;
    for (unsigned j = 0; j < 8; ++j)
        if (flags[j]) c |= 1u << j;
    return static_cast<uint8_t>(c);
}

uint8_t CharSwapBitOrder(uint8_t c) {
    unsigned r = 0;
    // For 0x06, bits 1 and 2 move to bits 6 and 5, which gives 0x60.
    for (unsigned j = 0; j < 8; ++j)
        if (c & (1u << j)) r |= 0x80u >> j;
    return static_cast<uint8_t>(r);
}

void MemSwapByteOrder(void *buffer, uint32_t length) {
    if (!buffer || length == 0) return;
    auto *bytes = static_cast<uint8_t *>(buffer);
    std::reverse(bytes, bytes + length);
}

void MemSwapBitOrder(void *buffer, uint32_t length) {
    if (!buffer || length == 0) return;
    // Both steps are needed to reverse the whole bit string: the bytes 01 00 become 00 01 and then
    // 00 80, so bit 0 has moved to bit 15.
    MemSwapByteOrder(buffer, length);
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] = CharSwapBitOrder(bytes[i]);
}

void MemCopyBitFlags(const void *source, uint32_t count, uint8_t *flags) {
    if (!source || count == 0 || !flags) return;
    const auto *bytes = static_cast<const uint8_t *>(source);
    // The index is widened before use because 8 * i would wrap in 32 bits once i reaches
    // 0x20000000.
    for (uint32_t i = 0; i < count; ++i)
        CharCopyBitFlags(bytes[i], flags + 8 * static_cast<size_t>(i));
}

void MemSetBitFlags(void *destination, uint32_t count, const uint8_t *flags) {
    if (!destination || count == 0 || !flags) return;
    auto *bytes = static_cast<uint8_t *>(destination);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = CharFromBitFlags(flags + 8 * static_cast<size_t>(i));
}
