// URLs: NSURL, the object behind CFURLRef. File URLs have the form
// "file:///path" (percent-escaped); path() gives the plain POSIX path.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFURL.h>
#include <Runtime/XClass.h>

#include <string>

class NSArray;
class NSString;

class X_EXPORT NSURL : public NSObject {
    X_OBJECT_NOALLOC(NSURL, NSObject)
  public:
    // Autoreleased; nil on failure. Without the directory flag the file
    // system decides (a trailing slash or an existing folder).
    static NSURL *fileURLWithPath(const NSString *path);
    static NSURL *fileURLWithPath(const NSString *path, BOOL isDirectory);
    static NSURL *URLWithString(const NSString *string);
    static NSURL *URLWithString(const NSString *string, const NSURL *baseURL);

    // alloc-init: a blank URL that an init method fills; the init methods
    // answer the receiver, or nil (the receiver released) on failure.
    static NSURL *alloc() { return new NSURL(std::string(), nullptr); }
    NSURL *initFileURLWithPath(const NSString *path);
    NSURL *initFileURLWithPath(const NSString *path, BOOL isDirectory);

    // Owned; nil on failure.
    static NSURL *createFileURL(const std::string &posixPath, bool isDirectory);
    static NSURL *createWithString(const std::string &escaped, const NSURL *baseURL);

    // The text as given (relative URLs: relative to baseURL()); the string
    // lives as long as the URL.
    NSString *relativeString() const { return relativeStringObject(); }
    NSString *relativeStringObject() const;
    NSString *absoluteString() const;
    NSURL *absoluteURL() const;
    NSURL *baseURL() const { return base_.get(); }
    // Nil when absent.
    NSString *scheme() const;
    NSString *host() const;
    // Unescaped; no trailing slash except for "/".
    NSString *path() const;
    NSString *relativePath() const;
    NSString *lastPathComponent() const;
    NSString *pathExtension() const;
    NSArray *pathComponents() const;
    BOOL isFileURL() const;
    BOOL hasDirectoryPath() const;
    const char *fileSystemRepresentation() const;

    // Derived URLs, autoreleased.
    NSURL *URLByAppendingPathComponent(const NSString *component) const;
    NSURL *URLByAppendingPathComponent(const NSString *component, BOOL isDirectory) const;
    NSURL *URLByDeletingLastPathComponent() const;
    NSURL *URLByAppendingPathExtension(const NSString *extension) const;
    NSURL *URLByDeletingPathExtension() const;

    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    NSString *description() const override;
    id copy() const override { return const_cast<NSURL *>(this)->retain(); }

    // UTF-8 forms for the CFURL functions.
    const std::string &text() const { return text_; }
    std::string absoluteText() const;
    // The escaped path of the absolute URL, as it stands.
    std::string escapedPath() const;
    // Unescaped path without the trailing slash ("/" stays).
    std::string posixPath() const;
    // Owned copies with the path changed; null when the URL has no path.
    NSURL *createWithPath(const std::string &escapedPath) const;
    NSURL *createAppending(const std::string &component, bool isDirectory) const;
    NSURL *createDeletingLastComponent() const;
    NSURL *createAppendingExtension(const std::string &extension) const;
    NSURL *createDeletingExtension() const;
    std::string lastComponentText() const;
    std::string extensionText() const;

  protected:
    NSURL(std::string text, const NSURL *base);
    ~NSURL() override = default;

  private:
    std::string text_;
    rt::Owned<NSURL *> base_;
    mutable std::string fsCache_;
    mutable rt::Owned<NSString *> stringCache_;
};
