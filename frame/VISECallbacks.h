// The installer host's variables, read and written through the callback
// table that the host hands over in the parameter block.
#pragma once

#include <ExternalCode/ExternalCode.h>

// The host's table, captured once per loaded plug-in.
extern VISECallBackProcsPtr gVISECallBackProcs;
extern Boolean readIt;

// Captures the block's table on the first call; later calls change nothing.
void GetCBPtrToGlobal(ExternParmBlock *pb);
// The entry at that index (from 0) of a callback table.
VISECallBackProc GetCallBackProc(VISECallBackProcsPtr table, int index);
// Reads the variable into value (256 bytes, a Pascal string); the buffer is
// left untouched when there is no table, no entry or no value.
void GetVariable(ConstStr255Param name, StringPtr value);
// The host's status widened with its sign, or -1 when there is no table or
// no entry.
SInt32 SetVariable(ConstStr255Param name, ConstStr255Param value);
