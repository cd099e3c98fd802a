// The copy handler that gives every copied item the configured permissions.
#pragma once

#include <CoreFoundation/MacTypes.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

struct FMPermissionsSetParam {
    UInt32 value; // permission bits
    SInt32 type;  // 0: leave, 2: add to the item's bits, other: set exactly
};

class FMProcessHandler : public NSObject {
    X_OBJECT(FMProcessHandler, NSObject)
  public:
    // "setPermissions:type:"
    void setPermissions(unsigned int value, int type);
    // "fileManager:willProcessPath:": applies the permissions to the item
    // reported the time before, then keeps the new path (which may be nil).
    void fileManagerWillProcessPath(NSFileManager *manager, NSString *path);
    // "fileManager:shouldProceedAfterError:": logs and stops the operation.
    BOOL fileManagerShouldProceedAfterError(NSFileManager *manager, NSDictionary *errorInfo);

    const FMPermissionsSetParam &permissionsSetParam() const { return _permissionsSetParam; }

  protected:
    ~FMProcessHandler() override = default;

  private:
    rt::Owned<NSString *> _lastWillProcessPath;
    FMPermissionsSetParam _permissionsSetParam = {0, 0};
};
