// osacompile: compiles AppleScript source into a compiled script file
// (the stored form of the AppleScript component, in the data fork).
#include "ScriptTool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void usage(FILE *to) {
    std::fputs("usage: osacompile [-o output] [-e statement]... [file | -]\n"
               "Compiles AppleScript source into a compiled script.\n"
               "  -o output     the compiled script file to write (default: a.scpt)\n"
               "  -e statement  a line of the script; several -e make several lines\n"
               "  file          the source file; - reads standard input\n"
               "Exit status: 0 when the script was written, 1 on a compile or write error, 2 on wrong usage.\n",
               to);
}

// Written beside the target, then renamed over it.
bool writeAtomically(const std::string &path, const void *data, size_t size, std::string &error) {
    // The temporary file shares the target's directory because rename() cannot cross file systems.
    // mkstemp overwrites the X's in place, hence the writable, null-terminated copy.
    std::string temp = path + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const char *p = static_cast<const char *>(data);
    size_t left = size;
    // write() may accept only part of the data: if 4096 of 10000 bytes go out, the next round
    // starts at offset 4096 with 5904 left.
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::strerror(errno);
            close(fd);
            unlink(name.data());
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    // mkstemp creates the file readable by its owner alone; this gives the result ordinary
    // permissions, whatever the umask.
    fchmod(fd, 0644);
    // The order matters: data reaches the disk and close() reports late write errors before the
    // rename exposes the file. A failure at any step leaves an existing target as it was.
    if (fsync(fd) != 0 || close(fd) != 0 || rename(name.data(), path.c_str()) != 0) {
        error = std::strerror(errno);
        unlink(name.data());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> lines;
    std::string output = "a.scpt", file;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        // The next argument is taken as it stands, even with a leading dash, so "-e -o" adds the
        // script line "-o". A repeated -o replaces the earlier one.
        if (a == "-o" || a == "-e") {
            if (++i >= argc) {
                usage(stderr);
                return 2;
            }
            if (a == "-o")
                output = argv[i];
            else
                lines.push_back(argv[i]);
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "osacompile: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else {
            if (!file.empty()) {
                usage(stderr);
                return 2;
            }
            // A lone "-" also lands here, since the option test above wants more than one
            // character.
            file = a;
        }
    }
    if (!file.empty() && !lines.empty()) {
        usage(stderr);
        return 2;
    }
    std::string bytes, name = "-e";
    if (lines.empty()) {
        if (file.empty()) file = "-";
        name = file;
        std::string error;
        if (!scripttool::readFile(file, bytes, error)) {
            std::fprintf(stderr, "osacompile: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
    } else {
        // Newlines go between statements, not after the last: "a", "b" and "c" become "a\nb\nc".
        for (size_t k = 0; k < lines.size(); ++k)
            bytes += (k ? "\n" : "") + lines[k];
    }
    // prepareScript accepts compiled scripts too, so without this test such input would be loaded
    // and stored again instead of refused.
    if (scripttool::isCompiled(bytes)) {
        std::fprintf(stderr, "osacompile: %s is already a compiled script\n", name.c_str());
        return 1;
    }
    ComponentInstance ci = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
    if (!ci) {
        std::fputs("osacompile: no AppleScript component\n", stderr);
        return 1;
    }
    OSAID script = kOSANullScript;
    // Stays 1 until the output file is in place, so the failure branches need only print their
    // message and fall through to the cleanup.
    int status = 1;
    if (scripttool::prepareScript(ci, bytes, name, &script)) {
        AEDesc stored = kXAEDescNull;
        OSAError err = OSAStore(ci, script, typeOSAGenericStorage, kOSAModeNull, &stored);
        if (err) {
            std::fprintf(stderr, "osacompile: the script could not be stored (%d)\n", int(err));
        } else {
            // The stored script is binary and may contain zero bytes, so it is copied by its size
            // and not as a string.
            std::vector<char> data(size_t(AEGetDescDataSize(&stored)));
            AEGetDescData(&stored, data.data(), Size(data.size()));
            std::string error;
            if (writeAtomically(output, data.data(), data.size(), error))
                status = 0;
            else
                std::fprintf(stderr, "osacompile: %s: %s\n", output.c_str(), error.c_str());
        }
        AEDisposeDesc(&stored);
    }
    // Reached after failures as well; the script is disposed of while the component instance that
    // holds it is still open.
    OSADispose(ci, script);
    CloseComponent(ci);
    return status;
}
