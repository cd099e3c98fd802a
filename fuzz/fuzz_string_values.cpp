// libFuzzer target of the toolkit's string-value readers on outside text:
// the first byte picks the encoding the rest is decoded from (as a text file
// is read), then the text goes through the number, hexadecimal, line,
// filtering and replacing operations and the composed-character walk, each
// checked against what it promises.
#include <Toolkit/XStringUTF8String.h>
#include <Toolkit/XStringValueAnalyze.h>
#include <Toolkit/XStringValueConvert.h>
#include <Toolkit/XStringValueEdit.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Runtime/NSAutoreleasePool.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const NSStringEncoding kEncodings[] = {NSUTF8StringEncoding,          NSUTF16StringEncoding,
                                       NSMacOSRomanStringEncoding,    NSISOLatin1StringEncoding,
                                       NSWindowsCP1252StringEncoding, NSShiftJISStringEncoding};

void check(bool condition) {
    if (!condition) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    rt::AutoreleasePool pool;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size_t length = size - 1;

    // Counted UTF-8 stops at a zero byte and refuses what is not UTF-8.
    auto counted = rt::owned(XStringUTF8String::initWithUTF8String(NSString::alloc(), bytes, uint32_t(length)));
    if (counted) check(XStringUTF8String::UTF8Length(counted.get()) <= length);

    NSStringEncoding encoding = kEncodings[data[0] % (sizeof kEncodings / sizeof kEncodings[0])];
    auto text = rt::owned(NSString::alloc()->initWithBytes(bytes, length, encoding));
    if (!text) return 0;

    if (NSNumber *n = XStringValueConvert::intNumber(text.get())) check(n->intValue() >= 0);
    if (NSData *hex = XStringValueConvert::dataFromHexadecimalString(text.get()))
        check(hex->length() == std::strlen(text->UTF8String()) / 2);

    // The lines joined again give the text with every line end made "\n".
    NSMutableArray *lines = XStringValueAnalyze::lines(text.get());
    check(lines && lines->count() >= 1);
    NSMutableString *unified = XStringValueAnalyze::findAndReplaceAllString(text.get(), XSTR("\r\n"), XSTR("\n"));
    XStringValueEdit::findAndReplaceAll(unified, XSTR("\r"), XSTR("\n"));
    check(lines->componentsJoinedByString(XSTR("\n"))->isEqualToString(unified));

    NSMutableString *filtered = XStringValueAnalyze::chractersFilteredString(text.get(), isalnum);
    check(XStringValueAnalyze::allChracterIs(filtered, isalnum));

    NSMutableString *cut = XStringValueAnalyze::stringBySetLength(text.get(), uint32_t(length % 97), XSTR("ab"));
    check(cut->length() == length % 97);

    // Composed sequences tile the text.
    for (NSUInteger i = 0; i < text->length();) {
        NSRange r = text->rangeOfComposedCharacterSequenceAtIndex(i);
        check(r.location == i && r.length > 0);
        i = NSMaxRange(r);
    }
    NSString *trimmed = text->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
    check(trimmed->length() <= text->length());
    return 0;
}
