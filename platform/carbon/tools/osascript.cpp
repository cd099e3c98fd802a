// osascript: runs a script (a source file, a compiled script file, or the
// lines given with -e) with the AppleScript component and prints its result.
#include "ScriptTool.h"

#include <Carbon/Processes.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the command line into script bytes plus an argument list, prepares the script through the
// AppleScript component and prints what it returns. Options are read first, then the source is
// taken either from the joined -e lines or from one file operand, and the remaining operands
// become arguments. The script runs through an open-application event, so the arguments reach it
// as the event's direct object. Script and result are IDs held by the component instance, which
// therefore stays open until they have been reported, printed and disposed of.
void usage(FILE *to) {
    std::fputs("usage: osascript [-s h|s] [-e statement]... [file | -] [argument...]\n"
               "Runs an AppleScript script and prints its result.\n"
               "  -e statement  a line of the script; several -e make several lines\n"
               "  -s h          print text results as they are (the default)\n"
               "  -s s          print every result in its source form (text in quotes)\n"
               "  file          a source file or a compiled script (from osacompile); - reads standard input\n"
               "  argument      handed to the script's run handler as a list of text\n"
               "Scripts are trusted code: \"do shell script\" runs what they say.\n"
               "Exit status: 0 when the script ran, 1 on a compile or run error, 2 on wrong usage.\n",
               to);
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> lines, args;
    std::string file, name = "-e";
    bool sourceForm = false;
    int i = 1;
    // Stops at the first operand, leaving i on it for the code below. A lone "-" counts as an
    // operand because of the size test. After "--" an operand may start with a dash: -e '...' --
    // -5 passes "-5", which would otherwise be an unknown option.
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "-e") {
            if (++i >= argc) {
                usage(stderr);
                return 2;
            }
            lines.push_back(argv[i]);
        } else if (a == "-s") {
            if (++i >= argc || (strcmp(argv[i], "h") && strcmp(argv[i], "s"))) {
                usage(stderr);
                return 2;
            }
            sourceForm = !strcmp(argv[i], "s");
        } else if (a == "--") {
            ++i;
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "osascript: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else {
            break;
        }
    }
    std::string bytes;
    // Any -e means there is no file operand: "-e x a b" has the arguments a and b, while "f a b"
    // reads f and passes the same two. The i++ is what keeps the file name out of the arguments.
    if (lines.empty()) {
        file = i < argc ? argv[i++] : "-";
        name = file;
        std::string error;
        if (!scripttool::readFile(file, bytes, error)) {
            std::fprintf(stderr, "osascript: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
    } else {
        // Line ends go between statements only, so -e a -e b gives "a\nb".
        for (size_t k = 0; k < lines.size(); ++k)
            bytes += (k ? "\n" : "") + lines[k];
    }
    for (; i < argc; ++i)
        args.push_back(argv[i]);

    ComponentInstance ci = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
    if (!ci) {
        std::fputs("osascript: no AppleScript component\n", stderr);
        return 1;
    }
    OSAID script = kOSANullScript, result = kOSANullScript;
    if (!scripttool::prepareScript(ci, bytes, name, &script)) {
        CloseComponent(ci);
        return 1;
    }
    // The arguments go to the run handler with the open-application event.
    AEAddressDesc self = kXAEDescNull;
    AppleEvent event = kXAEDescNull;
    AEDescList list = kXAEDescNull;
    ProcessSerialNumber psn = {0, kCurrentProcess};
    AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &self);
    AECreateAppleEvent(kCoreEventClass, kAEOpenApplication, &self, kAutoGenerateReturnID, kAnyTransactionID, &event);
    AECreateList(nullptr, 0, false, &list);
    // Index 0 appends to the list, which keeps the command line's order.
    for (const auto &a : args)
        AEPutPtr(&list, 0, typeUTF8Text, a.data(), Size(a.size()));
    // Without arguments the event carries no direct object at all, rather than an empty list.
    if (!args.empty()) AEPutParamDesc(&event, keyDirectObject, &list);
    OSAError err = OSAExecuteEvent(ci, &event, script, kOSAModeNull, &result);
    AEDisposeDesc(&list);
    AEDisposeDesc(&event);
    AEDisposeDesc(&self);
    int status = 0;
    // The details of a script error are kept in the component, so they must be fetched before it
    // is closed.
    if (err == errOSAScriptError) {
        scripttool::reportError(ci, name, "execution");
        status = 1;
    } else if (err) {
        std::fprintf(stderr, "osascript: the script could not run (%d)\n", int(err));
        status = 1;
    } else if (result != kOSANullScript) {
        AEDesc text = kXAEDescNull;
        AEDesc value = kXAEDescNull;
        // Coercion alone can't tell text from other values, since the number 5 also becomes "5".
        // The opening quote in the displayed form settles it: "abc" in quotes is printed from
        // value as abc, while 5 or {1, 2} takes the other branch.
        bool plain = !sourceForm && OSACoerceToDesc(ci, result, typeUTF8Text, kOSAModeNull, &value) == noErr &&
                     OSADisplay(ci, result, typeUTF8Text, kOSAModeNull, &text) == noErr &&
                     scripttool::utf8Of(&text).compare(0, 1, "\"") == 0;
        if (plain) {
            std::printf("%s\n", scripttool::utf8Of(&value).c_str());
        } else {
            // The test above may have filled text already; it is released before the second
            // OSADisplay overwrites it.
            AEDisposeDesc(&text);
            if (OSADisplay(ci, result, typeUTF8Text, kOSAModeDisplayForHumans, &text) == noErr)
                std::printf("%s\n", scripttool::utf8Of(&text).c_str());
        }
        AEDisposeDesc(&text);
        AEDisposeDesc(&value);
    }
    // The IDs mean something only to this instance, so they go before CloseComponent.
    OSADispose(ci, result);
    OSADispose(ci, script);
    CloseComponent(ci);
    std::fflush(stdout);
    return status;
}
