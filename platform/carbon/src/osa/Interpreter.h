// Running a prepared program.
#pragma once

#include "Value.h"

namespace osa {

// The state a script keeps between runs: its properties and globals, and
// the text item delimiters.
struct ScriptState {
    std::vector<Value> globals;
    bool initialized = false;
    Value delimiters = Value::makeList({Value::text("")});
};

// Runs the named handler with the arguments. found is false (and nothing
// runs) when the script has no such handler. Errors come back as Thrown
// with the range of the statement that failed.
Value runHandler(const Program &program, ScriptState &state, const std::string &name, const List &args, bool &found);

// What the interpreter asks of the system (System.cpp).
namespace sys {
// False while a script runs that may not interact with the user
// (kOSAModeNeverInteract): dialogs fail with errAENoUserInteraction.
extern thread_local bool interactionAllowed;
bool running(const Value &app);
void command(AppVerb verb, const Value &app, const Value *items);
std::string folderPath(const std::string &folder, int domain);
std::string shell(const std::string &command);
Value dialog(const std::string &text, const List &buttons, const Value &defaultButton, const std::string &title,
             const Value *defaultAnswer);
void log(const std::string &text);
void delay(double seconds);
} // namespace sys

} // namespace osa
