// The stand-in installer host: loads the External Code plug-ins of its
// bundle and runs the steps of an install script through them.
#include "AlertAnswerer.h"
#include "HostOptions.h"
#include "InstallScript.h"
#include "InstallerRun.h"
#include "InstallerVariables.h"
#include "InstallerWindow.h"
#include "PlugInHost.h"

#include <AppKit/NSApplication.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>
#include <Runtime/Owned.h>

#include <QApplication>
#include <QCoreApplication>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gives an absolute path, or an empty string when the URL is null or its path does not fit the
// buffer.
std::string pathOf(CFURLRef url) {
    char buf[PATH_MAX];
    if (!url || !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8 *>(buf), sizeof buf)) return {};
    return buf;
}

int usageError(const std::string &message) {
    fprintf(stderr, "Installer: %s\nTry 'Installer --help'.\n", message.c_str());
    return 2;
}

// The Qt application keeps argc and argv: they live for the whole process.
int gArgc = 0;
char **gArgv = nullptr;

// A graphical application when a display is there and wanted; answers
// whether it is one.
bool makeApplication(bool wantWindow) {
    if (wantWindow && NSApplicationLoad()) return true;
    // Without a window, a core application still supplies the event loop that main runs. It is not
    // deleted, so it lasts as long as the process.
    if (!QCoreApplication::instance()) new QCoreApplication(gArgc, gArgv);
    NSApplication::sharedApplication();
    return false;
}

} // namespace

// Checks the options, the script and the plug-in of each step before the run starts; a failure
// there returns 2. After that the exit status is the run's own.
int main(int argc, char **argv) {
    gArgc = argc;
    gArgv = argv;
    host::HostOptions options;
    std::string error;
    if (!host::parseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
        return usageError(error);
    if (options.help) {
        fputs(host::hostUsage(), stdout);
        return 0;
    }

    CFBundleRef mainBundle = CFBundleGetMainBundle();
    // The bundle is borrowed, but the Copy functions return URLs the caller must release, hence
    // Owned.
    rt::Owned<CFURLRef> resources(mainBundle ? CFBundleCopyResourcesDirectoryURL(mainBundle) : nullptr);
    rt::Owned<CFURLRef> plugInsURL(mainBundle ? CFBundleCopyBuiltInPlugInsURL(mainBundle) : nullptr);
    const std::string scriptPath =
        options.scriptGiven ? options.script : pathOf(resources.get()) + "/InstallScript.plist";

    host::InstallScript script;
    if (!host::loadInstallScript(scriptPath, script, error)) {
        fprintf(stderr, "Installer: %s\n", error.c_str());
        return 2;
    }

    // False either by request or for want of a display; the program then goes on without a window.
    const bool windowed = makeApplication(!options.noWindow);
    if (!windowed) {
        fprintf(stderr, "Installer: sheets cannot be shown: %s\n",
                options.noWindow ? "running without a window (--no-window)" : "no display");
        fflush(stderr);
    }

    host::PlugInHost plugIns;
    std::vector<std::string> problems;
    const std::string plugInsFolder = pathOf(plugInsURL.get());
    // A bundle that fails to load is reported here and ends the program only if a step names it.
    plugIns.loadFolder(plugInsFolder, problems);
    for (const std::string &p : problems)
        fprintf(stderr, "Installer: plug-in %s\n", p.c_str());
    // Checked for all steps up front, so a plug-in that did not load is found before the first
    // step runs. Steps are printed from 1: index 0 is step 1.
    for (size_t i = 0; i < script.steps.size(); ++i)
        if (!plugIns.find(script.steps[i].plugIn)) {
            fprintf(stderr, "Installer: step %zu names the plug-in %s, which is not in %s\n", i + 1,
                    script.steps[i].plugIn.c_str(), plugInsFolder.c_str());
            return 2;
        }

    host::InstallerVariables variables;
    for (const auto &[name, value] : script.variables)
        variables.set(name, value);
    // These come second, so for a name in both lists the option's value is the last one set.
    for (const auto &[name, value] : options.variables)
        variables.set(name, value);

    std::unique_ptr<host::InstallerWindow> window;
    if (windowed) {
        window = std::make_unique<host::InstallerWindow>(script);
        window->show();
    }
    // A negative delay means no answerer; 0 still starts one.
    if (options.answerAfterMs >= 0) host::startAlertAnswerer(options.answerAfterMs);

    printf("Installer: running \"%s\" (%zu steps)\n", script.name.c_str(), script.steps.size());
    fflush(stdout);
    int status;
    {
        // The run is given the plug-ins and the window, so its block ends before either goes.
        // Summary and status are read after exec returns, while the run still exists.
        host::InstallerRun run(script, plugIns, variables, window.get(), options.stay);
        run.start();
        QCoreApplication::exec();
        run.printSummary(stdout);
        status = run.exitStatus();
    }
    window.reset();
    plugIns.releaseAll();
    return status;
}
