/*
 * Copies the UTF-16 units into a zeroed block one unit longer than the text, so the spare unit
 * terminates it, even for an empty string.
 */
#include <Toolkit/XStringUnicodeString.h>

#include <cstdlib>

namespace XStringUnicodeString {

UniChar *allocCharacters(const NSString *receiver) {
    if (!receiver) return nullptr;
    auto *characters = static_cast<UniChar *>(std::calloc(receiver->length() + 1, sizeof(UniChar)));
    if (characters && receiver->length() > 0) receiver->getCharacters(characters, NSMakeRange(0, receiver->length()));
    return characters;
}

} // namespace XStringUnicodeString
