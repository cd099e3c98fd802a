/*
 * Maps between encodings and their localized names by walking the platform's zero-terminated list,
 * so a name taken from the first function resolves to the first encoding that carries it.
 */
#include <Toolkit/XStringEncoding.h>

namespace XStringEncoding {

NSMutableArray *availableStringEncodingLocalizedNames() {
    NSMutableArray *names = NSMutableArray::array();
    const NSStringEncoding *encodings = NSString::availableStringEncodings();
    for (const NSStringEncoding *e = encodings; e && *e; ++e)
        if (NSString *name = NSString::localizedNameOfStringEncoding(*e)) names->addObject(name);
    return names;
}

NSStringEncoding stringEncodingForLocalizedName(const NSString *name) {
    const NSStringEncoding *encodings = NSString::availableStringEncodings();
    // 0 also ends the list, so as a result it cannot be mistaken for a listed encoding.
    if (!name || !encodings) return 0;
    for (const NSStringEncoding *e = encodings; *e; ++e) {
        NSString *candidate = NSString::localizedNameOfStringEncoding(*e);
        if (candidate && candidate->isEqualToString(name)) return *e;
    }
    return 0;
}

} // namespace XStringEncoding
