// Pagora: the request observer exists before the application runs, so a
// request posted as soon as the process can be seen running is heard.
#include "NotificationObserver.h"

#include <AppKit/NSApplication.h>
#include <Runtime/NSAutoreleasePool.h>

int main(int argc, const char **argv) {
    {
        rt::AutoreleasePool pool;
        appNotificationObserver.reset(NotificationObserver::alloc()->init());
    }
    return NSApplicationMain(argc, argv);
}
