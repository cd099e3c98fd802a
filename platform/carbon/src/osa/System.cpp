// What scripts ask of the system: applications told over Apple events,
// folders, the shell, dialogs and the log.
#include "Interpreter.h"

#include <AppKit/NSApplication.h>
#include <Carbon/AppleEvents.h>
#include <Carbon/Files.h>
#include <Carbon/Folders.h>
#include <Carbon/LaunchServices.h>
#include <Carbon/OSA.h>
#include <Carbon/ProcessManager.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Runtime/Owned.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Carries out what a script asks of its surroundings and reports failures as Thrown errors through
// fail. An application value is first looked up among the running processes; depending on the verb
// it is then launched through Launch Services and waited for, or sent an Apple event. Shell
// commands run in a child process whose two output pipes are read together until both close.
// Dialogs are modal and appear only while the calling thread's interaction flag allows them. Core
// Foundation objects are held in rt::Owned, while Apple event descriptors are disposed by hand,
// also after a failed step.
extern char **environ;

namespace osa {
const char *folderType(const std::string &words);
}

namespace osa::sys {

// Kept per thread and true when a thread starts; while it is false, dialog refuses with
// errAENoUserInteraction.
thread_local bool interactionAllowed = true;

namespace {

const std::string kApos = "\xE2\x80\x99";

// Asks for the byte count first, without a buffer, then converts into a string of exactly that
// size. A null string gives empty text, which bundleIdOf relies on for bundles without an
// identifier.
std::string utf8Of(CFStringRef s) {
    if (!s) return {};
    CFIndex length = CFStringGetLength(s), used = 0;
    CFStringGetBytes(s, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used);
    std::string out(size_t(used), '\0');
    CFStringGetBytes(s, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, (UInt8 *)out.data(), used, &used);
    return out;
}

rt::Owned<CFStringRef> cfString(const std::string &s) {
    return rt::Owned<CFStringRef>(
        CFStringCreateWithBytes(nullptr, (const UInt8 *)s.data(), CFIndex(s.size()), kCFStringEncodingUTF8, false));
}

std::string pathOf(const FSRef &ref) {
    char path[4096];
    return FSRefMakePath(&ref, (UInt8 *)path, sizeof path) == noErr ? std::string(path) : std::string();
}

// Empty text stands for every way this can come to nothing: no URL, no bundle at the path, or a
// bundle with no identifier.
std::string bundleIdOf(const std::string &path) {
    rt::Owned<CFURLRef> url(
        CFURLCreateFromFileSystemRepresentation(nullptr, (const UInt8 *)path.data(), CFIndex(path.size()), true));
    if (!url.get()) return {};
    rt::Owned<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
    if (!bundle.get()) return {};
    return utf8Of(CFBundleGetIdentifier(bundle.get()));
}

// The first running process that the application's name, bundle identifier
// or path names.
bool findRunning(const Value &app, ProcessSerialNumber &out) {
    const std::string spec = app.str();
    const std::string lower = lowerUTF8(spec);
    const bool isPath = !spec.empty() && spec[0] == '/';
    FSRef wanted;
    // A path that does not exist leaves haveWanted false, and then no process can match, because
    // the loop does not try a path as a name.
    bool haveWanted = isPath && FSPathMakeRef((const UInt8 *)spec.c_str(), &wanted, nullptr) == noErr;
    ProcessSerialNumber psn = {0, 0};
    while (GetNextProcess(&psn) == noErr) {
        FSRef location;
        if (GetProcessBundleLocation(&psn, &location) != noErr) continue;
        if (isPath) {
            // Compares file references instead of strings, so two spellings of a path that lead to
            // the same file still match.
            if (haveWanted && FSCompareFSRefs(&wanted, &location) == noErr) {
                out = psn;
                return true;
            }
            continue;
        }
        if (!app.byId) {
            CFStringRef name = nullptr;
            if (CopyProcessName(&psn, &name) == noErr && name) {
                rt::Owned<CFStringRef> owned(name);
                if (lowerUTF8(utf8Of(name)) == lower) {
                    out = psn;
                    return true;
                }
            }
            // The process name can differ from the bundle's file name, so that is tried as well:
            // /Applications/Foo.app gives Foo.app, then Foo. A path without a slash is kept whole,
            // because npos + 1 wraps to 0.
            std::string path = pathOf(location);
            std::string base = path.substr(path.rfind('/') + 1);
            if (base.size() > 4 && base.compare(base.size() - 4, 4, ".app") == 0) base.resize(base.size() - 4);
            if (lowerUTF8(base) == lower) {
                out = psn;
                return true;
            }
        }
        // The identifier comes last and is tried for plain names too, so com.example.foo is found
        // even when byId is false. Only paths ending in .app are opened as bundles.
        std::string path = pathOf(location);
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".app") == 0 && lowerUTF8(bundleIdOf(path)) == lower) {
            out = psn;
            return true;
        }
    }
    return false;
}

// The application bundle on disk.
rt::Owned<CFURLRef> findInstalled(const Value &app) {
    const std::string spec = app.str();
    // A path is taken as it stands if something exists there, without asking Launch Services.
    // Other text is tried as a name and then as a bundle identifier; byId skips the name.
    if (!spec.empty() && spec[0] == '/') {
        if (access(spec.c_str(), F_OK) != 0) return rt::Owned<CFURLRef>();
        return rt::Owned<CFURLRef>(
            CFURLCreateFromFileSystemRepresentation(nullptr, (const UInt8 *)spec.data(), CFIndex(spec.size()), true));
    }
    auto name = cfString(spec);
    CFURLRef url = nullptr;
    if (!app.byId && LSFindApplicationForInfo(kLSUnknownCreator, nullptr, name.get(), nullptr, &url) == noErr && url)
        return rt::Owned<CFURLRef>(url);
    // Cleared so that the test after the second lookup sees only what that lookup stored.
    url = nullptr;
    if (LSFindApplicationForInfo(kLSUnknownCreator, name.get(), nullptr, nullptr, &url) == noErr && url)
        return rt::Owned<CFURLRef>(url);
    return rt::Owned<CFURLRef>();
}

[[noreturn]] void notFound(const Value &app) { fail(-10814, "Can" + kApos + "t get application " + app.str() + "."); }

// The code is passed on unchanged as the error number, so a script can tell the cases apart; only
// the wording is chosen here. A code without a phrase of its own appears as a number, as in "error
// -50".
[[noreturn]] void appError(const Value &app, OSErr err) {
    std::string what = err == procNotFound           ? "the application isn" + kApos + "t running"
                       : err == errAETimeout         ? "the application didn" + kApos + "t answer in time"
                       : err == connectionInvalid    ? "the application can" + kApos + "t be reached"
                       : err == errAEEventNotHandled ? "the application doesn" + kApos + "t understand the event"
                                                     : "error " + std::to_string(err);
    fail(err, app.str() + " got an error: " + what + ".");
}

// Looks every 10 ms, seconds * 100 times: 10 seconds make 1000 tries, plus the time the lookups
// take. On success psn names the process, which may not accept connections yet; VActivate allows
// for that.
bool waitRunning(const Value &app, ProcessSerialNumber &psn, int seconds) {
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (findRunning(app, psn)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Accepts null (an empty array), a single value or a list, since toList wraps a lone value. Text
// is read as a path. The first item of another kind throws, and as callers build the array before
// opening anything, one bad item means no document is opened.
rt::Owned<CFArrayRef> fileURLs(const Value *items) {
    rt::Owned<CFMutableArrayRef> urls(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    if (!items) return rt::Owned<CFArrayRef>(urls.take());
    for (const Value &item : toList(*items)) {
        if (item.kind != Value::File && item.kind != Value::Text)
            fail(errOSACantCoerce, "Can" + kApos + "t make " + display(item) + " into type file.");
        rt::Owned<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(nullptr, (const UInt8 *)item.str().data(),
                                                                        CFIndex(item.str().size()), false));
        if (!url.get()) fail(errOSACantCoerce, "Can" + kApos + "t make " + display(item) + " into type file.");
        // The array retains the URL through kCFTypeArrayCallBacks, so the holder can give up its
        // own reference at the end of the round.
        CFArrayAppendValue(urls.get(), url.get());
    }
    return rt::Owned<CFArrayRef>(urls.take());
}

// Returning means that Launch Services accepted the request, not that the process can be found
// already; callers that need the process call waitRunning next. With dontSwitch the application
// starts without coming to the front.
void launch(const Value &app, const Value *items, bool dontSwitch) {
    rt::Owned<CFURLRef> url = findInstalled(app);
    if (!url.get()) notFound(app);
    rt::Owned<CFArrayRef> docs = fileURLs(items);
    LSLaunchURLSpec spec = {url.get(), CFArrayGetCount(docs.get()) ? docs.get() : nullptr, nullptr,
                            LSLaunchFlags(dontSwitch ? kLSLaunchDontSwitch : kLSLaunchDefaults), nullptr};
    OSStatus err = LSOpenFromURLSpec(&spec, nullptr);
    if (err)
        fail(int(err), "Can" + kApos + "t launch application " + app.str() + " (error " + std::to_string(err) + ").");
}

// Each step runs only if the ones before it succeeded, and the first error is returned, not
// thrown. The descriptors start out null, so all three can be disposed wherever the chain stopped.
OSErr send(const ProcessSerialNumber &psn, AEEventClass cls, AEEventID id, const AEDesc *direct, AESendMode mode) {
    AEAddressDesc target = kXAEDescNull;
    AppleEvent event = kXAEDescNull, reply = kXAEDescNull;
    OSErr err = AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target);
    if (!err) err = AECreateAppleEvent(cls, id, &target, kAutoGenerateReturnID, kAnyTransactionID, &event);
    if (!err && direct) err = AEPutParamDesc(&event, keyDirectObject, direct);
    // The timeout is counted in ticks of a sixtieth of a second: 120 * 60 = 7200 ticks, two
    // minutes. It matters for kAEWaitReply; with kAENoReply the call does not wait for an answer.
    if (!err) err = AESend(&event, &reply, mode | kAENeverInteract, kAENormalPriority, 120 * 60, nullptr, nullptr);
    AEDisposeDesc(&reply);
    AEDisposeDesc(&event);
    AEDisposeDesc(&target);
    return err;
}

} // namespace

bool running(const Value &app) {
    ProcessSerialNumber psn;
    return findRunning(app, psn);
}

// The process is looked up once, before the switch, so psn is filled either by that lookup or by
// waitRunning after a launch. Only VOpen uses items, which may be null.
void command(AppVerb verb, const Value &app, const Value *items) {
    ProcessSerialNumber psn = {0, 0};
    if (app.kind != Value::App) { // activate without a target: this process
        if (verb == VActivate) {
            GetCurrentProcess(&psn);
            SetFrontProcess(&psn);
            return;
        }
        fail(errOSAGeneralError, "No application to send the command to.");
    }
    const bool isRunning = findRunning(app, psn);
    switch (verb) {
    // Quitting something that is not running counts as done. No reply is asked for, so the script
    // goes on while the application may still be closing.
    case VQuit: {
        if (!isRunning) return;
        OSErr err = send(psn, kCoreEventClass, kAEQuitApplication, nullptr, kAENoReply);
        if (err) appError(app, err);
        return;
    }
    case VLaunch:
        if (isRunning) return;
        launch(app, nullptr, true);
        if (!waitRunning(app, psn, 10)) fail(procNotFound, "Application " + app.str() + " didn" + kApos + "t start.");
        return;
    // Starting the application already is the run, so only a process that was there before gets
    // the open-application event. Having no handler for it does not count as an error.
    case VRun: {
        if (!isRunning) {
            launch(app, nullptr, true);
            if (!waitRunning(app, psn, 10))
                fail(procNotFound, "Application " + app.str() + " didn" + kApos + "t start.");
            return;
        }
        OSErr err = send(psn, kCoreEventClass, kAEOpenApplication, nullptr, kAEWaitReply);
        if (err && err != errAEEventNotHandled) appError(app, err);
        return;
    }
    case VActivate: {
        if (!isRunning) {
            launch(app, nullptr, false);
            if (!waitRunning(app, psn, 10))
                fail(procNotFound, "Application " + app.str() + " didn" + kApos + "t start.");
        }
        // A process just launched can be listed before it accepts connections, and SetFrontProcess
        // then gives connectionInvalid. That result alone is retried, up to 500 times 20 ms apart,
        // about 10 seconds; success or another error ends the loop.
        OSErr err = noErr;
        for (int tries = 0; tries < 500; ++tries) { // until it listens
            err = SetFrontProcess(&psn);
            if (err != connectionInvalid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (err) appError(app, err);
        return;
    }
    case VOpen: {
        // Launch Services hands the documents to the new process itself, so no event is sent and
        // nothing waits.
        if (!isRunning) {
            launch(app, items, false);
            return;
        }
        rt::Owned<CFArrayRef> urls = fileURLs(items);
        AEDescList list = kXAEDescNull;
        OSErr err = AECreateList(nullptr, 0, false, &list);
        for (CFIndex k = 0; !err && k < CFArrayGetCount(urls.get()); ++k) {
            CFURLRef url = (CFURLRef)CFArrayGetValueAtIndex(urls.get(), k);
            std::string text = utf8Of(CFURLGetString(url));
            err = AEPutPtr(&list, 0, typeFileURL, text.data(), Size(text.size()));
        }
        if (!err) err = send(psn, kCoreEventClass, kAEOpenDocuments, &list, kAEWaitReply);
        // Must come before appError, which throws and would leave the list behind.
        AEDisposeDesc(&list);
        if (err) appError(app, err);
        return;
    }
    }
}

std::string folderPath(const std::string &folder, int domain) {
    const char *code = folderType(folder);
    if (!code) fail(errOSAGeneralError, "Unknown folder " + folder + ".");
    // Packs four characters with the first in the highest byte: "abcd" would give 0x61626364. The
    // casts to unsigned char keep a byte above 0x7F from spreading its sign into the others.
    OSType type = OSType((unsigned char)code[0]) << 24 | OSType((unsigned char)code[1]) << 16 |
                  OSType((unsigned char)code[2]) << 8 | OSType((unsigned char)code[3]);
    // Indexed by domain, with the mask keeping the index within the four entries: 1 reads the user
    // domain, and so does 5.
    static const SInt16 domains[] = {kOnAppropriateDisk, kUserDomain, kLocalDomain, kSystemDomain};
    FSRef ref;
    // kCreateFolder makes a folder that is not there yet, so asking for a path can change the
    // disk.
    OSErr err = FSFindFolder(domains[domain & 3], type, kCreateFolder, &ref);
    if (err) fail(err, "Can" + kApos + "t get the " + folder + " (error " + std::to_string(err) + ").");
    return pathOf(ref);
}

// Returns standard output. Standard error serves only as the message of a failing command, whose
// non-zero exit status becomes the error number.
std::string shell(const std::string &command) {
    int out[2], err[2];
    // Close-on-exec drops these descriptors in the child; the copies made by dup2 below survive
    // the exec as its descriptors 1 and 2.
    if (pipe2(out, O_CLOEXEC) != 0) fail(errOSASystemError, "Can" + kApos + "t run the shell.");
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        fail(errOSASystemError, "Can" + kApos + "t run the shell.");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A command that reads its input meets end of file at once instead of waiting for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const char *argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write ends, or read would not report end of file and the loop
    // below would not finish.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        fail(errOSASystemError, "Can" + kApos + "t run the shell.");
    }
    std::string output, errors;
    bool tooMuch = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    // Both pipes are watched together, because reading one to its end first could block for good
    // once the child had filled the other. poll skips negative descriptors, so a finished pipe is
    // marked with -1.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            // Zero is end of file. An interrupted read leaves the pipe for the next round; other
            // errors close it as if it had ended.
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
                continue;
            }
            std::string &into = k == 0 ? output : errors;
            // The limit applies to each stream by itself. Past it the child is killed, but the
            // loop goes on draining the pipes and drops chunks that do not fit. The child is
            // reaped only after the loop, so pid still names it here.
            if (into.size() + size_t(n) > kMaxShellOutput) {
                tooMuch = true;
                kill(pid, SIGKILL);
            } else {
                into.append(buf, size_t(n));
            }
        }
    }
    for (auto &fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before the status, since the kill above would otherwise be reported as an ending by a
    // signal.
    if (tooMuch) fail(memFullErr, "The output of the shell command is too large.");
    auto chomp = [](std::string &s) {
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
    };
    chomp(errors);
    if (WIFSIGNALED(status))
        fail(errOSAGeneralError, errors.empty() ? "The shell command was ended by a signal." : errors);
    if (WEXITSTATUS(status) != 0)
        fail(WEXITSTATUS(status), errors.empty() ? "The command exited with a non-zero status." : errors);
    // Takes off one newline, where chomp strips them all from the errors: output ending in two
    // newlines keeps one.
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// Checks the arguments first, so a bad button list is reported even where no dialog may be shown.
// Returns the pressed button and, if defaultAnswer was given, the field's text; Cancel or closing
// the window throws userCanceledErr.
Value dialog(const std::string &text, const List &buttonValues, const Value &defaultButton, const std::string &title,
             const Value *defaultAnswer) {
    std::vector<std::string> buttons;
    for (const Value &b : buttonValues)
        buttons.push_back(toText(b, Value()));
    if (buttonValues.empty()) buttons = {"Cancel", "OK"};
    if (buttons.size() > 3) fail(errOSAGeneralError, "A dialog can have at most three buttons.");
    int defaultIndex = -1;
    if (defaultButton.kind == Value::Int) {
        // Scripts count buttons from 1: of three buttons, 1 to 3 become 0 to 2, while 0 becomes -1
        // and is refused.
        defaultIndex = defaultButton.i - 1;
        if (defaultIndex < 0 || defaultIndex >= int(buttons.size()))
            fail(errOSAGeneralError,
                 "The default button " + std::to_string(defaultButton.i) + " is not one of the buttons.");
    } else if (defaultButton.kind != Value::Nothing) {
        std::string name = toText(defaultButton, Value());
        for (size_t k = 0; k < buttons.size(); ++k)
            if (lowerUTF8(buttons[k]) == lowerUTF8(name)) defaultIndex = int(k);
        if (defaultIndex < 0) fail(errOSAGeneralError, "The default button " + name + " is not one of the buttons.");
    } else if (buttonValues.empty()) {
        // With neither buttons nor a default given, this picks OK from the stock pair.
        defaultIndex = 1;
    }
    if (!interactionAllowed) fail(errAENoUserInteraction, "No user interaction allowed.");
    if (!NSApplicationLoad() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        fail(errAENoUserInteraction, "No user interaction allowed: there is no display.");

    QDialog box;
    box.setWindowTitle(QString::fromStdString(title));
    box.setObjectName("XOSADisplayDialog");
    // The widgets made with new become children of box through the layout and are deleted with it
    // on return, so field can still be read after exec.
    auto *layout = new QVBoxLayout(&box);
    auto *label = new QLabel(QString::fromStdString(text));
    label->setWordWrap(true);
    layout->addWidget(label);
    QLineEdit *field = nullptr;
    if (defaultAnswer) {
        field = new QLineEdit(QString::fromStdString(defaultAnswer->str()));
        layout->addWidget(field);
    }
    auto *row = new QDialogButtonBox;
    layout->addWidget(row);
    int pressed = -1;
    for (size_t k = 0; k < buttons.size(); ++k) {
        auto *b = row->addButton(QString::fromStdString(buttons[k]), QDialogButtonBox::ActionRole);
        b->setObjectName(QString("button%1").arg(k + 1));
        if (int(k) == defaultIndex) b->setDefault(true);
        // pressed and box can be captured by reference because exec blocks in this function; k
        // changes with the loop and is copied.
        QObject::connect(b, &QPushButton::clicked, &box, [&pressed, &box, k] {
            pressed = int(k);
            box.accept();
        });
    }
    box.exec();
    // pressed is still -1 when the window was closed without a button. The comparison is exact, so
    // a button named "cancel" is an ordinary one.
    if (pressed < 0 || buttons[size_t(pressed)] == "Cancel") fail(userCanceledErr, "User canceled.");
    Record result{{"button returned", Value::text(buttons[size_t(pressed)])}};
    if (field) result.push_back({"text returned", Value::text(field->text().toStdString())});
    return Value::makeRecord(std::move(result));
}

void log(const std::string &text) {
    std::string line = text + "\n";
    (void)!write(2, line.data(), line.size());
}

void delay(double seconds) {
    // The negated test also returns for NaN, besides zero and negative values. Long waits are cut
    // below: 100000 seconds sleep for 86400, one day.
    if (!(seconds > 0)) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 86400.0)));
}

} // namespace osa::sys
