// Helpers of the FileActions tests: temporary folders, files, property lists
// and running the test installer.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fatest {

// A folder removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void writeFile(const std::string &path, const std::string &contents, mode_t mode = 0644);
std::string readFile(const std::string &path);
void makeFolder(const std::string &path, mode_t mode = 0755);
bool exists(const std::string &path);                        // the item itself (a link is not followed)
mode_t modeOf(const std::string &path);                      // permission bits of the item itself
std::vector<std::string> namesIn(const std::string &folder); // sorted
void removeAll(const std::string &path);
bool isRoot();

// Property-list text, written by hand so that the tests do not lean on the
// writer under test elsewhere.
std::string plString(const std::string &s);
std::string plInteger(long long v);
std::string plBool(bool v);
std::string plArray(const std::vector<std::string> &items);
std::string plStrings(const std::vector<std::string> &strings); // an array of strings
std::string plDict(const std::vector<std::pair<std::string, std::string>> &entries);
void writePlist(const std::string &path, const std::string &rootValue);

// Runs a program and waits; standard output and error are captured together.
// The environment is ours with env's entries put in (an empty value removes
// the name); whileRunning is called every few milliseconds until it ends.
struct RunResult {
    int status = -1; // exit status, or -1 when it did not exit normally
    std::string output;
};
RunResult run(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env = {},
              int timeoutSeconds = 120, const std::function<void()> &whileRunning = {});
// Polls until the predicate holds or the time is up.
template <class F> bool waitFor(F predicate, int milliseconds = 5000);
size_t countOf(const std::string &text, const std::string &needle);

// An application bundle that claims the extensions and appends every
// argument it is started with, one a line, to recordFile.
void makeRecorderApp(const std::string &bundlePath, const std::vector<std::string> &extensions,
                     const std::string &recordFile, const std::string &role = "Viewer");

} // namespace fatest

#include <chrono>
#include <thread>

template <class F> bool fatest::waitFor(F predicate, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
