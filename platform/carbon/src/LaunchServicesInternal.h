// Shared pieces of the Launch Services sources.
#pragma once

#include <Carbon/LaunchServices.h>

#include <string>
#include <sys/stat.h>

class NSDictionary;

namespace xls {

// The path of a file URL (resolved against its base); false for another URL.
bool pathOfURL(CFURLRef url, std::string &path);
// The path and status of the object a reference names.
OSStatus itemOfRef(const FSRef *ref, std::string &path, struct statx &st);

// The kind bits of an item (all of them).
LSItemInfoFlags kindOf(const std::string &path, const struct statx &st);
// The file type and creator of an item.
void typeAndCreatorOf(const std::string &path, const struct statx &st, OSType &type, OSType &creator);
// ASCII lowercase.
std::string lower(std::string s);
// The extension of a name ("" for none).
std::string extensionOf(const std::string &path);
// Autoreleased information dictionary of a bundle folder, or nil.
NSDictionary *infoOf(const std::string &bundle);
// Whether the folder is an application bundle.
bool isApplication(const std::string &path);

// Owned file URL of a path.
CFURLRef createURL(const std::string &path, bool isDirectory);
// Stores the application's reference and URL where asked for.
OSStatus answerApplication(const std::string &app, FSRef *outRef, CFURLRef *outURL);

} // namespace xls
