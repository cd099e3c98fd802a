// The Text Encoding Converter over the string layer's encoders (iconv and the
// encodings converted by hand there).
//
// A conversion first encodes the whole input; when that fails or does not fit
// the output, a binary search over character boundaries finds the longest
// prefix that converts and fits, and the character after it decides the
// status (unmappable or buffer full).
#include <Carbon/TextEncodingConverter.h>

#include <CoreFoundation/StringEncodingInternal.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

struct OpaqueTECObjectRef {
    uint32_t magic;
    xstr::Encoding source; // one of the UTF-16 forms
    xstr::Encoding target;
};

namespace {

constexpr uint32_t kConverterMagic = 0x54454343; // 'TECC'

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The string layer's number for a TextEncoding: Unicode bases keep only their
// format, other encodings only their base.
xstr::Encoding normalize(TextEncoding enc) {
    TextEncodingBase base = GetTextEncodingBase(enc);
    if (base >= 0x100 && base <= 0x1FF) return 0x100 | (GetTextEncodingFormat(enc) << 26);
    return base;
}

bool isUTF16(xstr::Encoding enc) { return enc == xstr::kUnicode || enc == xstr::kUTF16BE || enc == xstr::kUTF16LE; }

bool hostIsBigEndian() {
    const uint16_t one = 1;
    uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

std::u16string readUnits(const uint8_t *bytes, size_t count, xstr::Encoding source) {
    bool big = source == xstr::kUTF16BE || (source == xstr::kUnicode && hostIsBigEndian());
    std::u16string units(count, u'\0');
    for (size_t i = 0; i < count; ++i) {
        uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
        units[i] = big ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
    }
    return units;
}

bool converterValid(TECObjectRef c) { return c && c->magic == kConverterMagic; }

} // namespace

extern "C" {

TextEncoding CreateTextEncoding(TextEncodingBase encodingBase, TextEncodingVariant encodingVariant,
                                TextEncodingFormat encodingFormat) {
    return (encodingBase & 0xFFFF) | ((encodingVariant & 0x3FF) << 16) | ((encodingFormat & 0x3F) << 26);
}

TextEncodingBase GetTextEncodingBase(TextEncoding encoding) { return encoding & 0xFFFF; }
TextEncodingVariant GetTextEncodingVariant(TextEncoding encoding) { return (encoding >> 16) & 0x3FF; }
TextEncodingFormat GetTextEncodingFormat(TextEncoding encoding) { return encoding >> 26; }

OSStatus TECCreateConverter(TECObjectRef *newEncodingConverter, TextEncoding inputEncoding,
                            TextEncoding outputEncoding) {
    if (!newEncodingConverter) return paramErr;
    *newEncodingConverter = nullptr;
    xstr::Encoding source = normalize(inputEncoding), target = normalize(outputEncoding);
    for (xstr::Encoding enc : {source, target}) {
        if (!xstr::displayName(enc) && !xstr::ianaName(enc)) return kTextUnsupportedEncodingErr;
    }
    if (!isUTF16(source) || !xstr::isAvailable(target)) return kTECNoConversionPathErr;
    auto *converter = new (std::nothrow) OpaqueTECObjectRef{kConverterMagic, source, target};
    if (!converter) return memFullErr;
    *newEncodingConverter = converter;
    return noErr;
}

OSStatus TECConvertText(TECObjectRef encodingConverter, ConstTextPtr inputBuffer, ByteCount inputBufferLength,
                        ByteCount *actualInputLength, TextPtr outputBuffer, ByteCount outputBufferLength,
                        ByteCount *actualOutputLength) {
    if (actualInputLength) *actualInputLength = 0;
    if (actualOutputLength) *actualOutputLength = 0;
    if (!converterValid(encodingConverter) || (!inputBuffer && inputBufferLength) ||
        (!outputBuffer && outputBufferLength))
        return paramErr;

    std::u16string units = readUnits(inputBuffer, inputBufferLength / 2, encodingConverter->source);
    // A high surrogate at the very end waits for its low half.
    size_t usable = units.size();
    if (usable && isHigh(units[usable - 1])) --usable;
    // Character boundaries up to the first lone surrogate, which cannot be
    // converted into anything.
    std::vector<size_t> bounds{0};
    bool loneSurrogate = false;
    for (size_t i = 0; i < usable;) {
        size_t step = isHigh(units[i]) && i + 1 < usable && isLow(units[i + 1]) ? 2 : 1;
        if (step == 1 && (isHigh(units[i]) || isLow(units[i]))) {
            loneSurrogate = true;
            break;
        }
        i += step;
        bounds.push_back(i);
    }

    std::u16string_view all(units);
    auto convert = [&](size_t k, std::string &out) {
        out.clear();
        return xstr::encode(all.substr(0, bounds[k]), encodingConverter->target, out) &&
               out.size() <= outputBufferLength;
    };
    std::string out;
    size_t done = bounds.size() - 1;
    OSStatus status = noErr;
    if (!convert(done, out)) {
        // Longest prefix of characters that converts and fits.
        size_t lo = 0, hi = done;
        while (lo < hi) {
            size_t mid = lo + (hi - lo + 1) / 2;
            if (convert(mid, out))
                lo = mid;
            else
                hi = mid - 1;
        }
        done = lo;
        std::string one;
        bool nextConverts =
            xstr::encode(all.substr(bounds[done], bounds[done + 1] - bounds[done]), encodingConverter->target, one);
        status = nextConverts ? kTECOutputBufferFullStatus : kTECUnmappableElementErr;
        convert(done, out);
    } else if (loneSurrogate) {
        status = kTECUnmappableElementErr;
    }
    if (!out.empty()) std::memcpy(outputBuffer, out.data(), out.size());
    if (actualInputLength) *actualInputLength = bounds[done] * 2;
    if (actualOutputLength) *actualOutputLength = out.size();
    return status;
}

OSStatus TECFlushText(TECObjectRef encodingConverter, TextPtr, ByteCount, ByteCount *actualOutputLength) {
    if (actualOutputLength) *actualOutputLength = 0;
    return converterValid(encodingConverter) ? noErr : paramErr;
}

OSStatus TECClearConverterContextInfo(TECObjectRef encodingConverter) {
    return converterValid(encodingConverter) ? noErr : paramErr;
}

OSStatus TECDisposeConverter(TECObjectRef newEncodingConverter) {
    if (!converterValid(newEncodingConverter)) return paramErr;
    newEncodingConverter->magic = 0;
    delete newEncodingConverter;
    return noErr;
}

} // extern "C"
