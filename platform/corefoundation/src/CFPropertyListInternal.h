// The property-list readers and writers behind CFPropertyList.h and the
// contents-of-file methods of NSArray and NSDictionary.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Runtime/NSObject.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xplist {

// Containers nested deeper than this are refused by every reader and writer.
inline constexpr int kMaxDepth = 512;

enum class Kind { Invalid, String, Data, Integer, Real, Boolean, Date, Array, Dictionary };
// The property-list kind of an object (Invalid for anything else).
Kind kindOf(const NSObject *object);

// Makes the objects of a parse with the requested mutability. Every result
// is owned by the caller.
class Builder {
  public:
    explicit Builder(CFOptionFlags mutability) : mutability_(mutability) {}
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;

    bool mutableContainers() const { return mutability_ == 1 || mutability_ == 2; }
    bool mutableLeaves() const { return mutability_ == 2; }

    NSObject *string(std::u16string &&units) const;
    // Dictionary keys: immutable strings, one object for every key of a
    // parse with the same source text. findKey answers a new reference or null.
    NSObject *findKey(std::string_view source) const;
    NSObject *addKey(std::string_view source, std::u16string &&units);
    NSObject *key(std::u16string &&units) const;
    NSObject *data(std::vector<uint8_t> &&bytes) const;
    NSObject *integer(int64_t value) const;
    NSObject *unsignedInteger(uint64_t value) const;
    NSObject *real(double value) const;
    NSObject *boolean(bool value) const;
    NSObject *date(double sinceReferenceDate) const;
    // Take over the references in items (keys and values).
    NSObject *array(NSObject *const *items, size_t count) const;
    NSObject *dictionary(NSObject *const *keys, NSObject *const *values, size_t count) const;

  private:
    CFOptionFlags mutability_;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, rt::Owned<NSObject *>, Hash, std::equal_to<>> keys_;
};

// Releases the objects from index `from` on and drops them from the vector.
void releaseFrom(std::vector<NSObject *> &objects, size_t from = 0);

// Text in UTF-8 (strict; a byte-order mark is skipped) or UTF-16 (with a
// byte-order mark, or recognised by its zero bytes; unpaired surrogates
// fail) as UTF-16 units.
// 0: not UTF-16; 1: little-endian; 2: big-endian.
int utf16ByteOrder(const uint8_t *bytes, size_t length);
bool decodeText(const uint8_t *bytes, size_t length, std::u16string &out, std::string &error);
// Units that hold an unpaired surrogate: its index, or npos.
size_t findUnpairedSurrogate(std::u16string_view units);

// Readers: an owned property list, or null with the reason in error.
NSObject *parseXML(const uint8_t *bytes, size_t length, CFOptionFlags mutability, std::string &error);
NSObject *parseBinary(const uint8_t *bytes, size_t length, CFOptionFlags mutability, std::string &error);
// The text form: a strings file or an old-style property list, in UTF-8 or
// UTF-16 (byte-order mark, or recognised by its zero bytes).
NSObject *parseText(const uint8_t *bytes, size_t length, CFOptionFlags mutability, std::string &error);
bool isBinary(const uint8_t *bytes, size_t length);
// Any form, recognised from the bytes; format receives the CFPropertyListFormat.
NSObject *parse(const uint8_t *bytes, size_t length, CFOptionFlags mutability, std::string &error,
                CFIndex *format = nullptr);

// Writers: false when the object is not a property list (or nests too deep).
bool writeXML(const NSObject *plist, std::string &out);
bool writeBinary(const NSObject *plist, std::string &out);

// Seconds since 2001-01-01 00:00:00 UTC and the civil date of the XML form.
bool formatDate(double sinceReferenceDate, std::string &out);
bool parseDate(std::string_view text, double &sinceReferenceDate);

// Files. The errno of the failure goes to err.
// The largest file the readers of property lists, strings files, preferences
// and bundles' information read.
constexpr size_t kMaxReadBytes = size_t(64) << 20;
// A regular file read whole: opened without blocking, anything else refused
// before a byte is read (EISDIR, EINVAL for FIFOs, devices and sockets), and
// EFBIG beyond limit bytes.
bool readFile(const char *path, std::string &out, int &err, size_t limit = kMaxReadBytes);
// Replaces the file with the bytes: a temporary file beside it (a symbolic
// link's target, when the path is one), synced, then renamed over it. The
// old file's permission bits are kept; a new file gets 0666 less the umask.
bool writeFileAtomically(const char *path, const void *bytes, size_t length, int &err);
// Truncates and writes in place.
bool writeFileInPlace(const char *path, const void *bytes, size_t length, int &err);

} // namespace xplist
