#include "DockTestSupport.h"
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <Carbon/Aliases.h>
#include <Carbon/MacMemory.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/XDBusSupport.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace docktest {

namespace {

std::string base64(const std::vector<uint8_t> &bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    return out;
}

} // namespace

std::vector<uint8_t> aliasOf(const std::string &path) {
    FSRef ref;
    if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr) != noErr) return {};
    AliasHandle alias = nullptr;
    if (FSNewAlias(nullptr, &ref, &alias) != noErr) return {};
    auto *p = reinterpret_cast<const uint8_t *>(*alias);
    std::vector<uint8_t> bytes(p, p + GetAliasSize(alias));
    DisposeHandle(reinterpret_cast<Handle>(alias));
    return bytes;
}

std::string tileText(const std::string &label, const std::string &path, const std::vector<uint8_t> &alias) {
    using namespace xtest;
    std::string fileData = plDict({{"_CFURLAliasData", "<data>" + base64(alias) + "</data>"},
                                   {"_CFURLString", plString(path)},
                                   {"_CFURLStringType", plInteger(0)}});
    return plDict({{"tile-data", plDict({{"file-data", fileData}, {"file-label", plString(label)}})},
                   {"tile-type", plString("file-tile")}});
}

std::string dockPreferences(const std::vector<std::string> &tiles, bool others) {
    using namespace xtest;
    std::vector<std::pair<std::string, std::string>> entries = {{"persistent-apps", plArray(tiles)},
                                                                {"tilesize", plInteger(48)}};
    if (others) entries.emplace_back("persistent-others", plArray({}));
    return plDict(entries);
}

rt::Owned<CFPropertyListRef> readPlist(const std::string &path) {
    std::string text = xtest::readFile(path);
    if (text.empty()) return {};
    rt::Owned<CFDataRef> data(
        CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(text.data()), CFIndex(text.size())));
    return rt::Owned<CFPropertyListRef>(
        CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, nullptr));
}

CFTypeRef valueAt(CFTypeRef dictionary, const char *key) {
    if (!dictionary || CFGetTypeID(dictionary) != CFDictionaryGetTypeID()) return nullptr;
    rt::Owned<CFStringRef> k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    return CFDictionaryGetValue(static_cast<CFDictionaryRef>(dictionary), k.get());
}

std::string stringOf(CFTypeRef string) {
    if (!string || CFGetTypeID(string) != CFStringGetTypeID()) return "";
    char buffer[4096];
    if (!CFStringGetCString(static_cast<CFStringRef>(string), buffer, sizeof buffer, kCFStringEncodingUTF8)) return "";
    return buffer;
}

std::string resolvedPathOf(CFTypeRef data) {
    if (!data || CFGetTypeID(data) != CFDataGetTypeID()) return "";
    auto d = static_cast<CFDataRef>(data);
    Handle h = nullptr;
    if (PtrToHand(CFDataGetBytePtr(d), &h, CFDataGetLength(d)) != noErr) return "";
    FSRef ref;
    std::string path;
    if (FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(h), &ref, nullptr) == noErr) {
        UInt8 buffer[4096];
        if (FSRefMakePath(&ref, buffer, sizeof buffer) == noErr) path = reinterpret_cast<char *>(buffer);
    }
    DisposeHandle(h);
    return path;
}

RunningDock::RunningDock(const std::string &home, const std::string &log, const std::map<std::string, std::string> &env)
    : log_(log) {
    supervisor_ = fork();
    if (supervisor_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // a test that dies takes its Dock along
        setenv("HOME", home.c_str(), 1);
        for (const auto &[k, v] : env) {
            if (v.empty())
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        execl(X_DOCK_SUPERVISOR, X_DOCK_SUPERVISOR, "--log", log.c_str(), X_DOCK_APP, static_cast<char *>(nullptr));
        _exit(127);
    }
}

RunningDock::~RunningDock() {
    if (supervisor_ > 0) {
        kill(supervisor_, SIGTERM);
        waitpid(supervisor_, nullptr, 0);
    }
}

std::string RunningDock::state() {
    QDBusConnection bus = xdbus::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall("org.x.Dock", "/org/x/Dock", "org.x.Dock", "State");
    QDBusMessage reply = bus.call(call, QDBus::Block, xtest::kPatienceMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return "";
    return reply.arguments().at(0).toString().toStdString();
}

int RunningDock::waitForStartAfter(int number) {
    int seen = 0;
    xtest::waitFor([&] {
        std::string s = state();
        size_t at = s.find("\nstart ");
        seen = at == std::string::npos ? 0 : std::atoi(s.c_str() + at + 7);
        return seen > number;
    });
    return seen > number ? seen : 0;
}

std::string RunningDock::log() const { return xtest::readFile(log_); }

std::vector<std::string> tilesOf(const std::string &state) {
    std::vector<std::string> tiles;
    std::istringstream in(state);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("tile ", 0) == 0) tiles.push_back(line);
    return tiles;
}

} // namespace docktest
