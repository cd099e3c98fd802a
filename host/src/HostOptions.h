// The installer host's command line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace host {

struct HostOptions {
    bool help = false;
    std::string script;       // the script given, when scriptGiven
    bool scriptGiven = false; // otherwise the script in the application's resources
    std::vector<std::pair<std::string, std::string>> variables;
    bool noWindow = false;
    bool stay = false;
    int answerAfterMs = -1; // < 0: alerts wait for the user
};

// False with a message in error for a bad command line.
bool parseHostOptions(const std::vector<std::string> &args, HostOptions &options, std::string &error);
const char *hostUsage();

} // namespace host
