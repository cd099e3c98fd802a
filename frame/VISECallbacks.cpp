/*
 * Keeps the callback table from a parameter block and uses it to read and set variables by name.
 * GetCBPtrToGlobal has to run first: until then GetVariable does nothing and SetVariable returns
 * -1.
 */
#include "VISECallbacks.h"

#include <Carbon/MacMemory.h>

#include <cstring>

VISECallBackProcsPtr gVISECallBackProcs = nullptr;
Boolean readIt = false;

void GetCBPtrToGlobal(ExternParmBlock *pb) {
    // The first block wins, even if its table is null; later calls change nothing.
    if (readIt) return;
    gVISECallBackProcs = pb->callBackProcs;
    readIt = true;
}

VISECallBackProc GetCallBackProc(VISECallBackProcsPtr table, int index) { return table[index]; }

void GetVariable(ConstStr255Param name, StringPtr value) {
    // On each early return value is left untouched, so a caller should set it beforehand.
    if (!gVISECallBackProcs) return;
    auto proc =
        reinterpret_cast<VISEGetVariableProcPtr>(GetCallBackProc(gVISECallBackProcs, kVISEGetVariableProcIndex));
    if (!proc) return;
    Handle h = nullptr;
    proc(name, &h);
    if (!h) return;
    // A value longer than 255 bytes comes back cut to the low 8 bits of its size.
    const UInt8 length = UInt8(GetHandleSize(h) & 0xFF);
    value[0] = length;
    if (length) memcpy(value + 1, *h, length);
}

SInt32 SetVariable(ConstStr255Param name, ConstStr255Param value) {
    if (!gVISECallBackProcs) return -1;
    auto proc =
        reinterpret_cast<VISESetVariableProcPtr>(GetCallBackProc(gVISECallBackProcs, kVISESetVariableProcIndex));
    if (!proc) return -1;
    return SInt32(proc(name, value));
}
