// The workspace: opening files with their default application and launching
// applications.
//
// Applications are bundles "<Name>.app" (Contents/Info.plist,
// Contents/MacOS/<CFBundleExecutable>) in the application folders, searched
// in this order:
//   1. the folders of the environment setting X_APPLICATION_PATH (colon-separated),
//   2. the user's folder ~/Applications,
//   3. the system's folder: $X_SYSTEM_APPLICATIONS when set, else /Applications.
// An application claims a file when an entry of its CFBundleDocumentTypes
// lists the file's extension (case-insensitive) or "*" in
// CFBundleTypeExtensions; an entry whose CFBundleTypeRole is "None" claims
// nothing. A claim of the extension itself wins over a "*" claim; otherwise
// the first application in search order (by name within a folder) wins.
#pragma once

#include <Runtime/XExport.h>

#include <Foundation/XWorkspaceNotifications.h>
#include <Runtime/XClass.h>

#include <string>
#include <vector>

class NSArray;
class NSImage;
class NSString;
class NSURL;

class X_EXPORT NSWorkspace : public NSObject {
    X_OBJECT(NSWorkspace, NSObject)
  public:
    // The shared workspace (never freed).
    static NSWorkspace *sharedWorkspace();
    // The workspace's own notification center (power-off and the like).
    NSNotificationCenter *notificationCenter() const { return XWorkspaceNotificationCenter(); }

    // Opens the file with the application that claims it, or else with the
    // desktop's own opener (xdg-open, when it is on PATH and a display is
    // set). An application bundle is launched. NO when the file does not
    // exist or nothing could be started. The application runs detached.
    BOOL openFile(const NSString *path);
    // With the application named (a name, "Name.app" or a path).
    BOOL openFile(const NSString *path, const NSString *application);
    // The path of the application bundle of that name in the application
    // folders ("Name" or "Name.app"; an existing path is answered as is), or nil.
    NSString *fullPathForApplication(const NSString *application) const;
    BOOL launchApplication(const NSString *application);
    // The application bundle that claims the file, or nil. An extension.
    NSString *applicationForFile(const NSString *path) const;
    // Autoreleased list of the application folders in search order.
    NSArray *applicationFolders() const;

    // Opens the URL with the desktop's opener (xdg-open, when it is on PATH
    // and a display is set); a file URL opens as openFile: does. NO for nil,
    // a URL without a scheme, or without an opener.
    BOOL openURL(const NSURL *url);
    // Shows the file selected in the desktop's file manager (ShowItems of
    // org.freedesktop.FileManager1 on the session bus), or else opens the
    // folder it is in; a nil or empty path opens the root folder instead.
    // NO when what is to be shown does not exist or nothing could show it.
    BOOL selectFile(const NSString *fullPath, const NSString *rootFullPath);

    // Icons from the desktop's icon theme through the file's MIME type (Qt's
    // style icons without a theme), 32 by 32; autoreleased, nil without a
    // graphical application. A path that does not exist gets the generic
    // document icon.
    NSImage *iconForFile(const NSString *path) const;
    // The file's icon for one path, a "multiple documents" icon (documents
    // stacked) for several; nil for none.
    NSImage *iconForFiles(const NSArray *paths) const;
    // For a file name extension ("txt"), an HFS type string ("'TEXT'") or a
    // MIME type ("text/plain"); the generic document icon for what is not
    // known.
    NSImage *iconForFileType(const NSString *fileType) const;

  protected:
    ~NSWorkspace() override = default;
};

namespace xworkspace {
// The application folders in search order (existing or not).
X_EXPORT std::vector<std::string> applicationFolders();
// The application bundles directly inside those folders, in search order.
X_EXPORT std::vector<std::string> applicationBundles();
// The executable of an application bundle, or empty when it has none.
X_EXPORT std::string executableOfApplication(const std::string &bundlePath);
// The application bundle that claims a file name's extension, or empty.
X_EXPORT std::string applicationClaiming(const std::string &fileName);
// Starts a program detached from the caller (new session, standard input
// from /dev/null) with the arguments after argv[0]; true when it was started.
X_EXPORT bool launchDetached(const std::string &program, const std::vector<std::string> &arguments);
// The program of that name in the folders of PATH, or empty.
X_EXPORT std::string findInPath(const std::string &name);
} // namespace xworkspace
