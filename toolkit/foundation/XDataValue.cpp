/*
 * Copies the bytes into a heap buffer, so that a caller such as decryptedData can modify them
 * freely.
 */
#include <Toolkit/XDataValue.h>

#include <cstdlib>
#include <cstring>

namespace XDataValue {

void *callocCopy(const NSData *receiver) {
    if (!receiver || !receiver->bytes() || receiver->length() == 0) return nullptr;
    void *copy = std::calloc(receiver->length(), 1);
    if (copy) std::memcpy(copy, receiver->bytes(), receiver->length());
    return copy;
}

} // namespace XDataValue
