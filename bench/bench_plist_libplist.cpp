// Our property-list reader against libplist on the same files, in the same
// run: the median of several parses of each form by each reader, and the
// speed-up (libplist's time / ours).
//
//   bench_plist_libplist [--xml=FILE] [--binary=FILE] [--rounds=N]
//
// Without files, lists of about 5 MB are made with our writers. Exits with 1
// when ours is not at least the goal (1.5 times libplist's speed) on both
// forms.
#include "PlistSamples.h"

#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

namespace {

double medianMs(int rounds, const std::function<bool()> &parse) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!parse()) {
            std::fprintf(stderr, "a parse failed\n");
            std::exit(2);
        }
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool ours(const std::string &bytes) {
    rt::Owned<CFDataRef> data(
        CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bytes.data()), CFIndex(bytes.size())));
    rt::Owned<CFPropertyListRef> list(CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data.get(), 0, nullptr));
    return bool(list);
}

bool libplist(const std::string &bytes, bool binary) {
    plist_t list = nullptr;
    if (binary)
        plist_from_bin(bytes.data(), uint32_t(bytes.size()), &list);
    else
        plist_from_xml(bytes.data(), uint32_t(bytes.size()), &list);
    if (!list) return false;
    plist_free(list);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::string xmlPath, binaryPath;
    int rounds = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--xml=", 6) == 0)
            xmlPath = argv[i] + 6;
        else if (std::strncmp(argv[i], "--binary=", 9) == 0)
            binaryPath = argv[i] + 9;
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    const size_t fiveMB = 5u << 20;
    std::string xml =
        xmlPath.empty() ? plistbench::generate(kCFPropertyListXMLFormat_v1_0, fiveMB) : plistbench::readFile(xmlPath);
    std::string binary = binaryPath.empty() ? plistbench::generate(kCFPropertyListBinaryFormat_v1_0, fiveMB)
                                            : plistbench::readFile(binaryPath);
    constexpr double kGoal = 1.5;
    bool met = true;
    std::printf("%-7s %9s %10s %11s %8s\n", "form", "size MB", "ours ms", "libplist ms", "speed-up");
    for (bool isBinary : {false, true}) {
        const std::string &bytes = isBinary ? binary : xml;
        double mine = medianMs(rounds, [&] { return ours(bytes); });
        double theirs = medianMs(rounds, [&] { return libplist(bytes, isBinary); });
        double speedUp = theirs / mine;
        std::printf("%-7s %9.2f %10.1f %11.1f %8.2f\n", isBinary ? "binary" : "XML", double(bytes.size()) / (1 << 20),
                    mine, theirs, speedUp);
        if (speedUp < kGoal) met = false;
    }
    return met ? 0 : 1;
}
