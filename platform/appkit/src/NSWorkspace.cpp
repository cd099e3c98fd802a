// The workspace: default applications from the application folders, and
// detached launches.
#include <AppKit/NSWorkspace.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Runtime/NSAutoreleasePool.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

X_IMPLEMENT_CLASS(NSWorkspace, NSObject, )

namespace xworkspace {
namespace {

bool isFolder(const std::string &path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isExecutableFile(const std::string &path) {
    struct stat st;
    // The test for a regular file is needed because folders carry execute permission too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string lower(std::string s) {
    // Taken as unsigned char because tolower is undefined for negative values, which bytes above
    // 127 can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool hasAppExtension(const std::string &name) {
    // The name has to be longer than the extension, so ".app" alone is not an application.
    return name.size() > 4 && lower(name.substr(name.size() - 4)) == ".app";
}

std::string extensionOf(const std::string &fileName) {
    std::string name = fileName;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    // "a.tar.gz" gives "gz" and "Foo.app/" gives "app". A name without a dot, with just a leading
    // one such as ".profile", or ending in one has no extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::string();
    return name.substr(dot + 1);
}

// Autoreleased information dictionary of an application bundle, or nil.
NSDictionary *infoOf(const std::string &bundlePath) {
    NSString *path = NSString::stringWithUTF8(bundlePath + "/Contents/Info.plist");
    return path ? NSDictionary::dictionaryWithContentsOfFile(path) : nullptr;
}

// 2 for a claim of the extension itself, 1 for "*", 0 for none.
int claimOf(NSDictionary *info, const std::string &extension) {
    // The property list comes from outside, so each level is cast before use and an entry of
    // another type is skipped.
    auto *types = info ? XCast<NSArray>(info->objectForKey(XSTR("CFBundleDocumentTypes"))) : nullptr;
    if (!types) return 0;
    std::string wanted = lower(extension);
    int best = 0;
    for (id entry : *types) {
        auto *type = XCast<NSDictionary>(entry);
        if (!type) continue;
        auto *role = XCast<NSString>(type->objectForKey(XSTR("CFBundleTypeRole")));
        // The role None declares a type without offering to open it.
        if (role && role->isEqualToString(XSTR("None"))) continue;
        auto *extensions = XCast<NSArray>(type->objectForKey(XSTR("CFBundleTypeExtensions")));
        if (!extensions) continue;
        for (id e : *extensions) {
            auto *s = XCast<NSString>(e);
            if (!s) continue;
            std::string claimed = lower(s->utf8());
            // A direct claim ends the search, while "*" is only noted because a later entry may be
            // more exact. A file without an extension can match through "*" alone.
            if (!wanted.empty() && claimed == wanted) return 2;
            if (claimed == "*") best = 1;
        }
    }
    return best;
}

std::string absolutePath(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    // If the current folder cannot be read, the path stays relative.
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

} // namespace

std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders;
    // The order of the list is the order of precedence: the folders from the environment, then the
    // user's own, then the system's. The searches below take the first match.
    if (const char *list = std::getenv("X_APPLICATION_PATH")) {
        std::string all(list);
        size_t start = 0;
        // Empty parts are dropped, so "/a::/b" gives "/a" and "/b". The comparison admits start at
        // the very end, which is where a trailing colon leads.
        while (start <= all.size()) {
            size_t colon = all.find(':', start);
            std::string part = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!part.empty()) folders.push_back(part);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    if (const char *home = std::getenv("HOME"); home && *home) folders.push_back(std::string(home) + "/Applications");
    const char *system = std::getenv("X_SYSTEM_APPLICATIONS");
    folders.push_back(system && *system ? system : "/Applications");
    return folders;
}

std::vector<std::string> applicationBundles() {
    std::vector<std::string> bundles;
    for (const auto &folder : applicationFolders()) {
        DIR *dir = ::opendir(folder.c_str());
        // A folder that is missing or cannot be read is skipped, as the listed ones need not
        // exist.
        if (!dir) continue;
        std::vector<std::string> names;
        while (struct dirent *e = ::readdir(dir))
            if (hasAppExtension(e->d_name)) names.emplace_back(e->d_name);
        ::closedir(dir);
        // readdir promises no order. Sorting makes the choice between several claiming
        // applications the same on each run.
        std::sort(names.begin(), names.end());
        for (const auto &n : names) {
            std::string path = folder + "/" + n;
            if (isFolder(path)) bundles.push_back(path);
        }
    }
    return bundles;
}

std::string executableOfApplication(const std::string &bundlePath) {
    // Frees the property list on return; the result is a std::string and does not depend on it.
    rt::AutoreleasePool pool;
    std::string name;
    if (NSDictionary *info = infoOf(bundlePath))
        if (auto *exe = XCast<NSString>(info->objectForKey(XSTR("CFBundleExecutable")))) name = exe->utf8();
    // Without a usable name in the property list the bundle's own is used:
    // "/Applications/Foo.app/" gives "Foo".
    if (name.empty()) {
        std::string base = bundlePath;
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        base = base.substr(base.rfind('/') + 1);
        name = hasAppExtension(base) ? base.substr(0, base.size() - 4) : base;
    }
    // A slash would lead to a place other than directly inside the bundle's MacOS folder.
    if (name.empty() || name.find('/') != std::string::npos) return std::string();
    std::string exe = bundlePath + "/Contents/MacOS/" + name;
    return isExecutableFile(exe) ? exe : std::string();
}

std::string applicationClaiming(const std::string &fileName) {
    rt::AutoreleasePool pool;
    std::string extension = extensionOf(fileName);
    std::string wildcard;
    for (const auto &bundle : applicationBundles()) {
        // One pool per bundle, so the property lists do not pile up over the whole search.
        rt::AutoreleasePool inner;
        int claim = claimOf(infoOf(bundle), extension);
        // The first exact claim wins over any wildcard, even one from a folder searched earlier;
        // among wildcards the first one is kept.
        if (claim == 2) return bundle;
        if (claim == 1 && wildcard.empty()) wildcard = bundle;
    }
    return wildcard;
}

std::string findInPath(const std::string &name) {
    if (name.empty()) return std::string();
    // As in a shell, a name with a slash is taken as a path and PATH is not searched.
    if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();
    const char *path = std::getenv("PATH");
    std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t colon = all.find(':', start);
        std::string folder = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry in PATH stands for the current folder.
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string::npos) return std::string();
        start = colon + 1;
    }
}

bool launchDetached(const std::string &program, const std::vector<std::string> &arguments) {
    if (program.empty()) return false;
    // Everything the children use is made before forking: after fork only
    // async-signal-safe calls are made.
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // argv points into the strings of args, so args must not change from here on.
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int report[2];
    // The pipe reports whether the program started. A successful exec closes the write end and the
    // parent reads nothing; a failure sends its errno through it.
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        // The second fork lets the program outlive its direct parent: it is adopted by the
        // system's reaper, so the caller never has to wait for it. Not leading the session, it
        // does not acquire a controlling terminal by opening one.
        pid_t grandchild = ::fork();
        if (grandchild < 0) {
            int e = errno;
            (void)!::write(report[1], &e, sizeof e);
            ::_exit(1);
        }
        // The middle process leaves at once, which keeps the waitpid in the caller short.
        if (grandchild > 0) ::_exit(0);
        // The program starts with the default signal handling.
        sigset_t none;
        // A blocked signal stays blocked across exec, so the mask is emptied here.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        // Ignored signals stay ignored across exec as well. SIGKILL and SIGSTOP cannot be changed
        // and are left out.
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &byDefault, nullptr);
        // The program reads from /dev/null instead of sharing the caller's input; its output still
        // goes where the caller's goes.
        int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            // If standard input was closed, open may return 0 itself, and closing it would undo
            // the redirection.
            if (null != STDIN_FILENO) ::close(null);
        }
        ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
        ::execve(program.c_str(), argv.data(), environ);
        // Reached only when execve has failed. The report pipe is still open, because the
        // close_range call above merely marks descriptors from 3 up for closing on exec.
        int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    // Stays 0 if waitpid fails, which reads as a normal exit; then the pipe alone decides.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    // Waits until the program has started or failed. The caller's own write end has to be closed
    // before this, or the end of the pipe would never be seen.
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // Nothing to read: the program replaced the child (its end closed on exec).
    return n == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace xworkspace

namespace {
using namespace xworkspace;

bool isApplicationBundle(const std::string &path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return hasAppExtension(p) && isFolder(p);
}

bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool hasDisplay() {
    const char *x = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

bool launchApplicationAt(const std::string &bundle, const std::vector<std::string> &arguments) {
    // A bundle without a usable executable gives an empty path, which launchDetached refuses.
    return launchDetached(executableOfApplication(bundle), arguments);
}

std::string applicationPath(const std::string &name) {
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos) return isApplicationBundle(name) ? absolutePath(name) : std::string();
    // Names are compared without regard to case and with the extension added if needed, so
    // "textedit" finds "TextEdit.app". A name with a slash is taken as a path instead and has to
    // be a bundle.
    std::string wanted = lower(hasAppExtension(name) ? name : name + ".app");
    for (const auto &bundle : applicationBundles())
        if (lower(bundle.substr(bundle.rfind('/') + 1)) == wanted) return bundle;
    return std::string();
}
} // namespace

NSWorkspace *NSWorkspace::sharedWorkspace() {
    // Made once, on first use, and kept for the life of the process whatever callers release.
    static NSWorkspace *shared = [] {
        auto *w = new NSWorkspace();
        w->makeImmortal();
        return w;
    }();
    return shared;
}

BOOL NSWorkspace::openFile(const NSString *path) {
    if (!path) return NO;
    std::string file = absolutePath(path->utf8());
    if (!exists(file)) return NO;
    // An application is started, not opened as a document in another one.
    if (isApplicationBundle(file)) return launchApplicationAt(file, {}) ? YES : NO;
    std::string app = applicationClaiming(file);
    // Once an application claims the file, its launch decides the result; the desktop's opener is
    // tried only when none claims it.
    if (!app.empty()) return launchApplicationAt(app, {file}) ? YES : NO;
    std::string opener = findInPath("xdg-open");
    if (!opener.empty() && hasDisplay()) return launchDetached(opener, {file}) ? YES : NO;
    return NO;
}

BOOL NSWorkspace::openFile(const NSString *path, const NSString *application) {
    if (!application) return openFile(path);
    if (!path) return NO;
    std::string file = absolutePath(path->utf8());
    std::string app = applicationPath(application->utf8());
    // The named application is the only candidate, so an unknown name fails instead of falling
    // back to the default one.
    if (!exists(file) || app.empty()) return NO;
    return launchApplicationAt(app, {file}) ? YES : NO;
}

NSString *NSWorkspace::fullPathForApplication(const NSString *application) const {
    if (!application) return nullptr;
    std::string app = applicationPath(application->utf8());
    return app.empty() ? nullptr : NSString::stringWithUTF8(app);
}

BOOL NSWorkspace::launchApplication(const NSString *application) {
    if (!application) return NO;
    std::string app = applicationPath(application->utf8());
    return !app.empty() && launchApplicationAt(app, {}) ? YES : NO;
}

NSString *NSWorkspace::applicationForFile(const NSString *path) const {
    if (!path) return nullptr;
    // Goes by the name alone; the file does not have to exist.
    std::string app = applicationClaiming(path->utf8());
    return app.empty() ? nullptr : NSString::stringWithUTF8(app);
}

NSArray *NSWorkspace::applicationFolders() const {
    NSMutableArray *folders = NSMutableArray::array();
    // Qualified because the method's own name hides the function inside the class.
    for (const auto &f : xworkspace::applicationFolders())
        if (NSString *s = NSString::stringWithUTF8(f)) folders->addObject(s);
    return folders;
}

namespace {

bool openWithDesktop(const std::string &target) {
    std::string opener = findInPath("xdg-open");
    // The opener is not started without a display, and success means that it started, not that it
    // could open the target.
    return !opener.empty() && hasDisplay() && launchDetached(opener, {target});
}

// Asks the desktop's file manager to show the item selected; false when the
// session has none.
bool showInFileManager(const std::string &path) {
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon) return false;
    const bool running = daemon->isServiceRegistered(service);
    const QStringList activatable = daemon->activatableServiceNames();
    // A service that is not running may still be started by the bus when called. If it is neither
    // running nor startable, the call is not attempted.
    if (!running && !activatable.contains(service)) return false;
    NSURL *url = NSURL::fileURLWithPath(NSString::stringWithFileSystemPath(path));
    if (!url) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{QString::fromUtf8(url->absoluteString()->UTF8String())} << QString();
    // Blocks the caller for up to five seconds. An error or a timeout counts as not shown, and
    // selectFile then opens the folder.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

BOOL NSWorkspace::openURL(const NSURL *url) {
    // A relative URL names nothing the opener could find.
    if (!url || !url->scheme() || url->scheme()->length() == 0) return NO;
    // File URLs take the same way as paths, so bundles and claiming applications come before the
    // desktop's opener.
    if (url->isFileURL()) return openFile(url->path());
    NSString *spelled = url->absoluteString();
    if (!spelled || spelled->length() == 0) return NO;
    return openWithDesktop(spelled->utf8()) ? YES : NO;
}

BOOL NSWorkspace::selectFile(const NSString *fullPath, const NSString *rootFullPath) {
    // The root counts only when no file is given; it is then opened as a folder with nothing
    // selected.
    if (!fullPath || fullPath->length() == 0) {
        if (!rootFullPath || rootFullPath->length() == 0) return NO;
        const std::string root = absolutePath(rootFullPath->fileSystemPath());
        return isFolder(root) && openWithDesktop(root) ? YES : NO;
    }
    const std::string file = absolutePath(fullPath->fileSystemPath());
    if (!exists(file)) return NO;
    if (showInFileManager(file)) return YES;
    std::string folder = file.substr(0, file.find_last_of('/'));
    // For a file directly under the root, such as "/notes.txt", cutting at the last slash leaves
    // nothing.
    if (folder.empty()) folder = "/";
    return openWithDesktop(folder) ? YES : NO;
}
