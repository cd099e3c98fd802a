// The FileActions plug-in's own bundle, and the name its log lines start with.
#pragma once

#include <Foundation/NSBundle.h>

class FMBundle : public NSBundle {
    X_OBJECT(FMBundle, NSBundle)
  public:
    // The bundle that holds this class: the plug-in, not the installer.
    static NSBundle *pluginBundle();
    // The file name of that bundle ("FileActions.bundle").
    static NSString *pluginBundleName();

  protected:
    ~FMBundle() override = default;
};
