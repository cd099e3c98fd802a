/*
 * Replaces a file or folder by way of a finished copy in the same directory. replaceItem copies
 * the source under a temporary name from besideName and then renames it into place, so the swap
 * itself moves no data. A failure while copying removes the partial copy and leaves the
 * destination alone.
 */
#include "DocumentCopy.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace DocumentCopy {

namespace {

// A name beside target that nothing uses yet.
fs::path besideName(const fs::path &target, const char *role) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%s-%08x", role, unsigned(random()));
        // For /x/a.rtf, the role "saving" and the random value 42 this gives
        // /x/.a.rtf.saving-0000002a.
        fs::path candidate = target.parent_path() / ("." + target.filename().string() + suffix);
        std::error_code ec;
        // Looks at the link itself, so a dangling link counts as a name in use.
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
    return {};
}

void removeQuietly(const fs::path &p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

} // namespace

bool replaceItem(const std::string &sourceName, const std::string &destinationName) {
    if (sourceName.empty() || destinationName.empty()) return false;
    std::error_code ec;
    const fs::path source(sourceName), destination = fs::absolute(destinationName, ec);
    if (ec) return false;
    // Follows links, so a link to a regular file is accepted; devices and sockets are refused.
    const fs::file_status sourceStatus = fs::status(source, ec);
    if (ec || !(fs::is_regular_file(sourceStatus) || fs::is_directory(sourceStatus))) return false;
    // Not followed: a link at the destination is replaced itself, not what it points to.
    const fs::file_status existing = fs::symlink_status(destination, ec);
    const bool exists = !ec && fs::exists(existing);
    if (exists && fs::equivalent(source, destination, ec)) return true;

    const fs::path copy = besideName(destination, "saving");
    if (copy.empty()) return false;
    if (fs::is_directory(sourceStatus)) {
        fs::create_directory(copy, ec);
        if (!ec) fs::copy(source, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    } else {
        // With no overwrite option, this fails if something has taken the name in the meantime.
        fs::copy_file(source, copy, ec);
    }
    if (ec) {
        removeQuietly(copy);
        return false;
    }
    // A file over a file (or a link) is replaced in one rename; a folder on
    // either side is moved aside first and put back if the swap fails.
    if (!exists || (!fs::is_directory(existing) && !fs::is_directory(sourceStatus))) {
        fs::rename(copy, destination, ec);
        if (ec) removeQuietly(copy);
        return !ec;
    }
    // A rename cannot put a file over a folder, a folder over a file or a folder over one with
    // contents, so the old item has to leave the name first.
    const fs::path aside = besideName(destination, "replaced");
    if (aside.empty()) {
        removeQuietly(copy);
        return false;
    }
    fs::rename(destination, aside, ec);
    if (ec) {
        removeQuietly(copy);
        return false;
    }
    fs::rename(copy, destination, ec);
    if (ec) {
        std::error_code back;
        fs::rename(aside, destination, back);
        removeQuietly(copy);
        return false;
    }
    // The new item is already in place, so a failed clean-up does not change the result.
    removeQuietly(aside);
    return true;
}

} // namespace DocumentCopy
