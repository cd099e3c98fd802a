/*
 * Loads an install script in two stages: the file is read into memory under a size limit, then the
 * bytes are parsed as a property list and copied into an InstallScript. Every value is checked for
 * its type, and integers for their range, before it is cast. The first problem ends the work with
 * false and a message, to which each level adds its place: the step's number, then the path. Keys
 * that the code does not look up are ignored.
 */
#include "InstallScript.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>
#include <Runtime/Owned.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

// 16 << 20 is 16777216 bytes; off_t matches st_size, with which it is compared.
constexpr off_t kMaxScriptBytes = off_t(16) << 20;

std::string utf8(CFStringRef s) {
    if (!s) return {};
    // The maximum is an upper bound without the terminating null, hence the + 1; the string is cut
    // to its real length afterwards. A null or unconvertible string gives an empty result.
    const CFIndex max = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(size_t(max), '\0');
    if (!CFStringGetCString(s, out.data(), max, kCFStringEncodingUTF8)) return {};
    out.resize(strlen(out.c_str()));
    return out;
}

// A null value is of no type, so callers can pass a lookup's result directly and a missing key
// fails like a wrong type.
bool isA(CFTypeRef value, CFTypeID type) { return value && CFGetTypeID(value) == type; }

// An integer value in the given range.
bool integerValue(CFTypeRef value, long long low, long long high, long long &out) {
    // Reals are refused even when they are whole, such as 1.0, and so are booleans, which have a
    // type of their own in Core Foundation. On failure out is left as it was.
    if (!isA(value, CFNumberGetTypeID()) || CFNumberIsFloatType(CFNumberRef(value))) return false;
    long long v = 0;
    if (!CFNumberGetValue(CFNumberRef(value), kCFNumberLongLongType, &v) || v < low || v > high) return false;
    out = v;
    return true;
}

// A variable's value as text: strings as they are, integers in decimal,
// booleans as "true" or "false".
bool variableText(CFTypeRef value, std::string &out) {
    if (isA(value, CFStringGetTypeID())) {
        out = utf8(CFStringRef(value));
        return true;
    }
    if (isA(value, CFBooleanGetTypeID())) {
        out = CFBooleanGetValue(CFBooleanRef(value)) ? "true" : "false";
        return true;
    }
    long long v = 0;
    // The full range of long long is allowed, so the limits turn nothing away here; reals, dates,
    // data and containers end up at the final false.
    if (integerValue(value, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(), v)) {
        out = std::to_string(v);
        return true;
    }
    return false;
}

// Expects a default-constructed step: "PlugIn" and "RefCon" are required, while the optional keys
// overwrite their defaults only when present.
bool readStep(CFTypeRef item, size_t index, ScriptStep &step, std::string &error) {
    // Messages count from 1, so index 0 is reported as "step 1".
    const std::string where = "step " + std::to_string(index + 1);
    if (!isA(item, CFDictionaryGetTypeID())) {
        error = where + " is not a dictionary";
        return false;
    }
    auto dict = CFDictionaryRef(item);
    CFTypeRef plugIn = CFDictionaryGetValue(dict, CFSTR("PlugIn"));
    if (!isA(plugIn, CFStringGetTypeID()) || CFStringGetLength(CFStringRef(plugIn)) == 0) {
        error = where + ": \"PlugIn\" must name a plug-in";
        return false;
    }
    step.plugIn = utf8(CFStringRef(plugIn));
    // The suffix has 7 characters: "Copy.bundle" becomes "Copy", while a name that is just
    // ".bundle" is kept, since removing it would leave nothing.
    if (step.plugIn.size() > 7 && step.plugIn.compare(step.plugIn.size() - 7, 7, ".bundle") == 0)
        step.plugIn.resize(step.plugIn.size() - 7);

    long long v = 0;
    CFTypeRef refCon = CFDictionaryGetValue(dict, CFSTR("RefCon"));
    // A missing "RefCon" arrives as null and fails here too. The range check makes the cast to
    // SInt32 below lossless.
    if (!integerValue(refCon, std::numeric_limits<SInt32>::min(), std::numeric_limits<SInt32>::max(), v)) {
        error = where + ": \"RefCon\" must be a 32-bit integer";
        return false;
    }
    step.refCon = SInt32(v);
    if (CFTypeRef message = CFDictionaryGetValue(dict, CFSTR("Message"))) {
        // 40000 is above the 16-bit maximum of 32767, so it is an error and does not wrap to a
        // negative message.
        if (!integerValue(message, std::numeric_limits<SInt16>::min(), std::numeric_limits<SInt16>::max(), v)) {
            error = where + ": \"Message\" must be a 16-bit integer";
            return false;
        }
        step.message = SInt16(v);
    }
    if (CFTypeRef version = CFDictionaryGetValue(dict, CFSTR("Version"))) {
        if (!integerValue(version, std::numeric_limits<SInt16>::min(), std::numeric_limits<SInt16>::max(), v)) {
            error = where + ": \"Version\" must be a 16-bit integer";
            return false;
        }
        step.version = SInt16(v);
    }
    if (CFTypeRef title = CFDictionaryGetValue(dict, CFSTR("Title"))) {
        if (!isA(title, CFStringGetTypeID())) {
            error = where + ": \"Title\" must be a string";
            return false;
        }
        step.title = utf8(CFStringRef(title));
    }
    return true;
}

// The whole file, read without blocking on what is not a regular file and
// never more than kMaxScriptBytes.
bool readScriptFile(const std::string &path, std::string &bytes, std::string &error) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. The type and size are then checked on
    // the open descriptor, so they belong to the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the install script " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    // From here on a failure clears ok and does not return, so that it reaches the close at the
    // end.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        error = "cannot read the install script " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "the install script " + path + " is not a regular file";
        ok = false;
    } else if (st.st_size > kMaxScriptBytes) {
        error = "the install script " + path + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
        ok = false;
    }
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before it delivered anything, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the install script " + path + ": " + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            // End of file. The size test that follows comes before the append, so bytes stays
            // within the limit; a file of exactly 16 MiB passes.
            break;
        } else if (bytes.size() + size_t(n) > size_t(kMaxScriptBytes)) {
            // Grew while being read.
            error = "the install script " + path + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
            ok = false;
        } else {
            bytes.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

bool loadInstallScript(const std::string &path, InstallScript &script, std::string &error) {
    std::string bytes;
    // Parsing starts only when the whole file has been read; both stages report through the same
    // error.
    return readScriptFile(path, bytes, error) && parseInstallScript(bytes, path, script, error);
}

bool parseInstallScript(const std::string &bytes, const std::string &path, InstallScript &script, std::string &error) {
    rt::Owned<CFDataRef> data(
        CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), CFIndex(bytes.size())));
    rt::Owned<CFStringRef> why;
    // The names, arrays and dictionaries fetched below with Get functions are borrowed from this
    // list, so their contents are copied into the script while the list is alive.
    rt::Owned<CFPropertyListRef> list(
        CFPropertyListCreateFromXMLData(nullptr, data.get(), kCFPropertyListImmutable, why.out()));
    if (!list) {
        error = path + " is not a property list" + (why ? ": " + utf8(why.get()) : std::string());
        return false;
    }
    if (!isA(list.get(), CFDictionaryGetTypeID())) {
        error = path + ": the install script must be a dictionary";
        return false;
    }
    auto top = CFDictionaryRef(list.get());

    // A caller's script is untouched if the bytes are no dictionary. After this point a failure
    // can leave it partly filled, so its contents count only when the result is true.
    script = InstallScript();
    CFTypeRef name = CFDictionaryGetValue(top, CFSTR("Name"));
    if (name && !isA(name, CFStringGetTypeID())) {
        error = path + ": \"Name\" must be a string";
        return false;
    }
    // Only a missing "Name" gets the default; an empty string stays empty.
    script.name = name ? utf8(CFStringRef(name)) : "Installer";

    CFTypeRef steps = CFDictionaryGetValue(top, CFSTR("Steps"));
    // A missing "Steps" is an error, but an empty array is accepted and gives a script without
    // steps.
    if (!isA(steps, CFArrayGetTypeID())) {
        error = path + ": \"Steps\" must be an array";
        return false;
    }
    const CFIndex count = CFArrayGetCount(CFArrayRef(steps));
    for (CFIndex i = 0; i < count; ++i) {
        ScriptStep step;
        if (!readStep(CFArrayGetValueAtIndex(CFArrayRef(steps), i), size_t(i), step, error)) {
            // Completes the message from readStep, for example "a.plist: step 2 is not a
            // dictionary".
            error = path + ": " + error;
            return false;
        }
        script.steps.push_back(step);
    }

    if (CFTypeRef variables = CFDictionaryGetValue(top, CFSTR("Variables"))) {
        if (!isA(variables, CFDictionaryGetTypeID())) {
            error = path + ": \"Variables\" must be a dictionary";
            return false;
        }
        auto dict = CFDictionaryRef(variables);
        const CFIndex n = CFDictionaryGetCount(dict);
        const size_t count = static_cast<size_t>(n);
        // Core Foundation fills both arrays without checking their length, so they are sized from
        // the count first. A key and its value share an index.
        std::vector<const void *> keys(count), values(count);
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        for (CFIndex i = 0; i < n; ++i) {
            std::string text;
            if (!isA(keys[size_t(i)], CFStringGetTypeID()) || !variableText(values[size_t(i)], text)) {
                error = path + ": the values of \"Variables\" must be strings, integers or booleans";
                return false;
            }
            // The pairs come in the dictionary's order, which need not be the order in the file.
            script.variables.emplace_back(utf8(CFStringRef(keys[size_t(i)])), text);
        }
    }
    return true;
}

} // namespace host
