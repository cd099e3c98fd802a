// The Folder Manager: special folders of the user, the local machine and the
// system, mapped onto a Linux system. The table is in docs/folders.md.
#pragma once

#include <Carbon/Files.h>

enum : SInt16 {
    kOnSystemDisk = -32768,
    kOnAppropriateDisk = -32767,
    kSystemDomain = -32766,
    kLocalDomain = -32764,
    kNetworkDomain = -32765,
    kUserDomain = -32763,
    kClassicDomain = -32762,
};

enum : Boolean { kCreateFolder = 1, kDontCreateFolder = 0 };

enum : OSType {
    kSystemFolderType = XFourCC("macs"),
    kRootFolderType = XFourCC("root"),
    kCurrentUserFolderType = XFourCC("cusr"),
    kUsersFolderType = XFourCC("usrs"),
    kDesktopFolderType = XFourCC("desk"),
    kDocumentsFolderType = XFourCC("docs"),
    kDownloadsFolderType = XFourCC("down"),
    kPictureDocumentsFolderType = XFourCC("pdoc"),
    kMovieDocumentsFolderType = XFourCC("mdoc"),
    kPublicFolderType = XFourCC("pubb"),
    kDomainLibraryFolderType = XFourCC("dlib"),
    kPreferencesFolderType = XFourCC("pref"),
    kApplicationSupportFolderType = XFourCC("asup"),
    kCachedDataFolderType = XFourCC("cach"),
    kApplicationsFolderType = XFourCC("apps"),
    kTemporaryFolderType = XFourCC("temp"),
    kChewableItemsFolderType = XFourCC("flnt"),
    kUserTemporaryItemsFolderType = XFourCC("utmp"),
    kTrashFolderType = XFourCC("trsh"),
    kFontsFolderType = XFourCC("font"),
};

CF_EXTERN_C_BEGIN
// The folder of that type in that domain (a domain constant, or kOnSystemDisk,
// kOnAppropriateDisk or a volume reference number for the type's usual
// domain). A missing folder is made (with its parents) when createFolder is
// true, else fnfErr; an unknown type or domain is fnfErr. The temporary
// folders are private to the user (mode 0700, owned by the user, no link):
// one that is not is refused with permErr.
CF_EXPORT OSErr FSFindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, FSRef *foundRef);
CF_EXTERN_C_END
