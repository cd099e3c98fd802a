// One reader of property lists under libFuzzer (the form is chosen at build
// time). Whatever the input, the reader must give a list or an error text;
// a list it gives must survive the binary writer and reader unchanged and
// come back from the XML writer and reader.
#include "CFPropertyListInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Equality that also holds for NaN.
bool same(const NSObject *a, const NSObject *b) {
    xplist::Kind kind = xplist::kindOf(a);
    // The casts below rely on this: once the kinds agree, both objects can be read as the same
    // class.
    if (kind != xplist::kindOf(b)) return false;
    switch (kind) {
    case xplist::Kind::Real: {
        double x = static_cast<const NSNumber *>(a)->doubleValue(), y = static_cast<const NSNumber *>(b)->doubleValue();
        // Any two NaNs count as equal, whatever their bits. Other values are compared by their
        // bytes, so 0.0 and -0.0, which == would call equal, count as a change.
        return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    }
    case xplist::Kind::Date: {
        double x = static_cast<const NSDate *>(a)->timeIntervalSinceReferenceDate();
        double y = static_cast<const NSDate *>(b)->timeIntervalSinceReferenceDate();
        // Compared by value, unlike reals: 0.0 and -0.0 are the same date here.
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    case xplist::Kind::Array: {
        const NSArray *x = static_cast<const NSArray *>(a), *y = static_cast<const NSArray *>(b);
        if (x->count() != y->count()) return false;
        for (NSUInteger i = 0; i < x->count(); ++i)
            if (!same(x->objectAtIndex(i), y->objectAtIndex(i))) return false;
        return true;
    }
    case xplist::Kind::Dictionary: {
        const NSDictionary *x = static_cast<const NSDictionary *>(a), *y = static_cast<const NSDictionary *>(b);
        // With equal counts, finding each key of x in y is enough; y cannot then hold a key that x
        // lacks, and no second walk is needed.
        if (x->count() != y->count()) return false;
        for (const auto &e : *x) {
            const NSObject *other = y->objectForKey(e.keyObject());
            if (!other || !same(e.valueObject(), other)) return false;
        }
        return true;
    }
    default:
        return a->isEqual(b);
    }
}

// Prints the reason before aborting, since the abort alone would not tell which promise was
// broken. It does not return, so callers may use their pointers after a failed test has led here.
[[noreturn]] void fault(const char *what, const std::string &detail) {
    std::fprintf(stderr, "property-list fuzz fault: %s %s\n", what, detail.c_str());
    std::abort();
}

// The caller owns the result and must release it. Without either form macro the text reader is
// built.
NSObject *read(const uint8_t *data, size_t size, CFOptionFlags mutability, std::string &error) {
#if defined(X_FUZZ_FORM_xml)
    return xplist::parseXML(data, size, mutability, error);
#elif defined(X_FUZZ_FORM_binary)
    return xplist::parseBinary(data, size, mutability, error);
#else
    return xplist::parseText(data, size, mutability, error);
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string error;
    // Taken from the size, so the same input repeats the same run: sizes 9, 10 and 11 give 0, 1
    // and 2, which are immutable, mutable containers, and mutable containers and leaves.
    CFOptionFlags mutability = size % 3;
    rt::Owned<NSObject *> plist(read(data, size, mutability, error));
    if (!plist) {
        if (error.empty()) fault("no error text for a refused input", "");
        return 0;
    }
    std::string bytes;
    // A refusal here is a fault, whereas the XML writer below may refuse a list.
    if (!xplist::writeBinary(plist.get(), bytes)) fault("binary writer refused a parsed list", "");
    std::string again;
    // Read with the same mutability as the first time. Here again receives the reader's error
    // text, not the list.
    rt::Owned<NSObject *> back(
        xplist::parseBinary(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), mutability, again));
    if (!back) fault("binary reader refused the binary writer's output:", again);
    if (!same(plist.get(), back.get())) fault("binary round trip changed the list", "");
    // XML keeps whole seconds of dates and years 0 to 9999 only.
    if (xplist::writeXML(plist.get(), bytes)) {
        rt::Owned<NSObject *> xml(
            xplist::parseXML(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), mutability, again));
        // Only a successful read is required. The result is not passed to same, because a date
        // with a fraction of a second would come back changed.
        if (!xml) fault("XML reader refused the XML writer's output:", again);
    }
    return 0;
}
