// NSString(XStringOSA): AppleScript source in a string, or the compiled
// script file at a path, run through the scripting component
// (Toolkit/XOSAUtilities.h has the results and errors).
#pragma once

#include <Carbon/OSA.h>
#include <Foundation/NSString.h>

namespace XStringOSA {

// -loadOSAFile: the compiled script file at the path, loaded; 0 on failure.
OSAID loadOSAFile(const NSString *path, ComponentInstance component);
// -executeOSAScript:returned: the receiver run as source.
OSAError executeOSAScript(const NSString *source, AEDesc *text, AEDesc *value);
// -executeOSAScriptFile:result:returned: the compiled script file at the path.
OSAError executeOSAScriptFile(const NSString *path, const AEDesc *event, AEDesc *text, AEDesc *value);
// -runOSAScriptFile:returned:
OSAError runOSAScriptFile(const NSString *path, AEDesc *text, AEDesc *value);

} // namespace XStringOSA
