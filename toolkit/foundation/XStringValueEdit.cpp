#include <Toolkit/XStringValueEdit.h>

#include <Toolkit/XLog.h>

#include <Runtime/NSException.h>

#include <string>

namespace XStringValueEdit {

namespace {

// The UTF-8 bytes of one code point; a lone surrogate is written as the
// replacement character, as the string's UTF-8 form has it.
std::string utf8Of(char32_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

void empty(NSMutableString *receiver) {
    if (receiver) receiver->setString(XSTR(""));
}

void setUTF8String(NSMutableString *receiver, const char *utf8) {
    if (!receiver || !utf8) return;
    auto text = rt::owned(NSString::alloc()->initWithUTF8String(utf8));
    if (text) receiver->setString(text.get());
}

void setLength(NSMutableString *receiver, uint32_t length, const NSString *fill) {
    if (!receiver) return;
    if (!fill || fill->length() == 0) fill = XSTR(" ");
    while (receiver->length() != length) {
        if (receiver->length() > length) {
            receiver->deleteCharactersInRange(NSMakeRange(length, receiver->length() - length));
        } else {
            while (receiver->length() < length)
                receiver->appendString(fill);
        }
    }
}

BOOL deleteIfStartWith(NSMutableString *receiver, const NSString *prefix) {
    if (!receiver || !prefix || prefix->length() == 0 || !receiver->hasPrefix(prefix)) return NO;
    receiver->deleteCharactersInRange(NSMakeRange(0, prefix->length()));
    return YES;
}

BOOL deleteIfEndWith(NSMutableString *receiver, const NSString *suffix) {
    if (!receiver || !suffix || suffix->length() == 0 || !receiver->hasSuffix(suffix)) return NO;
    receiver->deleteCharactersInRange(NSMakeRange(receiver->length() - suffix->length(), suffix->length()));
    return YES;
}

BOOL filterChracters(NSMutableString *receiver, XCharacterTest test) {
    if (!receiver || !test || !receiver->UTF8String()) return NO;
    // Each character is tested by its own bytes, from the end so that the
    // positions still to visit stay valid.
    std::u16string &units = receiver->mutableUnits();
    BOOL deleted = NO;
    for (size_t end = units.size(); end > 0;) {
        size_t start = end - 1;
        char32_t c = units[start];
        if (c >= 0xDC00 && c <= 0xDFFF && start > 0 && units[start - 1] >= 0xD800 && units[start - 1] <= 0xDBFF) {
            --start;
            c = 0x10000 + ((char32_t(units[start]) - 0xD800) << 10) + (c - 0xDC00);
        }
        bool passes = true;
        for (char byte : utf8Of(c))
            if (!test(static_cast<signed char>(byte))) passes = false;
        if (!passes) {
            units.erase(start, end - start);
            deleted = YES;
        }
        end = start;
    }
    return deleted;
}

NSString *deleteToSubstring(NSMutableString *receiver, const NSString *string) {
    try {
        if (!receiver || !string || string->length() == 0) return nil;
        NSRange match = receiver->rangeOfString(string);
        if (match.location == NSNotFound) return nil;
        NSString *kept = receiver->substringWithRange(NSMakeRange(0, match.location));
        receiver->deleteCharactersInRange(NSMakeRange(0, NSMaxRange(match)));
        return kept;
    } catch (const rt::Raised &) {
        return nil;
    }
}

uint32_t findAndReplaceAll(NSMutableString *receiver, const NSString *target, const NSString *replacement) {
    uint32_t count = 0;
    try {
        if (!receiver || !target || !replacement || target->length() == 0) return 0;
        NSRange range = NSMakeRange(0, receiver->length());
        for (;;) {
            NSRange match = receiver->rangeOfString(target, NSBackwardsSearch, range);
            if (match.location == NSNotFound) return count;
            receiver->replaceCharactersInRange(match, replacement);
            ++count;
            range = NSMakeRange(0, match.location);
        }
    } catch (const rt::Raised &e) {
        static const LogCaller caller = {"-[NSMutableString(XStringValueEdit) find:andReplaceAll:]", __LINE__};
        LogUnexpectedException(&caller, e.exception());
        return 0;
    }
}

} // namespace XStringValueEdit
