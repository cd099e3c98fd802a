// A fresh folder of the test's own under the temporary folder, removed with
// everything in it (read-only folders included) when the object goes.
#pragma once

#include <string>

namespace xtest {

class TempDir {
  public:
    // The folder's name begins with prefix; its path is canonical (no links).
    explicit TempDir(const std::string &prefix = "x-test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    std::string operator/(const std::string &name) const { return file(name); }

  private:
    std::string path_;
};

} // namespace xtest
