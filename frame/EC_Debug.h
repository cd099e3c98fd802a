// Switchable debug output: on when a "_DEBUG" marker exists in the
// installer's information property list, beside the installer application
// or in the user's home folder.
#pragma once

#include <CoreFoundation/MacTypes.h>

// The name a message gives for the function that writes it: the plain name,
// or the full signature where the flavour reports by signature.
#if X_FRAME_REPORTS_SIGNATURES
#define X_FRAME_NAME(plain, signature) signature
#else
#define X_FRAME_NAME(plain, signature) plain
#endif

class EC_Debug {
  public:
    // Makes the three checks, stopping at the first that answers true.
    EC_Debug();
    ~EC_Debug();
    EC_Debug(const EC_Debug &) = delete;
    EC_Debug &operator=(const EC_Debug &) = delete;

    // printf-style; to standard error when debugOn, else nothing. No line
    // end is added.
    void Print(const char *format, ...) const __attribute__((format(printf, 2, 3)));

    Boolean debugOn;
};

// The checks. Their failure messages go to standard error whatever the
// debug setting.
Boolean GetDebugFlagFromInstallersInfoPlist();
Boolean GetDebugFlagFromInstallerDirectory();
Boolean GetDebugFlagFromHomeDirectory();
