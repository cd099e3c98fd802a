/*
 * Converts a string to encrypted bytes and back through its zero-terminated UTF-8 form. The
 * padding is zeros, so decryption recovers the text by cutting at the first zero instead of
 * storing a length. Working buffers sit in a freeing pointer, so each return path releases them.
 */
#include <Toolkit/XStringEncryption.h>

#include <Toolkit/XClassAllocation.h>
#include <Toolkit/XDataValue.h>
#include <Toolkit/XEncryption.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace XStringEncryption {

namespace {
struct Free {
    void operator()(void *p) const { std::free(p); }
};
} // namespace

NSData *encryptedData(const NSString *receiver, const uint8_t *key) {
    if (!receiver) return nil;
    if (receiver->length() == 0) return NSData::data();
    const char *utf8 = receiver->UTF8String();
    if (!utf8) return nil;
    size_t length = std::strlen(utf8);
    if (length > UINT32_MAX) return nil;
    void *buffer = nullptr;
    uint32_t encryptedLength = 0;
    int status = MemAllocateEncryptedCopy(utf8, static_cast<uint32_t>(length), &buffer, &encryptedLength, key);
    // Ownership is taken before the status is examined, so a buffer handed back along with an
    // error is freed too.
    std::unique_ptr<void, Free> held(buffer);
    if (status != 0 || !buffer || encryptedLength == 0) return nil;
    return NSData::dataWithBytes(buffer, encryptedLength);
}

NSString *initWithEncryptedData(NSString *receiver, const NSData *data, const uint8_t *key) {
    if (!receiver) return nil;
    std::unique_ptr<void, Free> copy(data ? XDataValue::callocCopy(data) : nullptr);
    if (!data || data->length() == 0 || !copy) return static_cast<NSString *>(receiver->init());
    if (data->length() > UINT32_MAX) return rt::initFailed(receiver);
    uint32_t length = static_cast<uint32_t>(data->length());
    // Decryption happens in place, which is why it runs on a copy and not on the caller's const
    // data.
    if (MemDecrypt(copy.get(), length, key) != 0) return rt::initFailed(receiver);
    const auto *bytes = static_cast<const char *>(copy.get());
    // "hello" padded to 8 bytes has its first zero at 5, so 5 bytes are text. With no zero found,
    // the whole length is text.
    const void *zero = std::memchr(bytes, 0, length);
    size_t textLength = zero ? static_cast<size_t>(static_cast<const char *>(zero) - bytes) : length;
    return receiver->initWithBytes(bytes, textLength, NSUTF8StringEncoding);
}

NSString *stringWithEncryptedData(Class receiver, const NSData *data, const uint8_t *key) {
    NSString *made = XAllocInstanceOf<NSString>(receiver);
    return made ? XAutorelease(initWithEncryptedData(made, data, key)) : nil;
}

} // namespace XStringEncryption
