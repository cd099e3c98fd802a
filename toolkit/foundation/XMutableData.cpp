/*
 * Shortens a data object from the front by sliding the remaining bytes to offset 0 and then
 * cutting the length.
 */
#include <Toolkit/XMutableData.h>

#include <cstring>

namespace XMutableData {

void deleteHead(NSMutableData *receiver, uint32_t count) {
    if (!receiver || !receiver->mutableBytes()) return;
    NSUInteger length = receiver->length();
    if (length > count) {
        auto *bytes = static_cast<uint8_t *>(receiver->mutableBytes());
        // The ranges may overlap, so memcpy would not do: with 10 bytes and a count of 3, bytes 3
        // to 9 become 0 to 6. The move must come before the length is cut.
        std::memmove(bytes, bytes + count, length - count);
        receiver->setLength(length - count);
    } else {
        receiver->setLength(0);
    }
}

} // namespace XMutableData
