// Every Foundation interface of the platform layer.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSEnumerator.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSRange.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Runtime/Runtime.h>
// The rest of Foundation lives in libFoundation.
#if __has_include(<Foundation/NSBundle.h>)
#include <Foundation/NSBundle.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSUserDefaults.h>
#endif
#if __has_include(<Foundation/NSNotificationCenter.h>)
#include <Foundation/NSNotificationCenter.h>
#endif
#if __has_include(<Foundation/NSDistributedNotificationCenter.h>)
#include <Foundation/NSDistributedNotificationCenter.h>
#endif
#if __has_include(<Foundation/NSTimer.h>)
#include <Foundation/NSTimer.h>
#endif
#if __has_include(<Foundation/NSRunLoop.h>)
#include <Foundation/NSRunLoop.h>
#endif
#if __has_include(<Foundation/NSHFSFileTypes.h>)
#include <Foundation/NSHFSFileTypes.h>
#endif
#if __has_include(<Foundation/NSNotification.h>)
#include <Foundation/NSNotification.h>
#endif
#if __has_include(<Foundation/XWorkspaceNotifications.h>)
#include <Foundation/XWorkspaceNotifications.h>
#endif
