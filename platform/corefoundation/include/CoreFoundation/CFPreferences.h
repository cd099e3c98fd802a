// CFPreferences: per-user property-list domains. The domain "name" of the
// current user is the file $HOME/Library/Preferences/<name>.plist; the
// current application's domain is named by the main bundle's identifier (or
// the executable's name). Values set in a process are seen by it at once
// and written by a synchronize; a file changed by another process is read
// again on the next look-up.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>

CF_EXTERN_C_BEGIN
CF_EXPORT extern const CFStringRef kCFPreferencesAnyApplication;
CF_EXPORT extern const CFStringRef kCFPreferencesCurrentApplication;
CF_EXPORT extern const CFStringRef kCFPreferencesAnyHost;
CF_EXPORT extern const CFStringRef kCFPreferencesCurrentHost;
CF_EXPORT extern const CFStringRef kCFPreferencesAnyUser;
CF_EXPORT extern const CFStringRef kCFPreferencesCurrentUser;

// Owned value or null. The application's domain of the current user, then
// the global domain, then the same two of any user.
CF_EXPORT CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);
CF_EXPORT Boolean CFPreferencesGetAppBooleanValue(CFStringRef key, CFStringRef applicationID,
                                                  Boolean *keyExistsAndHasValidFormat);
CF_EXPORT CFIndex CFPreferencesGetAppIntegerValue(CFStringRef key, CFStringRef applicationID,
                                                  Boolean *keyExistsAndHasValidFormat);
// A null value removes the key.
CF_EXPORT void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID);
CF_EXPORT Boolean CFPreferencesAppSynchronize(CFStringRef applicationID);

// One domain. userName: kCFPreferencesCurrentUser (or the current user's
// login name) or kCFPreferencesAnyUser (/Library/Preferences, read only);
// hostName: either host constant.
CF_EXPORT CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                                   CFStringRef hostName);
// Owned dictionary of the keys found (every key when keysToFetch is null).
CF_EXPORT CFDictionaryRef CFPreferencesCopyMultiple(CFArrayRef keysToFetch, CFStringRef applicationID,
                                                    CFStringRef userName, CFStringRef hostName);
CF_EXPORT void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                                     CFStringRef userName, CFStringRef hostName);
CF_EXPORT void CFPreferencesSetMultiple(CFDictionaryRef keysToSet, CFArrayRef keysToRemove, CFStringRef applicationID,
                                        CFStringRef userName, CFStringRef hostName);
// Merges the values set in this process into the file as it is now and
// writes it atomically (the file's mode is kept); false when it cannot be
// written. Only the current user's domains are writable.
CF_EXPORT Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName);
// Owned array of the domain's keys, or null when it has none.
CF_EXPORT CFArrayRef CFPreferencesCopyKeyList(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName);
CF_EXTERN_C_END
