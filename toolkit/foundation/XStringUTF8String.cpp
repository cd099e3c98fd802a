/*
 * Moves text between NSString and C buffers as UTF-8. Incoming bytes are copied and terminated
 * first, so the source needs no terminator of its own. Outgoing calls measure the UTF-8 form, then
 * copy it to fresh heap memory or into a caller's buffer of stated size.
 */
#include <Toolkit/XStringUTF8String.h>

#include <Toolkit/XClassAllocation.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace XStringUTF8String {

NSString *initWithUTF8String(NSString *receiver, const char *bytes, uint32_t count) {
    if (!receiver) return nil;
    // count + 1 must not wrap to an empty buffer.
    if (!bytes || count == UINT32_MAX) return rt::initFailed(receiver);
    // The zero fill of calloc supplies the terminator after the copied bytes.
    std::unique_ptr<char, void (*)(void *)> copy(static_cast<char *>(std::calloc(size_t(count) + 1, 1)), std::free);
    if (!copy) return rt::initFailed(receiver);
    std::memcpy(copy.get(), bytes, count);
    return receiver->initWithUTF8String(copy.get());
}

NSString *stringWithUTF8String(Class receiver, const char *bytes, uint32_t count) {
    NSString *made = XAllocInstanceOf<NSString>(receiver);
    return made ? XAutorelease(initWithUTF8String(made, bytes, count)) : nil;
}

char *allocUTF8String(const NSString *receiver) {
    const char *utf8 = receiver ? receiver->UTF8String() : nullptr;
    if (!utf8) return nullptr;
    size_t length = std::strlen(utf8);
    auto *copy = static_cast<char *>(std::calloc(length + 1, 1));
    if (copy) std::memcpy(copy, utf8, length + 1);
    return copy;
}

BOOL getUTF8String(const NSString *receiver, char *buffer, uint32_t size) {
    const char *utf8 = receiver ? receiver->UTF8String() : nullptr;
    if (!buffer || size == 0 || !utf8) return NO;
    size_t length = std::strlen(utf8);
    // "hello" needs a size of 6. A size of 4 leaves "hel" and a zero, and the answer is NO.
    if (size >= length + 1) {
        std::memcpy(buffer, utf8, length + 1);
        return YES;
    }
    std::memcpy(buffer, utf8, size);
    buffer[size - 1] = '\0';
    return NO;
}

BOOL memmoveUTF8String(const NSString *receiver, char *buffer, uint32_t size) {
    const char *utf8 = receiver ? receiver->UTF8String() : nullptr;
    if (!buffer || size == 0 || !utf8) return NO;
    size_t length = std::strlen(utf8);
    // The terminator is not counted here, so "hello" fits a size of 5. The caller must keep the
    // length itself, for instance from UTF8Length.
    if (size >= length) {
        std::memmove(buffer, utf8, length);
        return YES;
    }
    std::memmove(buffer, utf8, size);
    return NO;
}

uint32_t UTF8Length(const NSString *receiver) {
    const char *utf8 = receiver ? receiver->UTF8String() : nullptr;
    // A nil receiver gives 0, the same as the empty string.
    return utf8 ? static_cast<uint32_t>(std::strlen(utf8)) : 0;
}

} // namespace XStringUTF8String
