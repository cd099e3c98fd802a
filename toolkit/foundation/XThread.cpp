#include <Toolkit/XThread.h>

namespace XThread {

void sleepForTimeInterval(NSTimeInterval seconds) {
    NSThread::sleepUntilDate(NSDate::dateWithTimeIntervalSinceNow(seconds));
}

} // namespace XThread
