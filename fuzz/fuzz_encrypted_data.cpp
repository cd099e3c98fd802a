// libFuzzer target of the toolkit's readers of encrypted bytes: the first 8
// bytes are the key, the rest the data. Decryption must refuse a partial
// block, keep the length otherwise and give the data back when encrypted
// again (ECB, no chaining); the string reader stops at the first zero and
// refuses what is not UTF-8.
#include <Toolkit/XDataEncrypt.h>
#include <Toolkit/XEncryption.h>
#include <Toolkit/XStringEncryption.h>

#include <Runtime/NSAutoreleasePool.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 8 || size > 65536) return 0;
    rt::AutoreleasePool pool;
    const uint8_t *key = data;
    const uint8_t *bytes = data + 8;
    const size_t length = size - 8;
    NSData *input = NSData::dataWithBytes(bytes, length);

    NSData *plain = XDataEncrypt::decryptedData(input, key);
    if (length == 0 || length % 8 != 0) {
        check(!plain);
        // A refused buffer is left as it was.
        if (length > 0) {
            std::vector<uint8_t> copy(bytes, bytes + length);
            check(MemDecrypt(copy.data(), uint32_t(length), key) != 0);
            check(std::memcmp(copy.data(), bytes, length) == 0);
        }
    } else {
        check(plain && plain->length() == length);
        NSData *again = XDataEncrypt::encryptedData(plain, key);
        check(again && again->isEqualToData(input));
    }

    NSString *text = XStringEncryption::stringWithEncryptedData(NSString::class_(), input, key);
    if (length == 0) check(text && text->length() == 0);
    if (length % 8 != 0) check(!text);
    if (text && length > 0) {
        const char *utf8 = text->UTF8String();
        check(utf8 && std::strlen(utf8) <= length);
        // The text is the decrypted bytes up to their first zero (a leading
        // byte-order mark may be dropped by the decoder).
        const auto *decrypted = static_cast<const char *>(plain->bytes());
        size_t textLength = strnlen(decrypted, length);
        if (textLength >= 3 && std::memcmp(decrypted, "\xEF\xBB\xBF", 3) == 0 && std::strlen(utf8) != textLength) {
            decrypted += 3;
            textLength -= 3;
        }
        check(std::strlen(utf8) == textLength && std::memcmp(utf8, decrypted, textLength) == 0);
    }
    return 0;
}
