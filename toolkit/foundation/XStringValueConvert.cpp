#include <Toolkit/XStringValueConvert.h>

#include <Toolkit/XLog.h>
#include <Toolkit/XStringUnicodeString.h>
#include <Toolkit/XStringValueAnalyze.h>

#include <Runtime/NSException.h>

#include <cctype>
#include <cstdlib>
#include <memory>

namespace XStringValueConvert {

NSNumber *intNumber(const NSString *receiver) {
    try {
        if (!receiver || receiver->length() == 0) return nil;
        const std::u16string &units = receiver->units();
        size_t start = units.size();
        for (size_t i = 0; i < units.size(); ++i) {
            if (static_cast<uint16_t>(units[i] - u'0') <= 9) {
                start = i;
                break;
            }
        }
        if (start == units.size()) return nil;
        size_t end = start;
        while (end < units.size() && static_cast<uint16_t>(units[end] - u'0') <= 9)
            ++end;
        return NSNumber::numberWithInt(receiver->substringWithRange(NSMakeRange(start, end - start))->intValue());
    } catch (const rt::Raised &e) {
        static const LogCaller caller = {"-[NSString(XStringValueConvert) intNumber]", __LINE__};
        LogUnexpectedException(&caller, e.exception());
        return nil;
    }
}

NSMutableData *dataFromHexadecimalString(const NSString *receiver) {
    if (!XStringValueAnalyze::allChracterIs(receiver, isxdigit)) return nil;
    const char *utf8 = receiver->UTF8String();
    NSMutableData *data = utf8 ? NSMutableData::data() : nil;
    if (!data) return nil;
    for (size_t i = 1; utf8[i - 1] && utf8[i]; i += 2) {
        char pair[3] = {utf8[i - 1], utf8[i], 0};
        auto byte = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
        data->appendBytes(&byte, 1);
    }
    return data;
}

void *allocTECConvertedText(const NSString *receiver, TextEncoding encoding, uint32_t characterSize,
                            uint32_t *readBytes, uint32_t *writeBytes, OSStatus *status) {
    auto report = [&](uint32_t read, uint32_t written, OSStatus result) {
        if (readBytes) *readBytes = read;
        if (writeBytes) *writeBytes = written;
        if (status) *status = result;
    };
    if (!receiver) {
        report(0, 0, paramErr);
        return nullptr;
    }
    if (characterSize == 0) characterSize = 4;
    // The size must fit in 32 bits, or a tiny buffer would be made.
    uint64_t size = uint64_t(characterSize) * receiver->length() + 1;
    uint64_t inputLength = uint64_t(receiver->length()) * 2;
    void *buffer = size <= UINT32_MAX ? std::calloc(size, 1) : nullptr;
    if (!buffer) {
        report(0, 0, memFullErr);
        return nullptr;
    }
    std::unique_ptr<UniChar, void (*)(void *)> characters(XStringUnicodeString::allocCharacters(receiver), std::free);
    if (!characters) {
        report(0, 0, memFullErr);
        return buffer;
    }
    TECObjectRef converter = nullptr;
    OSStatus result = TECCreateConverter(&converter, kTextEncodingUnicodeDefault, encoding);
    ByteCount read = 0, written = 0;
    // The converter is offered all but the last byte, so the text stays
    // terminated whatever it writes.
    if (result == noErr && converter)
        result = TECConvertText(converter, reinterpret_cast<ConstTextPtr>(characters.get()), inputLength, &read,
                                static_cast<TextPtr>(buffer), size - 1, &written);
    if (converter) TECDisposeConverter(converter);
    report(static_cast<uint32_t>(read), static_cast<uint32_t>(written), result);
    return buffer;
}

} // namespace XStringValueConvert
