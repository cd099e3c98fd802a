// A process-wide pool that keeps objects alive until the process ends (or
// XRetainPoolReleaseObject runs).
#pragma once

#include <Foundation/NSArray.h>

// Nil until the first successful add; holds one reference to each object.
extern NSMutableArray *XObjectRetainPool;

// Adds the object (nil gives nil) and answers it. The first add registers
// XRetainPoolReleaseObject to run at exit and makes the pool; a failure of
// either is logged with NSLog and the object is answered without being kept.
id XRetainPoolAddObject(id object);

extern "C" {
// Releases the pool and every object in it; the next add makes a new one.
void XRetainPoolReleaseObject(void);
}
