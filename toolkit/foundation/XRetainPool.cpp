/*
 * Keeps objects alive through one global array, made by the first add and released by a function
 * registered with atexit.
 */
#include <Toolkit/XRetainPool.h>

#include <Foundation/NSLog.h>

#include <cstdlib>

NSMutableArray *XObjectRetainPool = nil;

id XRetainPoolAddObject(id object) {
    if (!object) return nil;
    if (!XObjectRetainPool) {
        // Registered before the array is made, so a pool never exists without its release at exit.
        if (atexit(XRetainPoolReleaseObject) != 0) {
            NSLog("Sorry, XRetainPoolReleaseObject() wasn't registered.");
            return object;
        }
        XObjectRetainPool = NSMutableArray::alloc()->initWithCapacity(0);
        if (!XObjectRetainPool) {
            NSLog("Sorry, XObjectRetainPool wasn't allocated.");
            return object;
        }
    }
    XObjectRetainPool->addObject(object);
    return object;
}

extern "C" void XRetainPoolReleaseObject(void) {
    // Each new pool registers this function again, so a later run can find nothing left to
    // release.
    if (!XObjectRetainPool) return;
    NSMutableArray *pool = XObjectRetainPool;
    // Cleared before the release, so an add made while the objects are being destroyed starts a
    // new pool instead of using the dying one.
    XObjectRetainPool = nil;
    pool->release();
}
