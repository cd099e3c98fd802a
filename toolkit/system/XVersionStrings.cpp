/*
 * Builds version text from the packed fields of a NumVersion, or from a VersRec that holds one.
 * Null input gives null, and the caller must release the strings returned.
 */
#include <Toolkit/XVersionStrings.h>

CFMutableStringRef NumVersionCopyString(const NumVersion *version, Boolean withNonRelease) {
    if (!version) return nullptr;
    CFMutableStringRef text = CFStringCreateMutable(nullptr, 0);
    if (!text) return nullptr;
    // The fields hold decimal digits in four-bit halves. majorRev 0x10 printed with %X gives "10",
    // where %i would give "16"; minorAndBugRev 0x25 splits into 2 and 5, for "10.2.5".
    CFStringAppendFormat(text, nullptr, CFSTR("%X.%i.%i"), unsigned(version->majorRev),
                         int(version->minorAndBugRev >> 4), int(version->minorAndBugRev & 0x0F));
    switch (version->stage) {
    case developStage:
        CFStringAppend(text, CFSTR("d"));
        break;
    case alphaStage:
        CFStringAppend(text, CFSTR("a"));
        break;
    case betaStage:
        CFStringAppend(text, CFSTR("b"));
        break;
    default:
        // Other stages, the final one among them, add no letter.
        break;
    }
    if (withNonRelease) CFStringAppendFormat(text, nullptr, CFSTR(".%i"), int(version->nonRelRev));
    return text;
}

CFMutableStringRef VersRecCopyVersionString(const VersRec *record, Boolean withNonRelease) {
    return record ? NumVersionCopyString(&record->numericVersion, withNonRelease) : nullptr;
}

CFStringRef VersRecCopyShortString(const VersRec *record, CFStringEncoding encoding) {
    return record ? CFStringCreateWithPascalString(nullptr, record->shortVersion, encoding) : nullptr;
}

CFStringRef VersRecCopyLongString(const VersRec *record, CFStringEncoding encoding) {
    return record ? CFStringCreateWithPascalString(nullptr, record->longVersion, encoding) : nullptr;
}
