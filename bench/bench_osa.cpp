// Times the AppleScript component on a script file: compile (OSACompile)
// and run (OSAExecute) together, the median of the given number of runs, in
// milliseconds. bench/osa_vs_python.py compares it with python3.
//     bench_osa FILE [RUNS]
#include <Carbon/OSA.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_osa FILE [RUNS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ComponentInstance ci = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        AEDesc desc;
        AECreateDesc(typeUTF8Text, source.data(), Size(source.size()), &desc);
        const auto start = std::chrono::steady_clock::now();
        OSAID script = 0, result = 0;
        OSAError err = OSACompile(ci, &desc, kOSAModeNull, &script);
        if (!err) err = OSAExecute(ci, script, kOSANullScript, kOSAModeNull, &result);
        const auto end = std::chrono::steady_clock::now();
        AEDisposeDesc(&desc);
        if (err) {
            std::fprintf(stderr, "bench_osa: the script failed (%d)\n", int(err));
            return 1;
        }
        OSADispose(ci, result);
        OSADispose(ci, script);
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.3f\n", ms[ms.size() / 2]);
    CloseComponent(ci);
    return 0;
}
