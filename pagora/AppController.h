// Pagora's application delegate: takes the requests, follows the client
// application's life and shuts down cleanly.
#pragma once

#include "PagoraController.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSTimer.h>

class AppController : public NSObject {
    X_OBJECT(AppController, NSObject)
  public:
    // Outlet, connected by the main interface file.
    PagoraController *_pagoraController = nullptr;

    void applicationWillFinishLaunching(NSNotification *notification);
    void applicationWillTerminate(NSNotification *notification);
    // One display request (the request notification's userInfo).
    void pagoraRequestDisplay(NSDictionary *userInfo);
    // Every 0.5 s: quits when the client has gone, comes forward when the
    // client is in front and the panel is shown.
    void checkApplicationRunning();

    NSString *parentApplicationPath() const { return _parentApplicationPath.get(); }

  protected:
    ~AppController() override = default;

  private:
    rt::Owned<NSString *> _parentApplicationPath;
    rt::Owned<NSTimer *> _applicationRunningCheckTimer;
};
