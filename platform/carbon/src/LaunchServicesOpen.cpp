// Launch Services: the application for an item, a URL or given
// information, and launch requests.
#include "FilesInternal.h"
#include "LaunchServicesInternal.h"

#include <AppKit/NSWorkspace.h>
#include <Carbon/ProcessManager.h>
#include <Carbon/XForkStore.h>
#include <CoreFoundation/CFBundle.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using xls::infoOf;
using xls::lower;

// The roles of a document-type entry; 0 for "None", which claims nothing.
LSRolesMask rolesOf(NSDictionary *entry) {
    // An entry that names no role counts as an editor. Text other than the three known roles gives
    // 0, which shares no bit with any mask, so claimOf skips the entry.
    auto *role = XCast<NSString>(entry->objectForKey(XSTR("CFBundleTypeRole")));
    if (!role || role->isEqualToString(XSTR("Editor"))) return kLSRolesEditor;
    if (role->isEqualToString(XSTR("Viewer"))) return kLSRolesViewer;
    if (role->isEqualToString(XSTR("Shell"))) return kLSRolesShell;
    return 0;
}

OSType codeOf(NSString *s) {
    // Only a string of exactly four characters can be a code. 0 is the answer for everything else,
    // and callers treat it as no code.
    if (!s || s->length() != 4) return 0;
    OSType code = 0;
    for (NSUInteger i = 0; i < 4; ++i) {
        unichar c = s->characterAtIndex(i);
        // Each character has to fit one byte of the code.
        if (c > 0xFF) return 0;
        // The first character ends up in the highest byte: "TEXT" becomes 0x54455854.
        code = (code << 8) | c;
    }
    return code;
}

// What an item offers to a claim.
struct ItemKind {
    std::string extension; // lowercase
    OSType type = 0;       // 'fold' for a folder
    bool folder = false;
};

// 2 for a claim of the extension or type itself, 1 for "*" or "****"
// (files only), 0 for none.
int claimOf(NSDictionary *info, const ItemKind &item, LSRolesMask roles) {
    auto *types = info ? XCast<NSArray>(info->objectForKey(XSTR("CFBundleDocumentTypes"))) : nullptr;
    if (!types) return 0;
    int best = 0;
    for (id object : *types) {
        auto *entry = XCast<NSDictionary>(object);
        // An entry counts only if its role is among those the caller asked for.
        if (!entry || !(rolesOf(entry) & roles)) continue;
        if (auto *extensions = XCast<NSArray>(entry->objectForKey(XSTR("CFBundleTypeExtensions"))))
            for (id e : *extensions)
                if (auto *s = XCast<NSString>(e)) {
                    std::string claimed = lower(s->utf8());
                    // Nothing beats an exact match, so the search ends here. Without the test for
                    // an empty extension, a file that has none would match an empty string in the
                    // list.
                    if (!item.extension.empty() && claimed == item.extension) return 2;
                    // A wildcard is only noted, because a later extension, code or entry may still
                    // match exactly.
                    if (claimed == "*" && !item.folder) best = 1;
                }
        if (auto *codes = XCast<NSArray>(entry->objectForKey(XSTR("CFBundleTypeOSTypes"))))
            for (id c : *codes) {
                OSType code = codeOf(XCast<NSString>(c));
                // 0 stands both for a malformed code and for a file without a type, so without the
                // first test the two would match each other.
                if (code != 0 && code == item.type) return 2;
                if (code == XFourCC("****") && !item.folder) best = 1;
            }
    }
    return best;
}

// The application that claims the item, or "".
std::string claimingApplication(const std::string &path, const struct statx &st, LSRolesMask roles) {
    ItemKind item;
    // A folder carries the type 'fold', so an application can claim folders by listing that code;
    // wildcards do not cover them.
    item.folder = S_ISDIR(st.stx_mode);
    item.extension = lower(xls::extensionOf(path));
    OSType creator = 0;
    if (item.folder)
        item.type = XFourCC("fold");
    else
        xls::typeAndCreatorOf(path, st, item.type, creator);
    std::string wildcard;
    for (const auto &bundle : xworkspace::applicationBundles()) {
        // One pool per bundle frees each information dictionary before the next is loaded, however
        // many applications there are.
        rt::AutoreleasePool pool;
        int claim = claimOf(infoOf(bundle), item, roles);
        // An exact claim wins even after an earlier wildcard. If A claims "*", B claims "txt" and
        // C claims "*", then "a.txt" goes to B and "a.xyz" to A, the first wildcard met.
        if (claim == 2) return bundle;
        if (claim == 1 && wildcard.empty()) wildcard = bundle;
    }
    return wildcard;
}

OSStatus applicationForPath(const std::string &path, const struct statx &st, LSRolesMask roles, std::string &app) {
    // An application bundle is its own answer, whatever roles were asked for. openRequest relies
    // on getting the same path back to recognise such an item.
    if (S_ISDIR(st.stx_mode) && (xls::kindOf(path, st) & kLSItemInfoIsApplication)) {
        app = path;
        return noErr;
    }
    app = claimingApplication(path, st, roles);
    return app.empty() ? OSStatus(kLSApplicationNotFoundErr) : OSStatus(noErr);
}

bool listsScheme(NSDictionary *info, NSString *scheme) {
    // A bundle without URL types lists nothing. Schemes are compared without regard to case, so
    // "HTTP" in the list matches "http".
    auto *types = info ? XCast<NSArray>(info->objectForKey(XSTR("CFBundleURLTypes"))) : nullptr;
    if (!types) return false;
    for (id object : *types)
        if (auto *entry = XCast<NSDictionary>(object))
            if (auto *schemes = XCast<NSArray>(entry->objectForKey(XSTR("CFBundleURLSchemes"))))
                for (id s : *schemes)
                    if (auto *text = XCast<NSString>(s); text && text->caseInsensitiveCompare(scheme) == NSOrderedSame)
                        return true;
    return false;
}

std::string applicationForScheme(NSString *scheme) {
    // The first bundle in the workspace's order that lists the scheme wins; unlike documents,
    // there is no ranking of claims.
    for (const auto &bundle : xworkspace::applicationBundles()) {
        rt::AutoreleasePool pool;
        if (listsScheme(infoOf(bundle), scheme)) return bundle;
    }
    return std::string();
}

bool sameText(NSString *a, const std::string &b, bool ignoringCase) {
    // A missing value matches nothing, not even an empty wanted text.
    if (!a) return false;
    return ignoringCase ? lower(a->utf8()) == lower(b) : a->utf8() == b;
}

// Sends the open- (or print-) documents event for the items to a process.
OSErr sendDocuments(const ProcessSerialNumber &psn, const std::vector<std::string> &items, bool print) {
    AEAddressDesc target, list;
    AppleEvent event;
    // All three descriptors are initialised before any step can fail, so the disposals at the end
    // are valid whichever step stopped the work.
    AEInitializeDesc(&target);
    AEInitializeDesc(&list);
    AEInitializeDesc(&event);
    OSErr err = AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target);
    if (err == noErr)
        err = AECreateAppleEvent(kCoreEventClass, print ? kAEPrintDocuments : kAEOpenDocuments, &target,
                                 kAutoGenerateReturnID, kAnyTransactionID, &event);
    if (err == noErr) err = AECreateList(nullptr, 0, false, &list);
    // The loop stops at the first failure, and the later steps check err too, so the event goes
    // out with all the items or not at all.
    for (size_t i = 0; err == noErr && i < items.size(); ++i) {
        rt::Owned<CFURLRef> url(xls::createURL(items[i], false));
        std::string text = url ? XBridge<NSString>(CFURLGetString(url.get()))->utf8() : std::string();
        // Index 0 appends to the list, which keeps the items in the caller's order. An item that
        // gives no URL text fails the whole event.
        err = text.empty() ? OSErr(paramErr) : AEPutPtr(&list, 0, typeFileURL, text.data(), Size(text.size()));
    }
    if (err == noErr) err = AEPutParamDesc(&event, keyDirectObject, &list);
    // No reply is requested, so noErr means that the event was sent, not that the process opened
    // the documents.
    if (err == noErr)
        err = AESend(&event, nullptr, kAENoReply | kAENeverInteract, kAENormalPriority, kAEDefaultTimeout, nullptr,
                     nullptr);
    AEDisposeDesc(&list);
    AEDisposeDesc(&event);
    AEDisposeDesc(&target);
    return err;
}

// Launches the application with the documents, or uses its running copy.
OSStatus launch(const std::string &app, const std::vector<std::string> &documents, LSLaunchFlags flags) {
    // Looked up before the search for a running copy, so an application without an executable
    // fails even if a process of it could be found.
    std::string executable = xworkspace::executableOfApplication(app);
    if (executable.empty()) return kLSNoExecutableErr;
    if (!(flags & kLSLaunchNewInstance)) {
        FSRef appRef;
        ProcessSerialNumber running;
        // If the reference cannot be made or no process matches, control falls through to starting
        // a new one.
        if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(app.c_str()), &appRef, nullptr) == noErr &&
            xprocess::findByLocation(&appRef, &running)) {
            // The documents are sent before the process is brought forward. If sending fails, the
            // error is returned and no second copy is started.
            if (!documents.empty() && !(flags & kLSLaunchNoParams))
                if (OSErr err = sendDocuments(running, documents, flags & kLSLaunchAndPrint); err != noErr) return err;
            // The copy was used; whether it came forward does not change that.
            if (!(flags & kLSLaunchDontSwitch)) SetFrontProcess(&running);
            return noErr;
        }
    }
    // Reached when a new instance was asked for or no running copy was found.
    return xworkspace::launchDetached(executable, documents) ? OSStatus(noErr) : OSStatus(kLSUnknownErr);
}

// One launch request: the application (or "" for each item's own) and
// the items' paths. launched receives the last application used.
OSStatus openRequest(const std::string &app, const std::vector<std::string> &items, LSLaunchFlags flags,
                     std::string &launched) {
    if (flags & kLSLaunchInClassic) return kLSNoClassicEnvironmentErr;
    std::vector<struct statx> status(items.size());
    // Every item is checked before anything is launched, so one missing item fails the request
    // without side effects. The statuses are kept for choosing applications below.
    for (size_t i = 0; i < items.size(); ++i)
        if (OSErr err = xfiles::statPath(items[i], status[i]); err != noErr) return err;
    if (!app.empty()) {
        // A named application gets all the items without a look at its claims, and may be launched
        // with none.
        if (!xls::isApplication(app)) return kLSNotAnApplicationErr;
        OSStatus err = launch(app, items, flags);
        if (err == noErr) launched = app;
        return err;
    }
    // Without an application there must be at least one item to choose one from.
    if (items.empty()) return paramErr;
    // The items by application, in the order met; an application item is
    // launched by itself.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    std::vector<std::string> unclaimed;
    for (size_t i = 0; i < items.size(); ++i) {
        std::string owner;
        // Items that no bundle claims are set aside for the workspace and do not fail the request.
        if (applicationForPath(items[i], status[i], kLSRolesAll, owner) != noErr) {
            unclaimed.push_back(items[i]);
            continue;
        }
        // applicationForPath returned the item itself, so it is an application to start, not a
        // document to pass to one.
        if (owner == items[i]) {
            groups.push_back({owner, {}});
            continue;
        }
        // Grouping gives each application its documents in one launch. Items a.txt, b.png and
        // c.txt owned by T, P and T become T with a.txt and c.txt, then P with b.png.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == owner; });
        if (it == groups.end())
            groups.push_back({owner, {items[i]}});
        else
            it->second.push_back(items[i]);
    }
    // A failed group does not stop the others. The first error is kept as the result, even if
    // later launches succeed.
    OSStatus result = noErr;
    for (const auto &[owner, documents] : groups) {
        OSStatus err = launch(owner, documents, flags);
        if (err == noErr)
            launched = owner;
        else if (result == noErr)
            result = err;
    }
    // The desktop's opener, through the workspace.
    for (const auto &item : unclaimed) {
        // What the workspace opens does not set launched, because the application that took the
        // item is not known here. A request served only this way succeeds with launched empty, and
        // the entry points then leave their output alone.
        rt::AutoreleasePool pool;
        NSString *path = NSString::stringWithUTF8(item);
        if (!path || !NSWorkspace::sharedWorkspace()->openFile(path))
            if (result == noErr) result = kLSApplicationNotFoundErr;
    }
    return result;
}

// The canonical path of the object a file URL names.
OSStatus existingPathOf(CFURLRef url, std::string &path) {
    // Going through a reference has two effects: the object has to exist, and the path comes back
    // in the form that pathOf gives for references, so both entry points pass comparable paths to
    // openRequest.
    std::string given;
    if (!xls::pathOfURL(url, given)) return paramErr;
    FSRef ref;
    if (OSStatus err = FSPathMakeRef(reinterpret_cast<const UInt8 *>(given.c_str()), &ref, nullptr); err != noErr)
        return err;
    return xfiles::pathOf(&ref, path);
}

} // namespace

namespace xls {

OSStatus answerApplication(const std::string &app, FSRef *outRef, CFURLRef *outURL) {
    // The reference is made first; if that fails, the URL output is not touched.
    if (outRef)
        if (OSStatus err = FSPathMakeRef(reinterpret_cast<const UInt8 *>(app.c_str()), outRef, nullptr); err != noErr)
            return err;
    // The caller owns the URL and has to release it.
    if (outURL) {
        *outURL = createURL(app, true);
        if (!*outURL) return memFullErr;
    }
    return noErr;
}

} // namespace xls

extern "C" {

OSStatus LSGetApplicationForItem(const FSRef *inItemRef, LSRolesMask inRoleMask, FSRef *outAppRef,
                                 CFURLRef *outAppURL) {
    // One output may be null, but not both, since the answer would have nowhere to go.
    if (!inItemRef || (!outAppRef && !outAppURL)) return paramErr;
    std::string path, app;
    struct statx st;
    if (OSStatus err = xls::itemOfRef(inItemRef, path, st); err != noErr) return err;
    if (OSStatus err = applicationForPath(path, st, inRoleMask, app); err != noErr) return err;
    return xls::answerApplication(app, outAppRef, outAppURL);
}

OSStatus LSGetApplicationForURL(CFURLRef inURL, LSRolesMask inRoleMask, FSRef *outAppRef, CFURLRef *outAppURL) {
    // The type is checked here because pathOfURL returns false both for a web URL and for an
    // object that is no URL, and the else branch reads the scheme of whatever it is given.
    if (!inURL || CFGetTypeID(inURL) != CFURLGetTypeID() || (!outAppRef && !outAppURL)) return paramErr;
    std::string path, app;
    // File URLs are matched by document claims and have to name an existing item. Other URLs are
    // matched by scheme alone, where the role mask plays no part.
    if (xls::pathOfURL(inURL, path)) {
        struct statx st;
        if (OSErr err = xfiles::statPath(path, st); err != noErr) return err;
        if (OSStatus err = applicationForPath(path, st, inRoleMask, app); err != noErr) return err;
    } else {
        rt::Owned<CFStringRef> scheme(CFURLCopyScheme(inURL));
        // Only an absolute URL has a scheme to look up.
        if (!scheme) return kLSDataUnavailableErr;
        app = applicationForScheme(XBridge<NSString>(scheme.get()));
        if (app.empty()) return kLSApplicationNotFoundErr;
    }
    return xls::answerApplication(app, outAppRef, outAppURL);
}

OSStatus LSFindApplicationForInfo(OSType inCreator, CFStringRef inBundleID, CFStringRef inName, FSRef *outAppRef,
                                  CFURLRef *outAppURL) {
    // At least one criterion is needed; otherwise the first bundle listed would match.
    if (inCreator == kLSUnknownCreator && !inBundleID && !inName) return paramErr;
    std::string wantedID = inBundleID ? XBridge<NSString>(inBundleID)->utf8() : std::string();
    std::string wantedName = inName ? lower(XBridge<NSString>(inName)->utf8()) : std::string();
    // The suffix is dropped from the wanted name and from each bundle's name, so "TextEdit" and
    // "TextEdit.app" both compare as "textedit". The length test leaves a bare ".app" as it is.
    if (wantedName.size() > 4 && wantedName.compare(wantedName.size() - 4, 4, ".app") == 0)
        wantedName.resize(wantedName.size() - 4);
    // A bundle has to meet every criterion given, and the first that does is returned. The name is
    // tested first because it needs no file to be read.
    for (const auto &bundle : xworkspace::applicationBundles()) {
        rt::AutoreleasePool pool;
        if (inName) {
            std::string name = lower(xfiles::leafName(bundle));
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) name.resize(name.size() - 4);
            if (name != wantedName) continue;
        }
        NSDictionary *info = infoOf(bundle);
        // Identifiers are compared without regard to case, and a bundle that has none cannot
        // match.
        if (inBundleID &&
            !sameText(info ? XCast<NSString>(info->objectForKey(XSTR("CFBundleIdentifier"))) : nullptr, wantedID, true))
            continue;
        if (inCreator != kLSUnknownCreator) {
            OSType type = 0, creator = 0;
            rt::Owned<CFURLRef> url(xls::createURL(bundle, true));
            // A bundle whose package information cannot be read does not match a requested
            // creator.
            if (!url || !CFBundleGetPackageInfoInDirectory(url.get(), &type, &creator) || creator != inCreator)
                continue;
        }
        // Both outputs may be null here, in which case the result code alone tells whether such an
        // application exists.
        return xls::answerApplication(bundle, outAppRef, outAppURL);
    }
    return kLSApplicationNotFoundErr;
}

OSStatus LSOpenFromRefSpec(const LSLaunchFSRefSpec *inLaunchSpec, FSRef *outLaunchedRef) {
    // A null item array is accepted only with a count of 0, which is how an application is
    // launched without documents.
    if (!inLaunchSpec || (inLaunchSpec->numDocs > 0 && !inLaunchSpec->itemRefs)) return paramErr;
    std::string app;
    if (inLaunchSpec->appRef)
        if (OSStatus err = xfiles::pathOf(inLaunchSpec->appRef, app); err != noErr) return err;
    std::vector<std::string> items(inLaunchSpec->numDocs);
    // All references become paths before openRequest runs, so a bad one fails the call before
    // anything starts.
    for (ItemCount i = 0; i < inLaunchSpec->numDocs; ++i)
        if (OSStatus err = xfiles::pathOf(&inLaunchSpec->itemRefs[i], items[i]); err != noErr) return err;
    std::string launched;
    OSStatus err = openRequest(app, items, inLaunchSpec->launchFlags, launched);
    // The output is written only on full success. After a partial failure the error is returned,
    // even though some applications may have been launched.
    if (err == noErr && outLaunchedRef && !launched.empty())
        return xls::answerApplication(launched, outLaunchedRef, nullptr);
    return err;
}

OSStatus LSOpenFromURLSpec(const LSLaunchURLSpec *inLaunchSpec, CFURLRef *outLaunchedURL) {
    if (!inLaunchSpec) return paramErr;
    std::string app;
    if (inLaunchSpec->appURL)
        if (OSStatus err = existingPathOf(inLaunchSpec->appURL, app); err != noErr) return err;
    std::vector<std::string> items;
    if (CFArrayRef urls = inLaunchSpec->itemURLs) {
        if (CFGetTypeID(urls) != CFArrayGetTypeID()) return paramErr;
        for (CFIndex i = 0, n = CFArrayGetCount(urls); i < n; ++i) {
            std::string path;
            // The cast is not checked here; pathOfURL tests the element's type, so a member that
            // is not a file URL ends the call with paramErr before any launch.
            if (OSStatus err = existingPathOf(static_cast<CFURLRef>(CFArrayGetValueAtIndex(urls, i)), path);
                err != noErr)
                return err;
            items.push_back(std::move(path));
        }
    }
    std::string launched;
    OSStatus err = openRequest(app, items, inLaunchSpec->launchFlags, launched);
    if (err == noErr && outLaunchedURL && !launched.empty())
        return xls::answerApplication(launched, nullptr, outLaunchedURL);
    return err;
}

OSStatus LSOpenFSRef(const FSRef *inRef, FSRef *outLaunchedRef) {
    if (!inRef) return paramErr;
    // The single reference serves as an array of one. With no application given, the item's own
    // application is chosen, or the item itself if it is one.
    LSLaunchFSRefSpec spec = {nullptr, 1, inRef, nullptr, kLSLaunchDefaults, nullptr};
    return LSOpenFromRefSpec(&spec, outLaunchedRef);
}

OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef *outLaunchedURL) {
    if (!inURL) return paramErr;
    const void *values[] = {inURL};
    // The spec below only borrows the array, so the owner has to stay in scope until
    // LSOpenFromURLSpec returns.
    rt::Owned<CFArrayRef> items(CFArrayCreate(kCFAllocatorDefault, values, 1, &kCFTypeArrayCallBacks));
    if (!items) return memFullErr;
    LSLaunchURLSpec spec = {nullptr, items.get(), nullptr, kLSLaunchDefaults, nullptr};
    return LSOpenFromURLSpec(&spec, outLaunchedURL);
}

} // extern "C"
