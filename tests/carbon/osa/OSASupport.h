// Compiling and running scripts through the component in the tests.
#pragma once

#include <Carbon/OSA.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace osatest {

// A component instance for one test.
struct Instance {
    ComponentInstance ci = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
    ~Instance() {
        if (ci) CloseComponent(ci);
    }
};

struct Desc {
    AEDesc d = {typeNull, nullptr};
    Desc() = default;
    Desc(const Desc &) = delete;
    ~Desc() { AEDisposeDesc(&d); }
};

// What a compile and run gave.
struct Outcome {
    OSAError err = 0;
    std::string text; // displayed result, or the error message
    int number = 0;   // error number
    int line = 0, column = 0;
    int start = 0, end = 0;
};

std::string utf8(const AEDesc *d);
// The last error of the instance.
void readError(ComponentInstance ci, Outcome &o);
// Compiles UTF-8 source; 0 and the script's ID, or the error.
OSAError compile(ComponentInstance ci, const std::string &source, OSAID *id, Outcome *o = nullptr);
// Compiles and runs the source and displays its result.
Outcome run(const std::string &source);

} // namespace osatest
