#include <Toolkit/XImageView.h>

#include <AppKit/NSImage.h>
#include <AppKit/NSWorkspace.h>
#include <Foundation/NSString.h>

namespace XImageView {

void setIconImageForFile(NSImageView *receiver, const NSString *path) {
    if (!receiver || !path) return;
    receiver->setImage(NSWorkspace::sharedWorkspace()->iconForFile(path->stringByExpandingTildeInPath()));
}

void setIconImageForFiles(NSImageView *receiver, const NSArray *paths) {
    if (!receiver || !paths) return;
    receiver->setImage(NSWorkspace::sharedWorkspace()->iconForFiles(paths));
}

void setIconImageForFileType(NSImageView *receiver, const NSString *fileType) {
    if (!receiver || !fileType) return;
    receiver->setImage(NSWorkspace::sharedWorkspace()->iconForFileType(fileType));
}

} // namespace XImageView
