/*
 * Turns the command line into a HostOptions and holds the help text. The parser goes through the
 * arguments once, from left to right, and splits "--name=value" first, so that both spellings of
 * an option reach the same branch. Small lambdas fetch a value, refuse one or store the script;
 * they fill in error themselves, so a branch only has to return false. The arguments must not
 * include the program's name, which would be taken for the script.
 */
#include "HostOptions.h"

#include <cstdlib>

namespace host {

const char *hostUsage() {
    return "Usage: Installer [options] [SCRIPT]\n"
           "Runs an install script: each step calls an External Code plug-in of the\n"
           "application's Contents/PlugIns with a parameter block.\n"
           "\n"
           "  --script FILE        the install script (default: Contents/Resources/InstallScript.plist)\n"
           "  --set NAME=VALUE     an initial installer variable; may be repeated and wins over\n"
           "                       the script's \"Variables\"\n"
           "  --no-window          run without a window even when a display is there\n"
           "  --stay               keep the window open after the script has ended\n"
           "  --exit-after-script  exit when the script has ended (the default)\n"
           "  --answer-after MS    press the default button of an alert or sheet that has been\n"
           "                       shown for MS milliseconds (unattended runs)\n"
           "  --help               show this text\n"
           "\n"
           "The script is a property list: { \"Name\": text, \"Steps\": [ { \"PlugIn\": name,\n"
           "\"RefCon\": integer, \"Message\": integer (optional), \"Title\": text (optional),\n"
           "\"Version\": header version (optional, default 1000) } ], \"Variables\": { name: value } }.\n"
           "\n"
           "Exit status: 0 when every step passed, 1 when a step failed, 2 for a usage or load error.\n";
}

bool parseHostOptions(const std::vector<std::string> &args, HostOptions &options, std::string &error) {
    options = HostOptions();
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasValue = false;
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            // Only the first '=' splits: "--set=A=B" becomes "--set" with the value "A=B". A
            // script path such as "a=b.plist" has no leading "--" and stays whole.
            if (size_t eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                hasValue = true;
            }
        }
        // Without an attached value the next argument is consumed, even one that starts with '-':
        // "--script --stay" names a script called "--stay".
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        // Used for both --script and a bare path, so a second script is refused whichever way it
        // is given.
        auto takeScript = [&](const std::string &path) -> bool {
            if (options.scriptGiven) {
                error = "only one install script may be given";
                return false;
            }
            if (path.empty()) {
                error = "the install script's path is empty";
                return false;
            }
            options.script = path;
            options.scriptGiven = true;
            return true;
        };
        // Looks at hasValue, not at the text, so "--stay=" is refused as well.
        auto noValue = [&]() -> bool {
            if (!hasValue) return true;
            error = arg + " takes no value";
            return false;
        };

        if (arg == "--help" || arg == "-h") {
            if (!noValue()) return false;
            options.help = true;
        } else if (arg == "--script") {
            if (!takeValue() || !takeScript(value)) return false;
        } else if (arg == "--set") {
            if (!takeValue()) return false;
            // "A=B=C" sets A to "B=C" and "A=" sets A to the empty string, but "=B" has no name
            // and is refused.
            const size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "--set needs NAME=VALUE, not \"" + value + "\"";
                return false;
            }
            options.variables.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (arg == "--no-window") {
            if (!noValue()) return false;
            options.noWindow = true;
        } else if (arg == "--stay") {
            if (!noValue()) return false;
            options.stay = true;
        } else if (arg == "--exit-after-script") {
            if (!noValue()) return false;
            // Writes the same field as --stay, so the later of the two options wins.
            options.stay = false;
        } else if (arg == "--answer-after") {
            if (!takeValue()) return false;
            char *end = nullptr;
            const long ms = strtol(value.c_str(), &end, 10);
            // strtol stops at the first character it can't use, so "12x" leaves *end at 'x'; an
            // empty value has to be tested by itself. A number too big for long comes back as
            // LONG_MAX and fails the upper limit of one hour, which also keeps the cast to int
            // lossless.
            if (value.empty() || *end || ms < 0 || ms > 3600000) {
                error = "--answer-after needs milliseconds, not \"" + value + "\"";
                return false;
            }
            options.answerAfterMs = int(ms);
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // A lone "-" and an empty argument get past this test and go to takeScript, which
            // reports the empty one.
            error = "unknown option " + arg;
            return false;
        } else if (!takeScript(arg)) {
            return false;
        }
    }
    return true;
}

} // namespace host
