// EXPECT: XQtBridge\.h
// The Qt host bridge is not among the framework headers.
#include <AppKit/XQtBridge.h>
