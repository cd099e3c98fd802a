// One display of a document through Pagora: launch it, post the request,
// run the run loop until the answer comes or Pagora is gone.
#pragma once

#include "NotificationObserver.h"

class PagoraController : public NSObject {
    X_OBJECT(PagoraController, NSObject)
  public:
    void setWindowNibName(NSString *name) { _windowNibName.assign(name); }
    void setDocumentPath(NSString *path) { _documentPath.assign(path); }
    NSString *windowNibName() const { return _windowNibName.get(); }
    NSString *documentPath() const { return _documentPath.get(); }

    // The Pagora application's path, launched and sent the request; nil when
    // there is no path or it did not come up within 10 s (nothing was sent).
    NSString *launchApplication();
    // The user's answer: YES for Continue, NO for Quit, for a Pagora that went
    // away, and when nothing could be sent.
    BOOL runPagora();

  private:
    rt::Owned<NSString *> _windowNibName;
    rt::Owned<NSString *> _documentPath;
    rt::Owned<NotificationObserver *> _notificationObserver;
};
