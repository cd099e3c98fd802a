/*
 * Encrypts or decrypts the bytes of a data object through heap buffers, leaving the receiver
 * unchanged, and wraps the result in new data.
 */
#include <Toolkit/XDataEncrypt.h>

#include <Toolkit/XDataValue.h>
#include <Toolkit/XEncryption.h>

#include <cstdlib>
#include <memory>

namespace XDataEncrypt {

namespace {
struct Free {
    void operator()(void *p) const { std::free(p); }
};
} // namespace

NSData *encryptedData(const NSData *receiver, const uint8_t *key) {
    // The cipher functions take 32-bit lengths, so a longer receiver is refused before the casts
    // below could cut its length short.
    if (!receiver || receiver->length() > UINT32_MAX) return nil;
    void *buffer = nullptr;
    uint32_t length = 0;
    int status =
        MemAllocateEncryptedCopy(receiver->bytes(), static_cast<uint32_t>(receiver->length()), &buffer, &length, key);
    // Ownership is taken before the checks so that each return below frees the buffer.
    std::unique_ptr<void, Free> held(buffer);
    if (status != 0 || !buffer || length == 0) return nil;
    return NSData::dataWithBytes(buffer, length);
}

NSData *decryptedData(const NSData *receiver, const uint8_t *key) {
    if (!receiver || receiver->length() > UINT32_MAX) return nil;
    std::unique_ptr<void, Free> copy(XDataValue::callocCopy(receiver));
    if (!copy) return nil;
    uint32_t length = static_cast<uint32_t>(receiver->length());
    // Decryption works in place, which is why it runs on the copy.
    if (MemDecrypt(copy.get(), length, key) != 0) return nil;
    return NSData::dataWithBytes(copy.get(), length);
}

} // namespace XDataEncrypt
