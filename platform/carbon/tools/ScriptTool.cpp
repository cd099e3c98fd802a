/*
 * Gets a script from a file into an OSA scripting component and prints the component's errors. The
 * bytes come from readFile and go to prepareScript, which asks isCompiled whether to load them as
 * a stored script or compile them as UTF-8 source. A script error while compiling goes on to
 * reportError, which fetches the details from the component and converts the message with utf8Of.
 * The last error lives in the component, not here, so it has to be reported before further calls
 * on that instance.
 */
#include "ScriptTool.h"

#include <CoreFoundation/CFString.h>
#include <Runtime/Owned.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace scripttool {

namespace {
constexpr size_t kMaxFile = 16u << 20;

// Answers 0 when the key is absent or cannot be read as an integer, so an error without a position
// prints as "name:0:0".
SInt32 longParam(const AEDesc *record, AEKeyword key) {
    SInt32 n = 0;
    DescType type;
    Size size;
    if (AEGetParamPtr(record, key, typeSInt32, &type, &n, sizeof n, &size) != noErr) return 0;
    return n;
}
} // namespace

bool readFile(const std::string &path, std::string &out, std::string &error) {
    out.clear();
    // Standard input is duplicated so that the close() calls below leave descriptor 0 open.
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging before its type can be
    // checked.
    int fd = path == "-" ? dup(0) : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (path != "-") {
        // Checks the open descriptor rather than the path, so the file examined is the one that is
        // read.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            error = "not a regular file";
            return false;
        }
        if (size_t(st.st_size) > kMaxFile) {
            close(fd);
            error = "the file is too large";
            return false;
        }
        // Regular files never block; reads may go on normally.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        // Repeats the limit because standard input has no size check and a file may grow while
        // being read. Exactly 16777216 bytes still pass.
        if (out.size() + size_t(n) > kMaxFile) {
            error = "the file is too large";
            close(fd);
            return false;
        }
        out.append(buf, size_t(n));
    }
    close(fd);
    return true;
}

bool isCompiled(const std::string &bytes) { return bytes.size() >= 4 && bytes.compare(0, 4, "XOSA") == 0; }

std::string utf8Of(const AEDesc *desc) {
    std::string out;
    if (desc->descriptorType == typeUTF8Text) {
        out.resize(size_t(AEGetDescDataSize(desc)));
        AEGetDescData(desc, out.data(), Size(out.size()));
        return out;
    }
    std::vector<UInt8> bytes(size_t(AEGetDescDataSize(desc)));
    AEGetDescData(desc, bytes.data(), Size(bytes.size()));
    CFStringEncoding enc =
        desc->descriptorType == typeUnicodeText ? kCFStringEncodingUTF16LE : CFStringGetSystemEncoding();
    rt::Owned<CFStringRef> s(CFStringCreateWithBytes(nullptr, bytes.data(), CFIndex(bytes.size()), enc, false));
    if (!s.get()) return out;
    CFIndex length = CFStringGetLength(s.get()), used = 0;
    // The first pass has no buffer and only measures: a lone "é" has length 1 but needs 2 bytes in
    // UTF-8. The second pass fills the string.
    CFStringGetBytes(s.get(), CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used);
    out.resize(size_t(used));
    CFStringGetBytes(s.get(), CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, (UInt8 *)out.data(), used,
                     &used);
    return out;
}

void reportError(ComponentInstance ci, const std::string &name, const char *kind) {
    AEDesc message = kXAEDescNull, number = kXAEDescNull, range = kXAEDescNull;
    OSAScriptError(ci, kOSAErrorMessage, typeUTF8Text, &message);
    OSAScriptError(ci, kOSAErrorNumber, typeSInt32, &number);
    OSAScriptError(ci, kOSAErrorRange, typeOSAErrorRange, &range);
    SInt32 n = 0;
    AEGetDescData(&number, &n, sizeof n);
    std::fprintf(stderr, "%s:%d:%d: %s error: %s (%d)\n", name.c_str(), int(longParam(&range, keyXOSASourceLine)),
                 int(longParam(&range, keyXOSASourceColumn)), kind, utf8Of(&message).c_str(), int(n));
    AEDisposeDesc(&message);
    AEDisposeDesc(&number);
    AEDisposeDesc(&range);
}

bool prepareScript(ComponentInstance ci, const std::string &bytes, const std::string &name, OSAID *id) {
    *id = kOSANullScript;
    AEDesc desc = kXAEDescNull;
    if (isCompiled(bytes)) {
        AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), &desc);
        OSAError err = OSALoad(ci, &desc, kOSAModeNull, id);
        AEDisposeDesc(&desc);
        if (err) {
            std::fprintf(stderr, "%s: not a usable compiled script (%d)\n", name.c_str(), int(err));
            return false;
        }
        return true;
    }
    AECreateDesc(typeUTF8Text, bytes.data(), Size(bytes.size()), &desc);
    OSAError err = OSACompile(ci, &desc, kOSAModeNull, id);
    AEDisposeDesc(&desc);
    // Only this code means the component holds a message and position to fetch; other failures
    // have just their number.
    if (err == errOSAScriptError) {
        reportError(ci, name, "syntax");
        return false;
    }
    if (err) {
        std::fprintf(stderr, "%s: the script could not be compiled (%d)\n", name.c_str(), int(err));
        return false;
    }
    return true;
}

} // namespace scripttool
