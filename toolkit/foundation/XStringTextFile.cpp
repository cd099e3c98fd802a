/*
 * Loads and saves strings as text files in an encoding the caller chooses. Reading gathers the
 * bytes within a fixed bound before decoding, so an oversized or unreadable file fails before any
 * text is made. Writing encodes first, so a failed conversion never reaches the file.
 */
#include <Toolkit/XStringTextFile.h>

#include <Toolkit/XClassAllocation.h>
#include <Toolkit/XStringFileManager.h>

#include <Foundation/NSData.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace XStringTextFile {

namespace {

// The whole of a regular file of at most the bound, opened without blocking
// (a FIFO or device at the path is refused, not waited on).
bool readBounded(const char *path, std::vector<uint8_t> &out) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    // Checked on the open descriptor, not the path, so the file that is tested is the one that is
    // read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kXTextFileMaximumSize;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // The file may change while it is read: never past the bound.
        for (;;) {
            // Only a read of 0 proves the end, so a full buffer grows even when the reported size
            // is reached: a 10-byte file gets a second read with the buffer at 65546 bytes.
            if (done == out.size()) {
                if (out.size() >= kXTextFileMaximumSize) break;
                out.resize(std::min(out.size() + 65536, kXTextFileMaximumSize));
            }
            ssize_t n = read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        uint8_t extra;
        // At exactly the bound the loop stops without having seen the end. One more byte tells a
        // file that finishes there from one that has grown past it.
        if (ok && done == kXTextFileMaximumSize && read(fd, &extra, 1) > 0) ok = false;
        // Drops the unused growth, so the vector's size is the number of bytes read.
        out.resize(done);
    }
    close(fd);
    return ok;
}

} // namespace

NSString *initWithTextFile(NSString *receiver, const NSString *path, NSStringEncoding encoding) {
    if (!receiver) return nil;
    if (!path) return rt::initFailed(receiver);
    if (!XStringFileManager::exists(path)) return rt::initFailed(receiver);
    const char *file = path->fileSystemRepresentation();
    if (!file) return rt::initFailed(receiver);
    std::vector<uint8_t> bytes;
    if (!readBounded(file, bytes)) return rt::initFailed(receiver);
    return receiver->initWithBytes(bytes.data(), bytes.size(), encoding);
}

NSString *stringWithTextFile(Class receiver, const NSString *path, NSStringEncoding encoding) {
    NSString *made = XAllocInstanceOf<NSString>(receiver);
    return made ? XAutorelease(initWithTextFile(made, path, encoding)) : nil;
}

BOOL writeAsTextFile(const NSString *receiver, const NSString *path, NSStringEncoding encoding, BOOL lossy,
                     BOOL atomically) {
    if (!receiver || !path) return NO;
    NSData *data = receiver->dataUsingEncoding(encoding, lossy);
    return data && data->writeToFile(path, atomically);
}

} // namespace XStringTextFile
