// Property lists of about a given size for the parsing benchmarks: records of
// the kind an installer's configuration and the Dock's preferences hold, made
// by the library's own writers.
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

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace plistbench {

inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records of the kind an installer's configuration and the Dock's
// preferences hold, until the list in the form reaches the size.
inline std::string generate(CFPropertyListFormat format, size_t size) {
    rt::AutoreleasePool pool;
    NSMutableArray *records = NSMutableArray::array();
    uint8_t bytes[24];
    for (size_t i = 0;; ++i) {
        for (size_t k = 0; k < sizeof bytes; ++k)
            bytes[k] = uint8_t(i * 31 + k * 7);
        NSString *name = NSString::stringWithFormat("Application %zu – Überblick", i);
        NSDictionary *fileData = NSDictionary::dictionaryWithObjectsAndKeys(
            NSData::dataWithBytes(bytes, sizeof bytes), XSTR("_CFURLAliasData"),
            NSString::stringWithFormat("/Applications/Example %zu.app", i), XSTR("_CFURLString"),
            NSNumber::numberWithInt(0), XSTR("_CFURLStringType"), nullptr);
        NSDictionary *record = NSDictionary::dictionaryWithObjectsAndKeys(
            name, XSTR("file-label"), fileData, XSTR("file-data"), NSNumber::numberWithLongLong((long long)i * 977),
            XSTR("file-mod-date"), NSNumber::numberWithDouble(double(i) / 7.0), XSTR("scale"),
            NSNumber::numberWithBool(i % 2 == 0), XSTR("is-beta"),
            NSDate::dateWithTimeIntervalSinceReferenceDate(double(i) * 3600.0), XSTR("installed"),
            NSArray::arrayWithObjects({XSTR("en"), XSTR("fr"), XSTR("de")}), XSTR("languages"), nullptr);
        records->addObject(record);
        if (i % 1000 == 999) {
            rt::Owned<CFDataRef> data(
                CFPropertyListCreateData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(records), format, 0, nullptr));
            if (size_t(CFDataGetLength(data.get())) >= size)
                return std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(data.get())),
                                   size_t(CFDataGetLength(data.get())));
        }
    }
}

} // namespace plistbench
