/*
 * Turns text descriptors into strings and asks a running application to open a file. The string
 * functions follow the init and autorelease pattern, with the receiver released on failure.
 * Sending first resolves the file to a reference, then looks up the serial number of the target
 * process, and addresses the event to it.
 */
#include <Toolkit/XStringAppleEvent.h>

#include <Toolkit/XAppleEventUtilities.h>
#include <Toolkit/XClassAllocation.h>
#include <Toolkit/XProcessUtilities.h>
#include <Toolkit/XStringFiles.h>
#include <Toolkit/XStringProcesses.h>

#include <vector>

namespace XStringAppleEvent {

NSString *initWithAEDesc(NSString *receiver, const AEDesc *desc) {
    if (!receiver) return nil;
    if (!desc || desc->descriptorType != typeChar) return rt::initFailed(receiver);
    const Size size = AEGetDescDataSize(desc);
    // The extra zeroed byte terminates the text for initWithCString. An empty descriptor thus
    // gives an empty string, and text containing a zero byte ends there.
    std::vector<char> text(size_t(size > 0 ? size : 0) + 1, 0);
    if (size > 0 && AEGetDescData(desc, text.data(), size) != noErr) return rt::initFailed(receiver);
    return receiver->initWithCString(text.data(), NSString::defaultCStringEncoding());
}

NSString *stringWithAEDesc(Class receiver, const AEDesc *desc) {
    NSString *made = XAllocInstanceOf<NSString>(receiver);
    return made ? XAutorelease(initWithAEDesc(made, desc)) : nil;
}
NSString *stringWithAEDesc(const AEDesc *desc) { return stringWithAEDesc(NSString::class_(), desc); }

BOOL sendOpenFile(const NSString *path, const NSString *file) {
    ProcessSerialNumber psn = kPSNNull;
    if (!file) return NO;
    FSRef ref;
    // The file must yield a reference before the process is looked up, so a path that cannot be
    // resolved sends nothing.
    if (!XStringFiles::getFSRef(file->stringByExpandingTildeInPath(), &ref)) return NO;
    if (!XStringProcesses::getProcessSerialNumber(path, &psn)) return NO;
    return AppleEventSendData(typeProcessSerialNumber, &psn, sizeof psn, kCoreEventClass, kAEOpenDocuments, nullptr,
                              typeFSRef, &ref, sizeof ref)
               ? YES
               : NO;
}

} // namespace XStringAppleEvent
