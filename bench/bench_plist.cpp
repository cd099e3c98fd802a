// Parsing speed of the property-list readers.
//
//   bench_plist [--xml=FILE] [--binary=FILE] [benchmark flags]
//
// Without files, a list of about 5 MB is made for each form with the
// library's own writers.
#include "PlistSamples.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using plistbench::generate;
using plistbench::readFile;

// The bytes are wrapped in a CFData once, before the timed loop, so that copy is not measured.
// Both forms go through this one function and the same create call, whatever its name says about
// XML.
void parse(benchmark::State &state, const std::string *bytes) {
    rt::Owned<CFDataRef> data(
        CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bytes->data()), CFIndex(bytes->size())));
    for (auto _ : state) {
        CFPropertyListRef plist = CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data.get(), 0, nullptr);
        if (!plist) {
            state.SkipWithError("the property list did not parse");
            break;
        }
        // Released inside the loop, so the time covers tearing the tree down as well as building
        // it, and trees do not pile up over the iterations.
        CFRelease(plist);
    }
    // Ten iterations over 5,242,880 bytes count as 52,428,800, from which the library works out
    // the rate.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes->size()));
}

} // namespace

int main(int argc, char **argv) {
    std::string xmlPath, binaryPath;
    // Starts with argv[0], since the loop begins at 0 and the benchmark library expects the
    // program name first.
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
    // Initialize has taken out the flags it knows and lowered count, so an argument left after the
    // program name is an unknown one.
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
