// NSImageView (XImageView): showing the workspace's file icons. Each setter
// does nothing when its argument is nil.
#pragma once

class NSArray;
class NSImageView;
class NSString;

namespace XImageView {

// The icon of the file at the path, after "~" expansion (iconForFile:).
void setIconImageForFile(NSImageView *receiver, const NSString *path);
// The one icon for all the paths together (iconForFiles:).
void setIconImageForFiles(NSImageView *receiver, const NSArray *paths);
// The icon of a file type (iconForFileType:).
void setIconImageForFileType(NSImageView *receiver, const NSString *fileType);

} // namespace XImageView
