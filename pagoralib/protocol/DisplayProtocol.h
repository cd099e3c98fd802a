// The two notifications between PagoraLib and Pagora, and their keys.
#pragma once

#include <Foundation/NSString.h>

// Posted by PagoraLib once per exchange; object: PagoraLib's identified name.
#define kPagoraRequestDisplayNotification XSTR("PagoraRequestDisplayNotification")
// Posted by Pagora once per answer; object: Pagora's identified name.
#define kPagoraDidEndDisplayNotification XSTR("PagoraDidEndDisplayNotification")

// Request keys, all strings.
#define kPagoraWindowKey XSTR("Window")           // the panel's interface file
#define kPagoraDocumentKey XSTR("Document")       // the document's path
#define kPagoraApplicationKey XSTR("Application") // the client application's bundle path
#define kPagoraBundleKey XSTR("Bundle")           // PagoraLib's bundle path
// A string that names one exchange; Pagora sends it back with the answer so
// that a late answer to an earlier exchange cannot end a later one.
#define kPagoraExchangeKey XSTR("Exchange")

// Answer key: a Boolean number, YES for Continue.
#define kPagoraIsContinueKey XSTR("IsContinue")
