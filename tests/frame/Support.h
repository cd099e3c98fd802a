// Support for the frame's tests: the probe bundles, temporary folders and
// installer host runs in a child process.
#pragma once

#include <Carbon/AppleEvents.h>
#include <CoreFoundation/CFBundle.h>
#include <ExternalCode/ExternalCode.h>

#include <TestSupport/Files.h>
#include <TestSupport/Patience.h>
#include <TestSupport/TempDir.h>
#include <XcodFrame.h>

#include <map>
#include <string>
#include <vector>

namespace probe {

struct Flavor {
    const char *name;   // "ProductGate"
    const char *bundle; // "ProbeProductGate"
    bool callbacks;     // carries the installer variables and EC_Debug
};
extern const Flavor kProductGate, kDockEditor, kFileActions, kDocumentShow;
extern const std::vector<Flavor> kAllFlavors;

using xtest::countOf;
using xtest::readFile;
using xtest::TempDir;
using xtest::writeFile;

// A private copy of a probe bundle, loaded through the bundle API: its
// statics (the captured callback table, loadedNSApplication) start fresh,
// and it registers a factory UUID of its own.
class LoadedProbe {
  public:
    explicit LoadedProbe(const Flavor &flavor);
    std::string path;
    std::string factoryUUID;
    using Factory = void *(*)(CFAllocatorRef, CFUUIDRef);
    using Main = void (*)(ExternParmBlock *);
    Factory factory = nullptr;
    Main xcodMain = nullptr;
    // Runs XCodMain with the log of the probe's step pointed at a file, and
    // answers what the step recorded.
    std::string call(ExternParmBlock &block);

  private:
    TempDir dir_;
};

// A parameter block as the host fills it.
ExternParmBlock block(SInt32 refCon, VISECallBackProcsPtr table = nullptr, SInt16 message = 0,
                      SInt16 version = kExternCodeHeaderVersion, UInt32 resultFlags = 0);

// Makes sure a graphical application exists and answers every standard
// alert with its default button while it runs.
void answerAlerts();
// What an answered alert showed.
struct AnsweredAlert {
    std::string message, explanation;
    std::vector<std::string> buttons; // the names of its buttons
    bool centred = false;             // centred on the main screen
};
// The alerts answered so far, oldest first.
std::vector<AnsweredAlert> &answeredAlerts();
// Counts quit Apple events sent to this process, in place of the default
// handler (which would end the test program).
class QuitCounter {
  public:
    QuitCounter();
    ~QuitCounter();
    // Runs the event loop briefly and answers how many arrived so far.
    int count();

  private:
    static OSErr handle(const AppleEvent *, AppleEvent *, SRefCon refCon);
    int count_ = 0;
};

struct RunResult {
    int status = -1; // exit status; -1 when the child did not exit normally
    std::string out, err;
};

// Runs an executable with extra environment entries; kills it after the
// time-out (the result's status is then -1).
RunResult run(const std::string &exe, const std::vector<std::string> &args,
              const std::map<std::string, std::string> &env = {}, int timeoutMs = xtest::kPatienceMs);

// The probe installer host, and a script for it.
std::string probeHost();
struct Step {
    std::string plugIn;
    int refCon = 0;
    int message = 0;
    int version = kExternCodeHeaderVersion;
};
std::string script(const std::vector<Step> &steps, const std::string &name = "Probe Installer");

} // namespace probe
