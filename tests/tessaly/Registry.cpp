/*
 * Runs the registry's tool as a child process and fills product_info records for the tests.
 * listing goes through tessaly and splits what the tool prints, so it shows the tool's view of a
 * database.
 */
#include "Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace tessalytest {

xtest::RunResult tessaly(const std::string &database, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {X_TESSALY_TOOL, "--database", database};
    argv.insert(argv.end(), args.begin(), args.end());
    return xtest::run(argv, {{"TESSALY_BUSY_TIMEOUT", "200"}});
}

std::vector<std::string> listing(const std::string &database) {
    xtest::RunResult r = tessaly(database, {"list"});
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> lines;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

product_info record(const std::string &group, const std::string &name, const std::string &version,
                    const std::string &language, const std::string &region, uint8_t flags) {
    product_info r;
    std::memset(&r, 0, sizeof r);
    // Cut one byte short of the field, so that the zero left by memset ends the text.
    std::memcpy(r.group, group.data(), std::min(group.size(), sizeof r.group - 1));
    std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name - 1));
    // Language, region and version are four bytes, padded with spaces and not terminated: "ja"
    // becomes "ja  ". An empty version stays four zero bytes, while an empty language or region
    // becomes four spaces.
    std::memset(r.language, ' ', 4);
    std::memcpy(r.language, language.data(), std::min<size_t>(language.size(), 4));
    std::memset(r.region, ' ', 4);
    std::memcpy(r.region, region.data(), std::min<size_t>(region.size(), 4));
    if (!version.empty()) {
        std::memset(r.version, ' ', 4);
        std::memcpy(r.version, version.data(), std::min<size_t>(version.size(), 4));
    }
    r.flags = flags;
    return r;
}

} // namespace tessalytest
