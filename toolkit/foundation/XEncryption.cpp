/*
 * Encrypts and decrypts 8-byte blocks with Nettle's DES, reversing the bits of each byte on the
 * way in and out. EncryptionSetKey stores the schedule in thread-local state, and the block
 * functions refuse to work until it has run on that thread. The buffer functions set the key
 * themselves and then process the blocks one by one.
 */
#include <Toolkit/XEncryption.h>

#include <Toolkit/XBitUtilities.h>

#include <nettle/des.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Each byte with its bit order reversed, between the toolkit's bit order and
// the usual byte form of DES.
constexpr std::array<uint8_t, 256> kReversed = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        // Bit j goes to bit 7 - j, so entry 0x01 holds 0x80. The table is its own inverse and
        // serves both directions.
        for (unsigned j = 0; j < 8; ++j)
            if (b & (1u << j)) r |= 0x80u >> j;
        table[b] = static_cast<uint8_t>(r);
    }
    return table;
}();

// The flag separates a thread without a key from one whose schedule is ready. It starts false and
// is not cleared again.
struct ThreadKey {
    des_ctx context;
    bool set = false;
};
thread_local ThreadKey threadKey;

void reverseBits(uint8_t *out, const uint8_t *in) {
    for (unsigned i = 0; i < DES_BLOCK_SIZE; ++i)
        out[i] = kReversed[in[i]];
}

} // namespace

int EncryptionSetKey(const uint8_t *key) {
    if (!key) return 1;
    uint8_t standard[DES_KEY_SIZE];
    // The reversal puts the top bit of each key byte at the lowest position, where standard DES
    // has its parity bit.
    reverseBits(standard, key);
    // The schedule is made for weak keys too; a weak key is not a failure.
    (void)des_set_key(&threadKey.context, standard);
    // The key stays in force for later block calls on this thread, including a key set by one of
    // the buffer functions.
    threadKey.set = true;
    return 0;
}

int EncryptionEncryptCore(uint8_t *block, int direction) {
    if (!block || !threadKey.set) return 1;
    // The cipher runs on this local block, and the caller's bytes are replaced only once the
    // result is complete.
    uint8_t standard[DES_BLOCK_SIZE];
    reverseBits(standard, block);
    if (direction == 0)
        des_encrypt(&threadKey.context, DES_BLOCK_SIZE, standard, standard);
    else
        des_decrypt(&threadKey.context, DES_BLOCK_SIZE, standard, standard);
    reverseBits(block, standard);
    return 0;
}

int EncryptionEncrypt(uint8_t *block) { return EncryptionEncryptCore(block, 0); }

int EncryptionDecrypt(uint8_t *block) { return EncryptionEncryptCore(block, 1); }

int MemAllocateEncryptedCopy(const void *source, uint32_t length, void **copy, uint32_t *copyLength,
                             const uint8_t *key) {
    if (!source || length == 0 || !copy || !copyLength) return 1;
    // Rounding up must not wrap to a small size.
    if (length > UINT32_MAX - (DES_BLOCK_SIZE - 1)) return 1;
    *copy = nullptr;
    *copyLength = 0;
    // A length of 13 gives 20, which is masked down to 16, while a length of 8 gives 15 and stays
    // 8.
    uint32_t padded = (length + (DES_BLOCK_SIZE - 1)) & ~uint32_t(DES_BLOCK_SIZE - 1);
    auto *buffer = static_cast<uint8_t *>(std::calloc(padded, 1));
    if (!buffer) return 1;
    // The bytes after the source are the padding, already zero from calloc.
    std::memcpy(buffer, source, length);
    if (EncryptionSetKey(key) != 0) {
        std::free(buffer);
        return 1;
    }
    // Each block is encrypted independently, so equal blocks give equal output under the same key.
    for (uint32_t offset = 0; offset < padded; offset += DES_BLOCK_SIZE) {
        if (EncryptionEncryptCore(buffer + offset, 0) != 0) {
            std::free(buffer);
            return 1;
        }
    }
    *copy = buffer;
    *copyLength = padded;
    return 0;
}

int MemDecrypt(void *buffer, uint32_t length, const uint8_t *key) {
    // A partial last block would reach past the buffer: refused whole.
    if (!buffer || length == 0 || length % DES_BLOCK_SIZE != 0) return 1;
    // The key is set before the first block, so a null key leaves the buffer unchanged.
    if (EncryptionSetKey(key) != 0) return 1;
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (uint32_t offset = 0; offset < length; offset += DES_BLOCK_SIZE)
        if (EncryptionEncryptCore(bytes + offset, 1) != 0) return 1;
    return 0;
}
