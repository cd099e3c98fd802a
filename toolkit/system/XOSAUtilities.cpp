/*
 * Runs AppleScript given as source text or as a compiled file and hands the outcome back as
 * descriptors. Both routes clear the caller's descriptors, open a component of their own, obtain a
 * script ID, execute it, let fillResults read the outcome and dispose of the IDs while the
 * component is still open. The file variants narrow down to one: a reference becomes a URL and the
 * run functions pass a null event, so OSAExecuteScriptFileURL does the work for them.
 */
#include <Toolkit/XOSAUtilities.h>

#include <Toolkit/XAppleEventUtilities.h>
#include <Toolkit/XCFStringUtilities.h>

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFURLAccess.h>
#include <Runtime/Owned.h>

#include <cstdlib>
#include <cstring>

namespace {

// A component opened for one call and closed on every way out.
struct OpenComponent {
    ComponentInstance ci = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
    OpenComponent() = default;
    // Copying is barred because two holders of one instance would close it twice.
    OpenComponent(const OpenComponent &) = delete;
    OpenComponent &operator=(const OpenComponent &) = delete;
    ~OpenComponent() {
        if (ci) CloseComponent(ci);
    }
};

// Overwrites the descriptor without disposing of it, so the caller must not pass one that still
// owns data.
void clear(AEDesc *d) {
    if (d) *d = kAEDescNull;
}

// The result text and value of a finished compile or run.
void fillResults(ComponentInstance ci, OSAError result, OSAID resultID, AEDesc *text, AEDesc *value) {
    // A script that succeeds without a result leaves kOSANullScript; value and text then both stay
    // null descriptors.
    if (value && result == noErr && resultID != kOSANullScript)
        OSACoerceToDesc(ci, resultID, typeWildCard, kOSAModeNull, value);
    if (text) {
        // The message is asked of the same instance that reported the error, so this has to happen
        // before that instance is closed.
        if (result == errOSAScriptError)
            OSAScriptError(ci, kOSAErrorMessage, typeWildCard, text);
        else if (result == noErr && resultID != kOSANullScript)
            OSADisplay(ci, resultID, typeWildCard, kOSAModeDisplayForHumans, text);
    }
}

} // namespace

OSAID OSALoadFileFromURL(ComponentInstance component, CFURLRef url) {
    if (!component || !url) return kOSANullScript;
    CFDataRef raw = nullptr;
    SInt32 error = 0;
    Boolean ok = CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url, &raw, nullptr, nullptr, &error);
    // Ownership is taken before the checks, so data delivered along with an error is released too.
    rt::Owned<CFDataRef> data(raw);
    if (!ok || error != 0 || !data.get() || CFDataGetLength(data.get()) <= 0) return kOSANullScript;
    AEDesc desc = kAEDescNull;
    if (AECreateDesc(typeOSAGenericStorage, CFDataGetBytePtr(data.get()), Size(CFDataGetLength(data.get())), &desc) !=
        noErr)
        return kOSANullScript;
    OSAID id = kOSANullScript;
    if (OSALoad(component, &desc, kOSAModeNull, &id) != noErr) id = kOSANullScript;
    // A loaded script is reached through its ID in the component, so the descriptor can go whether
    // or not loading worked.
    AEDisposeDesc(&desc);
    return id;
}

OSAID OSALoadFileFromRef(ComponentInstance component, const FSRef *ref) {
    if (!component || !ref) return kOSANullScript;
    rt::Owned<CFURLRef> url(CFURLCreateFromFSRef(kCFAllocatorDefault, ref));
    if (!url.get()) return kOSANullScript;
    return OSALoadFileFromURL(component, url.get());
}

OSAError OSAExecuteScriptString(CFStringRef source, AEDesc *text, AEDesc *value) {
    clear(text);
    clear(value);
    if (!source) return coreFoundationUnknownErr;
    OpenComponent component;
    if (!component.ci) return coreFoundationUnknownErr;
    OSStatus status = noErr;
    ByteCount written = 0;
    char *converted = CFStringAllocTECConvertedText(source, CFStringGetSystemEncoding(), 1, nullptr, &written, &status);
    // Set up before the checks so that each return below frees the buffer; free accepts null.
    struct Free {
        char *p;
        ~Free() { std::free(p); }
    } freeText{converted};
    if (!converted || status != noErr) return coreFoundationUnknownErr;
    // The source counts up to its first zero byte, and the terminator is not handed to the
    // compiler.
    const size_t length = std::strlen(converted);
    if (length == 0) return coreFoundationUnknownErr;
    AEDesc sourceDesc = kAEDescNull;
    if (AECreateDesc(typeChar, converted, Size(length), &sourceDesc) != noErr) return coreFoundationUnknownErr;
    OSAID scriptID = kOSANullScript, resultID = kOSANullScript;
    OSAError result = OSACompile(component.ci, &sourceDesc, kOSAModeNull, &scriptID);
    // A failed compile skips execution and keeps its error in result, so fillResults can still
    // fetch the message.
    if (result == noErr && scriptID != kOSANullScript)
        result = OSAExecute(component.ci, scriptID, kOSANullScript, kOSAModeNull, &resultID);
    fillResults(component.ci, result, resultID, text, value);
    AEDisposeDesc(&sourceDesc);
    OSADispose(component.ci, scriptID);
    OSADispose(component.ci, resultID);
    return result;
}

OSAError OSAExecuteScriptFileURL(CFURLRef url, const AppleEvent *event, AEDesc *text, AEDesc *value) {
    clear(text);
    clear(value);
    if (!url) return coreFoundationUnknownErr;
    OpenComponent component;
    if (!component.ci) return coreFoundationUnknownErr;
    OSAID scriptID = OSALoadFileFromURL(component.ci, url);
    if (scriptID == kOSANullScript) return coreFoundationUnknownErr;
    OSAID resultID = kOSANullScript;
    OSAError result = event ? OSAExecuteEvent(component.ci, event, scriptID, kOSAModeNull, &resultID)
                            : OSAExecute(component.ci, scriptID, kOSANullScript, kOSAModeNull, &resultID);
    fillResults(component.ci, result, resultID, text, value);
    OSADispose(component.ci, scriptID);
    OSADispose(component.ci, resultID);
    return result;
}

OSAError OSARunScriptFileURL(CFURLRef url, AEDesc *text, AEDesc *value) {
    return OSAExecuteScriptFileURL(url, nullptr, text, value);
}

OSAError OSAExecuteScriptFileRef(const FSRef *ref, const AppleEvent *event, AEDesc *text, AEDesc *value) {
    // Cleared here as well, because the returns below come before OSAExecuteScriptFileURL would do
    // it.
    clear(text);
    clear(value);
    if (!ref) return coreFoundationUnknownErr;
    rt::Owned<CFURLRef> url(CFURLCreateFromFSRef(kCFAllocatorDefault, ref));
    if (!url.get()) return coreFoundationUnknownErr;
    return OSAExecuteScriptFileURL(url.get(), event, text, value);
}

OSAError OSARunScriptFileRef(const FSRef *ref, AEDesc *text, AEDesc *value) {
    return OSAExecuteScriptFileRef(ref, nullptr, text, value);
}
