// dock-supervisor: keeps the Dock running. It starts the given program,
// starts it again whenever it ends (the Dock quits so that it reads its
// preferences anew), and backs off when it ends at once again and again.
// SIGTERM, SIGINT or SIGHUP end the Dock and then the supervisor.
//
//   dock-supervisor [--log FILE] PROGRAM [ARGUMENTS...]
//
// PROGRAM may be an application bundle (X.app: its Contents/MacOS/X).
// Each start is numbered in the Dock's environment (X_DOCK_START) and
// logged, one line a start, to FILE or standard error.
#include "BackOff.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

FILE *gLog = stderr;

void logLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char *format, ...) {
    va_list args;
    va_start(args, format);
    fputs("dock-supervisor: ", gLog);
    vfprintf(gLog, format, args);
    fputc('\n', gLog);
    fflush(gLog);
    va_end(args);
}

std::string executableOf(const std::string &program) {
    struct stat st;
    if (program.size() > 4 && program.compare(program.size() - 4, 4, ".app") == 0 && stat(program.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode)) {
        std::string name = program.substr(0, program.size() - 4);
        name = name.substr(name.find_last_of('/') + 1);
        return program + "/Contents/MacOS/" + name;
    }
    return program;
}

pid_t start(const std::vector<char *> &argv, int number, const sigset_t &original) {
    pid_t pid = fork();
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &original, nullptr);
        setenv("X_DOCK_START", std::to_string(number).c_str(), 1);
        execv(argv[0], argv.data());
        fprintf(stderr, "dock-supervisor: cannot run %s: %s\n", argv[0], strerror(errno));
        _exit(127);
    }
    return pid;
}

bool isStop(int signal) { return signal == SIGTERM || signal == SIGINT || signal == SIGHUP; }

} // namespace

int main(int argc, char **argv) {
    int at = 1;
    if (at + 1 < argc && std::strcmp(argv[at], "--log") == 0) {
        FILE *f = fopen(argv[at + 1], "a");
        if (!f) {
            fprintf(stderr, "dock-supervisor: cannot open %s: %s\n", argv[at + 1], strerror(errno));
            return 2;
        }
        gLog = f;
        at += 2;
    }
    if (at >= argc) {
        fprintf(stderr, "usage: dock-supervisor [--log FILE] PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    std::string program = executableOf(argv[at]);
    std::vector<char *> childArgv = {program.data()};
    for (int i = at + 1; i < argc; ++i)
        childArgv.push_back(argv[i]);
    childArgv.push_back(nullptr);

    sigset_t watched, original;
    sigemptyset(&watched);
    for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&watched, s);
    sigprocmask(SIG_BLOCK, &watched, &original);

    dock::BackOff backOff;
    using Clock = std::chrono::steady_clock;
    for (int number = 1;; ++number) {
        auto started = Clock::now();
        pid_t child = start(childArgv, number, original);
        if (child < 0) {
            logLine("cannot start %s: %s", program.c_str(), strerror(errno));
            return 1;
        }
        logLine("start %d: pid %d", number, int(child));
        // Until the Dock ends or we are told to stop.
        for (;;) {
            siginfo_t info;
            int s = sigwaitinfo(&watched, &info);
            if (s < 0) continue;
            if (isStop(s)) {
                kill(child, SIGTERM);
                waitpid(child, nullptr, 0);
                logLine("stopped");
                return 0;
            }
            int status;
            if (waitpid(child, &status, WNOHANG) == child) {
                double ran = std::chrono::duration<double>(Clock::now() - started).count();
                if (WIFEXITED(status))
                    logLine("exit %d: status %d after %.2f s", number, WEXITSTATUS(status), ran);
                else
                    logLine("exit %d: signal %d after %.2f s", number, WTERMSIG(status), ran);
                double delay = backOff.afterExit(ran);
                if (delay > 0) {
                    logLine("waiting %.2f s", delay);
                    timespec wait = {time_t(delay), long((delay - std::floor(delay)) * 1e9)};
                    auto until = Clock::now() + std::chrono::duration<double>(delay);
                    while (Clock::now() < until) {
                        int w = sigtimedwait(&watched, &info, &wait);
                        if (w >= 0 && isStop(w)) {
                            logLine("stopped");
                            return 0;
                        }
                        double left = std::chrono::duration<double>(until - Clock::now()).count();
                        if (left <= 0) break;
                        wait = {time_t(left), long((left - std::floor(left)) * 1e9)};
                    }
                }
                break;
            }
        }
    }
}
