// FileActions' step: run the copies and openings now (refCon 0), arm them
// (refCon 1), or run them once armed (refCon 2).
#include "FileManager.h"

#include <XcodFrame.h>

#include <Foundation/NSLog.h>

namespace {
// Set by the first call with refCon 1, never cleared.
Boolean enabled = false;
} // namespace

void XPluginStep(ExternParmBlock *pb) {
    if (pb->refCon == 0 || (pb->refCon == 2 && enabled)) {
        NSLog("FileManager execute copy.");
        FileManager.ExecuteCopy();
        NSLog("FileManager execute open.");
        FileManager.ExecuteOpen();
    }
    if (pb->refCon == 1) {
        enabled = true;
        NSLog("FileManager was enabled.");
    }
}
