/*
 * Bridges strings and paths to the OSA helper functions. Source text is handed on as a string,
 * while a script file first becomes a file URL through fileURL. That URL is held in an Owned local
 * until the helper returns. runOSAScriptFile is executeOSAScriptFile without an event.
 */
#include <Toolkit/XStringOSA.h>

#include <Toolkit/XOSAUtilities.h>

#include <Foundation/NSURL.h>

namespace XStringOSA {

namespace {
rt::Owned<NSURL *> fileURL(const NSString *path) {
    // fileURLWithPath raises an exception for nil, so a null path gives an empty owner, which the
    // callers test for.
    if (!path) return rt::Owned<NSURL *>();
    return rt::retained(NSURL::fileURLWithPath(path));
}
} // namespace

OSAID loadOSAFile(const NSString *path, ComponentInstance component) {
    rt::Owned<NSURL *> url = fileURL(path);
    if (!url.get()) return kOSANullScript;
    return OSALoadFileFromURL(component, XToCF<CFURLRef>(url.get()));
}

OSAError executeOSAScript(const NSString *source, AEDesc *text, AEDesc *value) {
    return OSAExecuteScriptString(XToCF<CFStringRef>(source), text, value);
}

OSAError executeOSAScriptFile(const NSString *path, const AEDesc *event, AEDesc *text, AEDesc *value) {
    // The descriptors are set to null before the URL is made, so the caller finds defined values
    // in them even on the early return.
    if (text) *text = {typeNull, nullptr};
    if (value) *value = {typeNull, nullptr};
    rt::Owned<NSURL *> url = fileURL(path);
    if (!url.get()) return coreFoundationUnknownErr;
    return OSAExecuteScriptFileURL(XToCF<CFURLRef>(url.get()), event, text, value);
}

OSAError runOSAScriptFile(const NSString *path, AEDesc *text, AEDesc *value) {
    return executeOSAScriptFile(path, nullptr, text, value);
}

} // namespace XStringOSA
