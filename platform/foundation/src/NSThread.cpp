/*
 * Blocks the calling thread for an interval or until a date, and tells whether it is the process's
 * main thread.
 */
#include <Foundation/NSThread.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

X_IMPLEMENT_CLASS(NSThread, NSObject, )

void NSThread::sleepForTimeInterval(NSTimeInterval seconds) {
    // Written as a negation so that NaN returns too.
    if (!(seconds > 0)) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    double whole = 0;
    double fraction = std::modf(seconds, &whole);
    if (whole > 1e9) whole = 1e9; // some thirty years
    struct timespec until;
    until.tv_sec = now.tv_sec + time_t(whole);
    // Starting at 10.5 s, a sleep of 1.75 s gives 11 s and 1250000000 ns, carried below to 12 s
    // and 250000000 ns.
    until.tv_nsec = now.tv_nsec + long(fraction * 1e9);
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute, so resuming after a signal does not lengthen the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void NSThread::sleepUntilDate(const NSDate *date) {
    if (date) sleepForTimeInterval(date->timeIntervalSinceNow());
}

BOOL NSThread::isMainThread() { return getpid() == pid_t(syscall(SYS_gettid)) ? YES : NO; }
