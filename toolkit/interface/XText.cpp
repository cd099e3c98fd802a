/*
 * Loads a file into a temporary string and replaces the text object's content only if loading
 * succeeded.
 */
#include <Toolkit/XText.h>

#include <Toolkit/XStringTextFile.h>

#include <AppKit/NSText.h>

namespace XText {

void setStringFromFile(NSText *receiver, const NSString *path, NSStringEncoding encoding) {
    if (!receiver || !path) return;
    // The owner releases the string on return, after setString has used it.
    rt::Owned<NSString *> text(XStringTextFile::initWithTextFile(NSString::alloc(), path, encoding));
    if (text) receiver->setString(text.get());
}

} // namespace XText
