/*
 * Builds file fixtures and property-list text for tests and runs a program while collecting its
 * output. The pl* functions return fragments of XML that nest by plain concatenation until
 * writePlist wraps one root value and hands it to writeFile; makeRecorderApp combines them into a
 * small bundle. Removal works on the items themselves, so links inside a fixture do not lead it
 * outside. The void helpers check with gtest's ASSERT macros, which return from the helper alone,
 * so a caller goes on after a failure.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fatest {

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fileactions-test-XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs a writable, terminated buffer.
    // When it fails, the constructor throws and the destructor does not run, so there is nothing
    // to remove.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir() { removeAll(path_); }

void writeFile(const std::string &path, const std::string &contents, mode_t mode) {
    ::unlink(path.c_str());
    // With the old item unlinked first, a link at the path is replaced rather than written
    // through, and a read-only file is no obstacle.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    // The mode is set last and on the descriptor: the creation mask does not apply to fchmod,
    // writing could clear set-id bits, and a mode such as 0444 does not stop the writing.
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void makeFolder(const std::string &path, mode_t mode) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path << ": " << std::strerror(errno);
    // mkdir's mode is cut by the creation mask, chmod's is not, so the folder gets exactly the
    // mode asked for.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

bool exists(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

mode_t modeOf(const std::string &path) {
    struct stat st;
    // A missing item gives all bits set, which no real result can equal because those are limited
    // to 07777.
    if (::lstat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
    return st.st_mode & 07777;
}

std::vector<std::string> namesIn(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = ::opendir(folder.c_str())) {
        while (struct dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // readdir gives no particular order; sorting makes two listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

void removeAll(const std::string &path) {
    struct stat st;
    // lstat makes a link to a folder count as a link, which is unlinked without touching the
    // folder. A folder is opened up to 0700 first so that read-only ones can be emptied, and its
    // names are listed in full before anything in it goes.
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        for (const auto &n : namesIn(path))
            removeAll(path + "/" + n);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

bool isRoot() { return ::geteuid() == 0; }

namespace {
// Enough for text between tags; quotes are left as they are, so the result does not suit attribute
// values.
std::string escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}
} // namespace

std::string plString(const std::string &s) { return "<string>" + escape(s) + "</string>"; }
std::string plInteger(long long v) { return "<integer>" + std::to_string(v) + "</integer>"; }
std::string plBool(bool v) { return v ? "<true/>" : "<false/>"; }

// Items must already be property-list text, since they are joined unescaped. plStrings takes raw
// text instead: "a&b" becomes <array><string>a&amp;b</string></array>.
std::string plArray(const std::vector<std::string> &items) {
    std::string out = "<array>";
    for (const auto &i : items)
        out += i;
    return out + "</array>";
}

std::string plStrings(const std::vector<std::string> &strings) {
    std::vector<std::string> items;
    for (const auto &s : strings)
        items.push_back(plString(s));
    return plArray(items);
}

// Keys are escaped here, values are inserted as given and must come from another pl* function.
std::string plDict(const std::vector<std::pair<std::string, std::string>> &entries) {
    std::string out = "<dict>";
    for (const auto &[k, v] : entries)
        out += "<key>" + escape(k) + "</key>" + v;
    return out + "</dict>";
}

void writePlist(const std::string &path, const std::string &rootValue) {
    writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n" +
                        rootValue + "\n</plist>\n");
}

RunResult run(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env, int timeoutSeconds,
              const std::function<void()> &whileRunning) {
    RunResult result;
    char outName[] = "/tmp/fileactions-output-XXXXXX";
    // The output goes to a file with no name left, which vanishes with its last descriptor. Unlike
    // a pipe it cannot fill up and block the program while the parent is only polling.
    int out = ::mkstemp(outName);
    if (out < 0) return result;
    ::unlink(outName);
    std::map<std::string, std::string> all;
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        // Split at the first '=', so "A=b=c" gives A the value "b=c".
        size_t eq = entry.find('=');
        if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto &[k, v] : env) {
        if (v.empty())
            all.erase(k);
        else
            all[k] = v;
    }
    std::vector<std::string> envStrings;
    for (const auto &[k, v] : all)
        envStrings.push_back(k + "=" + v);
    // Pointers are taken only once the string vectors are complete, because growing a vector moves
    // its strings and would leave the pointers dangling.
    std::vector<char *> envp, args;
    for (auto &s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto &s : argCopy)
        args.push_back(s.data());
    args.push_back(nullptr);

    // The child leads a process group of its own, so that a timeout can kill its descendants too.
    // execve does not search PATH, so argv[0] must be a path; a failed start shows as status 126.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::setpgid(0, 0);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(126);
    }
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > end) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The killed program then counts as ended by a signal, so status stays -1 and the
            // output begins "(timed out)", "(killed by signal 9)", followed by what was captured.
            result.output = "(timed out)\n";
            break;
        }
        if (whileRunning) whileRunning();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.output += "(killed by signal " + std::to_string(WTERMSIG(status)) + ")\n";
    ::lseek(out, 0, SEEK_SET);
    // The rewind above is needed because parent and child share one file offset, which the child's
    // output has moved.
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(out, buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(n));
    ::close(out);
    return result;
}

// Counts matches that do not overlap: "aa" in "aaaa" is found at 0 and 2, giving 2.
size_t countOf(const std::string &text, const std::string &needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

void makeRecorderApp(const std::string &bundlePath, const std::vector<std::string> &extensions,
                     const std::string &recordFile, const std::string &role) {
    // Takes the last path component and drops four characters: "/t/Foo.app" gives "Foo.app", then
    // "Foo". The path must therefore end in an extension of that length, without a trailing slash.
    std::string name = bundlePath.substr(bundlePath.rfind('/') + 1);
    name = name.substr(0, name.size() - 4);
    makeFolder(bundlePath);
    makeFolder(bundlePath + "/Contents");
    makeFolder(bundlePath + "/Contents/MacOS");
    writePlist(
        bundlePath + "/Contents/Info.plist",
        plDict({{"CFBundleExecutable", plString(name)},
                {"CFBundleDocumentTypes", plArray({plDict({{"CFBundleTypeRole", plString(role)},
                                                           {"CFBundleTypeExtensions", plStrings(extensions)}})})}}));
    // Started without a file, it records "(launched)".
    writeFile(bundlePath + "/Contents/MacOS/" + name,
              "#!/bin/sh\n[ $# -eq 0 ] && echo '(launched)' >> '" + recordFile +
                  "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + recordFile + "'; done\nexit 0\n",
              0755);
}

} // namespace fatest
