// Parsing speed of the property-list readers.
//
//   bench_plist [--xml=FILE] [--binary=FILE] [benchmark flags]
//
// Without files, a list of about 5 MB is made for each form with the
// library's own writers.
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

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "bench_plist: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records of the kind an installer's configuration and the Dock's
// preferences hold, until the list in the form reaches the size.
std::string generate(CFPropertyListFormat format, size_t size) {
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

void parse(benchmark::State &state, const std::string *bytes) {
    rt::Owned<CFDataRef> data(
        CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bytes->data()), CFIndex(bytes->size())));
    for (auto _ : state) {
        CFPropertyListRef plist = CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data.get(), 0, nullptr);
        if (!plist) {
            state.SkipWithError("the property list did not parse");
            break;
        }
        CFRelease(plist);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes->size()));
}

} // namespace

int main(int argc, char **argv) {
    std::string xmlPath, binaryPath;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--xml=", 6) == 0)
            xmlPath = argv[i] + 6;
        else if (std::strncmp(argv[i], "--binary=", 9) == 0)
            binaryPath = argv[i] + 9;
        else
            rest.push_back(argv[i]);
    }
    const size_t fiveMB = 5u << 20;
    static std::string xml = xmlPath.empty() ? generate(kCFPropertyListXMLFormat_v1_0, fiveMB) : readFile(xmlPath);
    static std::string binary =
        binaryPath.empty() ? generate(kCFPropertyListBinaryFormat_v1_0, fiveMB) : readFile(binaryPath);
    benchmark::RegisterBenchmark("parse/xml", parse, &xml)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("parse/binary", parse, &binary)->Unit(benchmark::kMillisecond);
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
