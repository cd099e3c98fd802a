// The DocumentShow plug-in's own bundle, and the name its log lines start with.
#pragma once

#include <Foundation/NSBundle.h>

class PagoraBundle : public NSBundle {
    X_OBJECT(PagoraBundle, NSBundle)
  public:
    // The bundle that holds this class: the plug-in, not the installer.
    static NSBundle *pluginBundle();
    // The file name of that bundle ("DocumentShow.bundle").
    static NSString *pluginBundleName();

  protected:
    ~PagoraBundle() override = default;
};
