/*
 * Implements CFUUID objects, which hold 16 bytes, and the C functions that create, print and read
 * them. Random bytes, bytes given one by one, a byte struct and parsed text all become the same
 * byte array, from which make() builds a new object. Constant identifiers take another path: they
 * come from a table guarded by a mutex that keeps one object for each value. Text written by
 * text() can be read back by parse().
 */
#include <CoreFoundation/CFUUID.h>

#include "ValueSupport.h"

#include <Foundation/NSString.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <unistd.h>

X_IMPLEMENT_CLASS(CFUUID, NSObject, X_TYPE_ID(cfvalue::kTypeUUID))

BOOL CFUUID::isEqual(const NSObject *other) const {
    const CFUUID *u = XCast<CFUUID>(other);
    return u && u->bytes_ == bytes_;
}

// Equal bytes give equal hashes, as isEqual requires. Multiplying one half first keeps identifiers
// with two identical halves from all hashing to 0, as a plain exclusive or would. The copies avoid
// reading the bytes through a misaligned pointer.
NSUInteger CFUUID::hash() const {
    uint64_t a, b;
    std::memcpy(&a, bytes_.data(), 8);
    std::memcpy(&b, bytes_.data() + 8, 8);
    return static_cast<NSUInteger>(a ^ (b * 0x9E3779B97F4A7C15ull));
}

std::string CFUUID::text() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        // Hyphens go in before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12
        // digits: 32 digits and 4 hyphens fill the 36 characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += digits[bytes_[i] >> 4];
        s += digits[bytes_[i] & 15];
    }
    return s;
}

NSString *CFUUID::description() const { return cfvalue::stringFromUTF8(text()); }

namespace {

using Bytes = std::array<UInt8, 16>;

Bytes fromStruct(const CFUUIDBytes &b) {
    Bytes out;
    // Relies on the struct being exactly 16 bytes in the same order as the array.
    std::memcpy(out.data(), &b, 16);
    return out;
}

CFUUIDRef make(const Bytes &b) { return XToCF<CFUUIDRef>(new CFUUID(b)); }

const CFUUID *uuid(CFUUIDRef u) { return XCast<CFUUID>(XBridge<NSObject>(u)); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", optionally in braces.
bool parse(std::string s, Bytes &out) {
    // Braces are removed only as a pair, which takes 38 characters down to 36.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    // The fixed length also keeps s[i + 1] below within the string.
    if (s.size() != 36) return false;
    size_t k = 0;
    for (size_t i = 0; i < 36;) {
        // Digits are read in pairs, and each group has an even number of them, so the index lands
        // exactly on these four positions. A hyphen anywhere else fails as a digit.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != '-') return false;
            ++i;
            continue;
        }
        int hi = hexValue(s[i]), lo = hexValue(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // "4F" gives 4 and 15, which combine to 0x4F. On a later failure the output is left partly
        // filled, so callers must check the result first.
        out[k++] = static_cast<UInt8>(hi << 4 | lo);
        i += 2;
    }
    return k == 16;
}

void randomBytes(Bytes &b) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    size_t got = 0;
    if (fd >= 0) {
        while (got < b.size()) {
            // A read may return fewer bytes than asked for, so it is repeated for the rest. An
            // error or end of file leaves the loop for the fallback below.
            ssize_t n = read(fd, b.data() + got, b.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        close(fd);
    }
    // If the device could not fill the array, all 16 bytes are drawn again, including those
    // already read.
    if (got < b.size()) {
        std::random_device rd;
        for (auto &x : b)
            x = static_cast<UInt8>(rd());
    }
}

} // namespace

CFTypeID CFUUIDGetTypeID(void) { return cfvalue::kTypeUUID; }

CFUUIDRef CFUUIDCreate(CFAllocatorRef) {
    Bytes b;
    randomBytes(b);
    // Only the high four bits change: 0xB7 becomes 0x47. On the next line the top two bits are
    // fixed, so 0xFF becomes 0xBF. The other 122 bits stay random.
    b[6] = static_cast<UInt8>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<UInt8>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    return make(b);
}

CFUUIDRef CFUUIDCreateWithBytes(CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4, UInt8 b5, UInt8 b6,
                                UInt8 b7, UInt8 b8, UInt8 b9, UInt8 b10, UInt8 b11, UInt8 b12, UInt8 b13, UInt8 b14,
                                UInt8 b15) {
    // The bytes are used as given; no version or variant bits are forced on them.
    return make(Bytes{b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15});
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) { return make(fromStruct(bytes)); }

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, CFStringRef uuidStr) {
    if (!uuidStr) return nullptr;
    const NSString *s = XCast<NSString>(XBridge<NSObject>(uuidStr));
    Bytes b;
    if (!s || !parse(s->utf8(), b)) return nullptr;
    return make(b);
}

CFStringRef CFUUIDCreateString(CFAllocatorRef, CFUUIDRef u) {
    const CFUUID *id = uuid(u);
    return id ? XToCF<CFStringRef>(cfvalue::createString(id->text())) : nullptr;
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4, UInt8 b5,
                                         UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9, UInt8 b10, UInt8 b11, UInt8 b12,
                                         UInt8 b13, UInt8 b14, UInt8 b15) {
    // One immortal object per identifier for the life of the process.
    static std::mutex lock;
    // The map is allocated and never deleted, so its objects stay usable while the process shuts
    // down.
    static auto *constants = new std::map<Bytes, CFUUID *>();
    Bytes b{b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
    // Held over both lookup and creation, so two threads asking for the same bytes get the same
    // object.
    std::lock_guard<std::mutex> guard(lock);
    // A value not seen before gets a null slot here, which the lines below fill.
    CFUUID *&slot = (*constants)[b];
    if (!slot) {
        slot = new CFUUID(b);
        slot->makeImmortal();
    }
    return XToCF<CFUUIDRef>(slot);
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef u) {
    CFUUIDBytes out;
    // A reference that is not a CFUUID gives 16 zero bytes, since there is no way to report an
    // error.
    std::memset(&out, 0, sizeof out);
    if (const CFUUID *id = uuid(u)) std::memcpy(&out, id->bytes().data(), 16);
    return out;
}
