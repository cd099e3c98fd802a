/*
 * Asks the Folder Manager for a folder and turns the FSRef it answers into a path string. The
 * stringWith functions allocate an instance and autorelease what initWithFindFolder returns.
 * stringWithApplicationTemporary builds on them to make a folder of the application's own, and
 * answers nil for a raised exception as for other failures.
 */
#include <Toolkit/XStringFolders.h>

#include <Toolkit/XClassAllocation.h>
#include <Toolkit/XLog.h>
#include <Toolkit/XStringFileManager.h>
#include <Toolkit/XStringFiles.h>

#include <Foundation/NSBundle.h>
#include <Runtime/NSException.h>

namespace XStringFolders {

NSString *initWithFindFolder(NSString *receiver, SInt16 where, OSType type, BOOL create) {
    if (!receiver) return nil;
    FSRef ref;
    if (FSFindFolder(where, type, create, &ref) != noErr) return rt::initFailed(receiver);
    // initWithFSRef takes over the receiver and releases it if it fails, so it must not be
    // released again here.
    return XStringFiles::initWithFSRef(receiver, &ref);
}

NSString *stringWithFindFolder(Class receiver, SInt16 where, OSType type, BOOL create) {
    NSString *made = XAllocInstanceOf<NSString>(receiver);
    return made ? XAutorelease(initWithFindFolder(made, where, type, create)) : nil;
}
NSString *stringWithFindFolder(SInt16 where, OSType type, BOOL create) {
    return stringWithFindFolder(NSString::class_(), where, type, create);
}

NSString *stringWithApplicationTemporary() {
    try {
        NSString *base = stringWithFindFolder(kUserDomain, XFourCC("utmp"), YES);
        if (!base) return nil;
        NSBundle *bundle = NSBundle::mainBundle();
        NSString *name = bundle ? bundle->bundleIdentifier() : nil;
        if (!name || !name->length()) {
            NSString *executable = bundle ? bundle->executablePath() : nil;
            name = executable ? executable->lastPathComponent() : nil;
        }
        // The name becomes part of a path, so it is checked before the join: ".." would lead to
        // the parent of the temporary folder, and "a/b" to a nested one. The null and empty tests
        // come first because the later ones call methods on name.
        if (!name || !name->length() || name->isEqualToString(XSTR(".")) || name->isEqualToString(XSTR("..")) ||
            name->rangeOfString(XSTR("/")).location != NSNotFound)
            return nil;
        NSString *folder = base->stringByAppendingPathComponent(name);
        return XStringFileManager::createDirectory(folder) ? folder : nil;
    } catch (const rt::Raised &e) {
        static const LogCaller caller = {"+[NSString(XStringFolders) stringWithApplicationTemporary]", __LINE__};
        LogUnexpectedException(&caller, e.exception());
        return nil;
    }
}

} // namespace XStringFolders
