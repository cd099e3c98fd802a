// Rich text between the platform's attributed strings and Qt text documents,
// and the limits of the RTF reader. The codec itself (RTF in and out of a
// document, RTFD packages) is private to AppKit.
#pragma once

#include <Runtime/XExport.h>

#include <QTextFormat>

#include <Runtime/Owned.h>

class NSAttributedString;
class QTextDocument;

namespace XRichText {

// What the reader accepts at most; beyond these a file is refused (nesting,
// size) or the excess is dropped (tables, tab stops, pictures).
inline constexpr qsizetype kMaxRTFBytes = 32 * 1024 * 1024;      // one RTF file
inline constexpr int kMaxGroupDepth = 256;                       // nested groups
inline constexpr int kMaxTableEntries = 4096;                    // fonts, colours
inline constexpr int kMaxTabStops = 64;                          // per paragraph
inline constexpr int kMaxParagraphs = 100000;                    // per document
inline constexpr int kMaxPictures = 512;                         // images and attachments
inline constexpr qsizetype kMaxPictureBytes = 16 * 1024 * 1024;  // one picture or attachment file
inline constexpr qsizetype kMaxEmbeddedBytes = 64 * 1024 * 1024; // all of them together
inline constexpr int kMaxImageSide = 8192;                       // pixels, either way
inline constexpr qsizetype kMaxDecodedPixels = 32 * 1024 * 1024; // all pictures together

// Format properties an attachment carries in a document: on the object
// replacement character (a QTextImageFormat for images) the file name inside
// the package and the file's bytes as they were read.
inline constexpr int kAttachmentNameProperty = QTextFormat::UserProperty + 0x5201;
inline constexpr int kAttachmentDataProperty = QTextFormat::UserProperty + 0x5202;

// The attributed string into doc (replacing its contents): fonts, colours,
// underline, paragraph styles, attachments (images shown as such).
X_EXPORT void toDocument(const NSAttributedString *string, QTextDocument &doc);
// The document as an attributed string, born owned.
X_EXPORT rt::Owned<NSAttributedString *> fromDocument(const QTextDocument &doc);

} // namespace XRichText
