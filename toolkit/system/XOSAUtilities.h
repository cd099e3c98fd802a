// Compiling, loading and running AppleScript through the scripting
// component. Results are OSAError values: 0, the component's error
// (errOSAScriptError -1753 for a compile or run error of the script), or
// coreFoundationUnknownErr (-4960) when one of these functions' own steps
// fails (no source, no component, no text, no loadable script).
//
// The result text is the displayed result (OSADisplay for humans) or, after
// errOSAScriptError, the error message; the result value is the result as
// a descriptor of any type. Both start as kAEDescNull and belong to the caller.
#pragma once

#include <Carbon/Files.h>
#include <Carbon/OSA.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

enum : OSAError { coreFoundationUnknownErr = -4960 };

CF_EXTERN_C_BEGIN
// The compiled script in the file's data fork, loaded; 0 on failure.
OSAID OSALoadFileFromURL(ComponentInstance component, CFURLRef url);
OSAID OSALoadFileFromRef(ComponentInstance component, const FSRef *ref);
OSAError OSAExecuteScriptString(CFStringRef source, AEDesc *text, AEDesc *value);
// With an event, the script handles it (its open handler for 'odoc', ...);
// without, its run handler runs.
OSAError OSAExecuteScriptFileURL(CFURLRef url, const AppleEvent *event, AEDesc *text, AEDesc *value);
OSAError OSARunScriptFileURL(CFURLRef url, AEDesc *text, AEDesc *value);
OSAError OSAExecuteScriptFileRef(const FSRef *ref, const AppleEvent *event, AEDesc *text, AEDesc *value);
OSAError OSARunScriptFileRef(const FSRef *ref, AEDesc *text, AEDesc *value);
CF_EXTERN_C_END
