// The product registry as its tests and ProductGate's see it: its tool run
// on a database, and records as the plug-in fills them.
#pragma once

#include <Tessaly/Tessaly.h>
#include <TestSupport/Process.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessalytest {

// Runs the registry's tool on the database.
xtest::RunResult tessaly(const std::string &database, const std::vector<std::string> &args);
// "group\tname\t..." lines of the listing.
std::vector<std::string> listing(const std::string &database);
// A record as the plug-in fills it.
product_info record(const std::string &group, const std::string &name, const std::string &version,
                    const std::string &language = "", const std::string &region = "", uint8_t flags = 0);

} // namespace tessalytest
