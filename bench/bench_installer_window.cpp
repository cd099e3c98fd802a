// The installer window's cost per step: steps per second of a script of 100
// steps and of 10,000 steps, on Qt's offscreen platform, each step marked
// running and then passed and painted as the host does it. The two rates
// should be the same; the ratio of the larger script's rate to the smaller
// one's is printed, and the program fails when it is below the bound given
// (default 0.5).
#include "InstallerWindow.h"

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

host::InstallScript scriptOf(size_t steps) {
    host::InstallScript script;
    script.name = "Window benchmark";
    for (size_t i = 0; i < steps; ++i) {
        host::ScriptStep step;
        step.plugIn = i % 2 ? "FileActions" : "ProductGate";
        step.refCon = int(i % 3);
        script.steps.push_back(step);
    }
    return script;
}

// Steps per second over `timed` steps spread evenly over the script.
double stepsPerSecond(size_t steps, size_t timed) {
    host::InstallerWindow window(scriptOf(steps));
    window.show();
    QApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    for (size_t k = 0; k < timed; ++k) {
        const size_t i = k * steps / timed;
        window.setOutcome(i, "running");
        window.setStatus("Running step " + std::to_string(i + 1));
        QApplication::processEvents();
        window.setOutcome(i, "passed 0x00000000");
        QApplication::processEvents();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(timed) / seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    const double bound = argc > 1 ? std::atof(argv[1]) : 0.5;
    QApplication app(argc, argv);
    // The same number of timed steps for both, so that only the size of the
    // table differs; medians of 5 rounds.
    const size_t timed = 100;
    std::vector<double> small, large;
    for (int round = 0; round < 5; ++round) {
        small.push_back(stepsPerSecond(100, timed));
        large.push_back(stepsPerSecond(10000, timed));
    }
    const double a = median(small), b = median(large), ratio = b / a;
    std::printf("100 steps:    %.0f steps/s\n10000 steps:  %.0f steps/s\nratio 10000/100: %.2f\n", a, b, ratio);
    return ratio >= bound ? 0 : 1;
}
