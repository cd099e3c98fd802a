/*
 * Keeps bytes in a vector owned by the object, with a mutable subclass that edits the same vector
 * in place. The factories allocate, run an init method that fills the vector from memory, another
 * object or a file, and autorelease the result. File loading and atomic writing are handed to the
 * xplist helpers, while plain writing is done here. Methods that take a range check it against the
 * current size and report a bad one through cfvalue::raiseRange before touching the bytes.
 */
#include <Foundation/NSData.h>

#include "CFPropertyListInternal.h"
#include "ValueSupport.h"

#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Runtime/NSException.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

X_IMPLEMENT_CLASS(NSData, NSObject, X_METHOD("length", &NSData::length),
                  X_METHOD("isEqualToData:", &NSData::isEqualToData), X_TYPE_ID(cfvalue::kTypeData))
X_IMPLEMENT_CLASS(NSMutableData, NSData, X_METHOD("appendData:", &NSMutableData::appendData),
                  X_METHOD("setData:", &NSMutableData::setData))

namespace {

// Data files are bounded more loosely than the property-list readers, but
// are still only regular files opened without blocking.
constexpr size_t kMaxDataFileBytes = size_t(1) << 30;

// The file is read into a string first and then copied, so out changes only on success, and a
// large file briefly takes twice its size in memory. The error code is dropped; callers learn just
// that it failed.
bool readFile(const NSString *path, std::vector<uint8_t> &out) {
    if (!path) return false;
    std::string bytes;
    int err = 0;
    if (!xplist::readFile(path->fileSystemRepresentation(), bytes, err, kMaxDataFileBytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool writeAll(int fd, const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    // write() may accept fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is retried, and a result of zero counts as failure so that the loop cannot
    // spin.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

NSData *NSData::data() { return XAutorelease(new NSData()); }
NSData *NSData::dataWithBytes(const void *bytes, NSUInteger length) {
    return XAutorelease(alloc()->initWithBytes(bytes, length));
}
NSData *NSData::dataWithBytesNoCopy(void *bytes, NSUInteger length, BOOL freeWhenDone) {
    return XAutorelease(alloc()->initWithBytesNoCopy(bytes, length, freeWhenDone));
}
NSData *NSData::dataWithData(const NSData *other) { return XAutorelease(alloc()->initWithData(other)); }
NSData *NSData::dataWithContentsOfFile(const NSString *path) {
    return XAutorelease(alloc()->initWithContentsOfFile(path));
}

// Null bytes with a nonzero length add nothing, so new data stays empty rather than being filled
// with zeros.
NSData *NSData::initWithBytes(const void *bytes, NSUInteger length) {
    if (bytes && length) {
        const uint8_t *p = static_cast<const uint8_t *>(bytes);
        bytes_.assign(p, p + length);
    }
    return this;
}

// The bytes are copied before the buffer is released. With freeWhenDone the buffer must come from
// malloc, and the caller must not use it after this returns; otherwise it stays the caller's to
// release.
NSData *NSData::initWithBytesNoCopy(void *bytes, NSUInteger length, BOOL freeWhenDone) {
    initWithBytes(bytes, length);
    if (freeWhenDone) free(bytes);
    return this;
}

NSData *NSData::initWithData(const NSData *other) {
    if (other) bytes_ = other->bytes_;
    return this;
}

NSData *NSData::initWithContentsOfFile(const NSString *path) {
    // Callers must go on with the returned pointer, since a failed load returns what
    // rt::initFailed gives.
    if (!readFile(path, bytes_)) return rt::initFailed(this);
    return this;
}

NSData *NSData::initWithContentsOfURL(const NSURL *url) {
    if (!url || !url->isFileURL()) return rt::initFailed(this);
    return initWithContentsOfFile(url->path());
}

NSData *NSData::dataWithContentsOfURL(const NSURL *url) { return XAutorelease(alloc()->initWithContentsOfURL(url)); }

BOOL NSData::writeToFile(const NSString *path, BOOL atomically) const {
    if (!path || path->length() == 0) return NO;
    std::string target = path->fileSystemRepresentation();
    if (!atomically) {
        // O_TRUNC empties an existing file before the first write, so a failure midway leaves it
        // incomplete. The atomic path is for callers who can't accept that.
        int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return NO;
        bool ok = writeAll(fd, bytes_);
        // close() comes first in the condition so that the descriptor is released even when
        // writing failed; it can also report a late write error itself.
        return close(fd) == 0 && ok;
    }
    int err = 0;
    return xplist::writeFileAtomically(target.c_str(), bytes_.data(), bytes_.size(), err) ? YES : NO;
}

void NSData::checkRange(NSRange range, const char *method) const {
    // Subtracting avoids the overflow that location + length could cause. With 10 bytes, {8, 3}
    // raises because only 2 remain, while the empty range {10, 0} passes.
    if (range.location > bytes_.size() || range.length > bytes_.size() - range.location)
        cfvalue::raiseRange(method, range.location, range.length, bytes_.size());
}

void NSData::getBytes(void *buffer, NSUInteger length) const {
    if (!buffer) return;
    // A length beyond the data is cut without notice, unlike the range version below, which
    // raises.
    size_t n = std::min<size_t>(length, bytes_.size());
    if (n) std::memcpy(buffer, bytes_.data(), n);
}

void NSData::getBytes(void *buffer, NSRange range) const {
    checkRange(range, "-[NSData getBytes:range:]");
    // Empty data may have a null pointer, which memcpy must not be given even for zero bytes.
    if (buffer && range.length) std::memcpy(buffer, bytes_.data() + range.location, range.length);
}

NSData *NSData::subdataWithRange(NSRange range) const {
    checkRange(range, "-[NSData subdataWithRange:]");
    // The result holds its own bytes, so later edits to a mutable receiver do not reach it.
    return XAutorelease(new NSData(std::vector<uint8_t>(bytes_.begin() + static_cast<ptrdiff_t>(range.location),
                                                        bytes_.begin() + static_cast<ptrdiff_t>(NSMaxRange(range)))));
}

BOOL NSData::isEqualToData(const NSData *other) const { return other && other->bytes_ == bytes_; }

BOOL NSData::isEqual(const NSObject *other) const { return isEqualToData(XCast<NSData>(other)); }

NSUInteger NSData::hash() const {
    // The length and the first bytes (at most 80), as large data would
    // otherwise cost a full pass.
    size_t n = std::min<size_t>(bytes_.size(), 80);
    // Equal data has the same prefix and size, so it hashes alike. Buffers of one length that
    // differ only after byte 80 collide, and isEqual() tells them apart.
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char *>(bytes_.data()), n)) ^
           bytes_.size();
}

NSString *NSData::description() const {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Two digits per byte, a space for every four bytes, and the two brackets.
    out.reserve(bytes_.size() * 2 + bytes_.size() / 4 + 2);
    out += '<';
    for (size_t i = 0; i < bytes_.size(); ++i) {
        // Groups four bytes at a time without a leading space: 01 02 03 04 05 prints as <01020304
        // 05>.
        if (i && i % 4 == 0) out += ' ';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 15];
    }
    out += '>';
    return cfvalue::stringFromUTF8(out);
}

id NSData::copy() const { return const_cast<NSData *>(this)->retain(); }

id NSData::mutableCopy() const { return new NSMutableData(bytes_); }

// ---- NSMutableData ----

NSMutableData *NSMutableData::data() { return XAutorelease(new NSMutableData()); }
NSMutableData *NSMutableData::dataWithCapacity(NSUInteger capacity) {
    return XAutorelease(alloc()->initWithCapacity(capacity));
}
NSMutableData *NSMutableData::dataWithLength(NSUInteger length) {
    return XAutorelease(alloc()->initWithLength(length));
}
NSMutableData *NSMutableData::dataWithBytes(const void *bytes, NSUInteger length) {
    // The inherited init method is declared to return NSData, so the cast restores the type of the
    // object allocated here.
    return XAutorelease(static_cast<NSMutableData *>(alloc()->initWithBytes(bytes, length)));
}
NSMutableData *NSMutableData::dataWithData(const NSData *other) {
    return XAutorelease(static_cast<NSMutableData *>(alloc()->initWithData(other)));
}
NSMutableData *NSMutableData::dataWithContentsOfFile(const NSString *path) {
    return XAutorelease(static_cast<NSMutableData *>(alloc()->initWithContentsOfFile(path)));
}

NSMutableData *NSMutableData::initWithCapacity(NSUInteger capacity) {
    // Only sets memory aside; the length stays zero, unlike initWithLength, which creates that
    // many zero bytes.
    bytes_.reserve(capacity);
    return this;
}

NSMutableData *NSMutableData::initWithLength(NSUInteger length) {
    bytes_.assign(length, 0);
    return this;
}

// Copies the bytes, because the receiver can still change, while the immutable class just retains
// itself.
id NSMutableData::copy() const { return new NSData(bytes_); }

void NSMutableData::appendBytes(const void *bytes, NSUInteger length) {
    if (!bytes || !length) return;
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    bytes_.insert(bytes_.end(), p, p + length);
}

void NSMutableData::appendData(const NSData *other) {
    if (!other) return;
    // Inserting a vector's own elements is not allowed, as growth may move the storage being read,
    // so the bytes are duplicated first.
    if (other == this) {
        std::vector<uint8_t> again(bytes_);
        bytes_.insert(bytes_.end(), again.begin(), again.end());
        return;
    }
    bytes_.insert(bytes_.end(), other->storage().begin(), other->storage().end());
}

void NSMutableData::replaceBytesInRange(NSRange range, const void *bytes) {
    if (range.location > bytes_.size())
        cfvalue::raiseRange("-[NSMutableData replaceBytesInRange:withBytes:]", range.location, range.length,
                            bytes_.size());
    if (!range.length) return;
    // With 4 bytes and the range {2, 5}, the data grows to 7 before the copy. A null source leaves
    // the old bytes alone, but the added ones stay zero.
    if (NSMaxRange(range) > bytes_.size()) bytes_.resize(NSMaxRange(range), 0);
    if (bytes) std::memmove(bytes_.data() + range.location, bytes, range.length);
}

void NSMutableData::replaceBytesInRange(NSRange range, const void *bytes, NSUInteger length) {
    if (range.location > bytes_.size())
        cfvalue::raiseRange("-[NSMutableData replaceBytesInRange:withBytes:length:]", range.location, range.length,
                            bytes_.size());
    // The part to remove is cut at the end of the data: of 5 bytes, {3, 10} removes 2. The size
    // can then grow or shrink, as replacing {1, 2} with 4 bytes gives 7.
    size_t cut = std::min<size_t>(range.length, bytes_.size() - range.location);
    // The new bytes may lie inside the receiver: take them first.
    std::vector<uint8_t> replacement;
    // Null bytes with a nonzero length insert that many zeros.
    if (bytes && length)
        replacement.assign(static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + length);
    else
        replacement.assign(length, 0);
    auto at = bytes_.begin() + static_cast<ptrdiff_t>(range.location);
    // erase() invalidates the old iterator, so the insertion point must be taken from its result.
    at = bytes_.erase(at, at + static_cast<ptrdiff_t>(cut));
    bytes_.insert(at, replacement.begin(), replacement.end());
}

void NSMutableData::resetBytesInRange(NSRange range) {
    // Zeroing never extends the data; a range past the end raises instead.
    checkRange(range, "-[NSMutableData resetBytesInRange:]");
    if (range.length) std::memset(bytes_.data() + range.location, 0, range.length);
}

void NSMutableData::setData(const NSData *other) {
    if (other == this) return;
    // Takes a copy of the other object's bytes, so the two stay independent. Null empties the
    // receiver.
    if (other)
        bytes_ = other->storage();
    else
        bytes_.clear();
}
