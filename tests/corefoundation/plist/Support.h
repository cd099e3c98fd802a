// Shared pieces of the property-list tests: running python3 and parsing
// bytes, beside the shared temporary folders and files.
#pragma once

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>
#include <TestSupport/Files.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace plisttest {

namespace fs = std::filesystem;

using TempDir = xtest::TempDir;

inline std::string readBytes(const std::string &path) { return xtest::readFile(path); }
inline void writeBytes(const std::string &path, const std::string &bytes) { xtest::writeFile(path, bytes); }

// Runs a python3 script (written to the folder) with arguments; its exit
// status, and its standard output in `output`.
inline int runPython(const TempDir &dir, const std::string &script, const std::string &args,
                     std::string *output = nullptr) {
    // Script and output have fixed names in the folder, so a second run in the same TempDir
    // overwrites both. Read the output before running again.
    std::string file = dir / "script.py";
    writeBytes(file, script);
    std::string out = dir / "python.out";
    // The paths are quoted here, but `args` goes to the shell as it stands, so callers quote their
    // own arguments. As 2>&1 follows the redirection, Python's traceback lands in the same file as
    // the printed text.
    std::string command = "python3 '" + file + "' " + args + " > '" + out + "' 2>&1";
    int status = std::system(command.c_str());
    // A caller that asks for the output gets it on failure too and reports it itself. Otherwise a
    // failed run prints it to stderr, so the traceback is not lost with the folder.
    if (output)
        *output = readBytes(out);
    else if (status != 0)
        std::fprintf(stderr, "%s\n", readBytes(out).c_str());
    // This is the raw result of std::system. On POSIX an exit code of 1 arrives as 256, so compare
    // it with 0 only.
    return status;
}

// The length is passed on its own, so zero bytes survive, which UTF-16 input needs. The caller
// owns the returned data.
inline CFDataRef makeData(const std::string &bytes) {
    return CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bytes.data()), CFIndex(bytes.size()));
}

inline std::string bytesOf(CFDataRef data) {
    return std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data)));
}

// A null string becomes readable text, so a failed call shows up in a comparison instead of
// crashing the test.
inline std::string utf8(CFStringRef s) { return s ? XBridge<NSString>(s)->utf8() : std::string("(null)"); }

// The result of parsing bytes: the list and the error text.
struct Parsed {
    // Holds its own reference, so the list outlives the input data that parse() releases. Null
    // when nothing could be parsed.
    rt::Owned<NSObject *> plist;
    std::string error;
};

inline Parsed parse(const std::string &bytes, CFOptionFlags mutability = kCFPropertyListImmutable) {
    rt::Owned<CFDataRef> data(makeData(bytes));
    rt::Owned<CFStringRef> error;
    Parsed p;
    // reset() takes over the reference that the Create function returned, and error.out() lets the
    // parser fill in an error string for `error` to own.
    p.plist.reset(
        XBridge<NSObject>(CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data.get(), mutability, error.out())));
    // The text is copied out because `error` releases its string on return. Without an error
    // p.error stays empty.
    if (error) p.error = utf8(error.get());
    return p;
}

inline NSString *str(const char *s) { return NSString::stringWithUTF8String(s); }

// Equal values of the same property-list kinds (an integer 1, a real 1.0
// and a Boolean true all differ); `where` names the first difference.
inline bool sameValue(const NSObject *a, const NSObject *b, std::string &where, const std::string &path = "/") {
    // Returning false lets callers write `a == b || differ(...)`. `where` is written only on a
    // difference and keeps its old content when the values match.
    auto differ = [&](const std::string &what) {
        where = path + ": " + what;
        return false;
    };
    // Two nulls match. This also catches a key that only the first dictionary has, since its
    // lookup in the second gives null.
    if (!a || !b) return a == b || differ("missing value");
    if (const NSDictionary *da = XCast<NSDictionary>(a)) {
        const NSDictionary *db = XCast<NSDictionary>(b);
        if (!db) return differ("not both dictionaries");
        // The loop below visits only the keys of `a`. With equal counts, finding each of them in
        // `b` proves that the key sets match; without this check extra keys in `b` would pass.
        if (da->count() != db->count()) return differ("different key counts");
        for (const auto &e : *da) {
            // The "?" for a key that is not a string is used only in the path. The lookup uses the
            // key object itself.
            std::string key = XCast<NSString>(e.keyObject()) ? static_cast<NSString *>(e.keyObject())->utf8() : "?";
            if (!sameValue(e.valueObject(), db->objectForKey(e.keyObject()), where, path + key + "/")) return false;
        }
        return true;
    }
    if (const NSArray *aa = XCast<NSArray>(a)) {
        const NSArray *ab = XCast<NSArray>(b);
        if (!ab) return differ("not both arrays");
        if (aa->count() != ab->count()) return differ("different counts");
        for (NSUInteger i = 0; i < aa->count(); ++i)
            if (!sameValue(aa->objectAtIndex(i), ab->objectAtIndex(i), where, path + std::to_string(i) + "/"))
                return false;
        return true;
    }
    if (const NSNumber *na = XCast<NSNumber>(a)) {
        const NSNumber *nb = XCast<NSNumber>(b);
        if (!nb) return differ("not both numbers");
        // Must come before the comparison of values: true against the integer 1 gives true !=
        // false here and is refused, though both may count as the number 1.
        if (bool(XCast<CFBoolean>(a)) != bool(XCast<CFBoolean>(b))) return differ("Boolean against number");
        bool fa = na->kind() == NSNumber::Kind::Float, fb = nb->kind() == NSNumber::Kind::Float;
        if (fa != fb) return differ("real against integer");
        // Reals must match exactly, with no tolerance, so a value that loses digits when written
        // and read back counts as different.
        if (fa) return na->doubleValue() == nb->doubleValue() || differ("different reals");
        return na->isEqualToNumber(nb) ||
               differ("different numbers " + na->stringValue()->utf8() + " and " + nb->stringValue()->utf8());
    }
    // The kinds without a branch of their own, such as strings, data and dates, rely on their
    // isEqual.
    return a->isEqual(b) || differ("different values");
}
inline NSNumber *num(long long v) { return NSNumber::numberWithLongLong(v); }

} // namespace plisttest
