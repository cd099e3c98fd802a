// NSThread(XThread).
#pragma once

#include <Foundation/NSThread.h>

namespace XThread {

// The calling thread sleeps until the date that lies the interval ahead.
void sleepForTimeInterval(NSTimeInterval seconds);

} // namespace XThread
