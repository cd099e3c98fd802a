// processes_running_probe PATH [REPEAT]: times XStringProcesses::isRunningProcess
// on PATH, REPEAT times (default 20), and prints the answer and the median
// time of one call in microseconds: "<YES|NO> <median us>".
#include <Toolkit/XStringProcesses.h>

#include <Runtime/NSAutoreleasePool.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH [REPEAT]\n", argv[0]);
        return 2;
    }
    int repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    rt::AutoreleasePool pool;
    NSString *path = NSString::stringWithUTF8String(argv[1]);
    std::vector<double> times;
    BOOL running = NO;
    for (int i = 0; i < repeat; ++i) {
        auto start = std::chrono::steady_clock::now();
        running = XStringProcesses::isRunningProcess(path);
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%s %.0f\n", running ? "YES" : "NO", times[times.size() / 2]);
    return 0;
}
