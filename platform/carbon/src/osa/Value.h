// Values of the AppleScript component: what variables hold and scripts give.
#pragma once

#include "Script.h"

#include <Carbon/AppleEvents.h>

#include <memory>
#include <string>
#include <vector>

namespace osa {

struct Value;
using List = std::vector<Value>;
struct Field;
using Record = std::vector<Field>;

struct Value {
    enum Kind : uint8_t { Nothing, Missing, Bool, Int, Real, Text, ListK, RecordK, File, App, Class };
    Kind kind = Nothing;
    bool b = false;
    bool alias = false; // File: made by "path to"
    bool byId = false;  // App: named by bundle identifier
    int32_t i = 0;
    double r = 0;
    std::shared_ptr<const std::string> s; // Text, File (path), App (name), Class (name)
    std::shared_ptr<List> list;           // ListK (shared, as lists are by reference)
    std::shared_ptr<Record> record;       // RecordK

    static Value missing() {
        Value v;
        v.kind = Missing;
        return v;
    }
    static Value boolean(bool x) {
        Value v;
        v.kind = Bool;
        v.b = x;
        return v;
    }
    static Value integer(int32_t x) {
        Value v;
        v.kind = Int;
        v.i = x;
        return v;
    }
    static Value real(double x) {
        Value v;
        v.kind = Real;
        v.r = x;
        return v;
    }
    // An integer when it fits in 32 bits, else a real.
    static Value number(double x);
    static Value text(std::string t);
    static Value file(std::string path, bool alias = false);
    static Value app(std::string name, bool byId);
    static Value className(std::string name);
    static Value makeList();
    static Value makeList(List items);
    static Value makeRecord(Record fields);

    bool isNumber() const { return kind == Int || kind == Real; }
    double asDouble() const { return kind == Int ? double(i) : r; }
    const std::string &str() const { return *s; }
};

struct Field {
    std::string label; // lower case
    Value value;
};

// Thrown for run-time errors; the interpreter adds the range.
struct Thrown {
    int number;
    std::string message;
    bool ranged = false;
    int32_t start = 0, end = 0;
};
[[noreturn]] void fail(int number, std::string message);

// The human form ("text" in quotes, {1, 2}, {name:"x"}).
std::string display(const Value &v);
// The human form cut to about 120 bytes, for error messages.
std::string brief(const Value &v);
// The class name of a value (integer, text, list, ...).
std::string classOf(const Value &v);

// Coercions; they throw Thrown (-1700) when a value cannot be made so.
std::string toText(const Value &v, const Value &delimiters);
Value toNumber(const Value &v);
int32_t toInteger(const Value &v);
double toReal(const Value &v);
bool toBool(const Value &v);
List toList(const Value &v);
Value coerce(const Value &v, const std::string &className, const Value &delimiters);
// A copy that shares nothing mutable (copy ... to).
Value deepCopy(const Value &v, int depth = 0);

bool equal(const Value &a, const Value &b, int depth = 0);
// -1, 0, 1; throws when the two cannot be compared.
int compare(const Value &a, const Value &b);
Value arithmetic(Op op, const Value &a, const Value &b);
Value concat(const Value &a, const Value &b, const Value &delimiters);
bool contains(const Value &a, const Value &b, const Value &delimiters);
bool startsWith(const Value &a, const Value &b, const Value &delimiters);
bool endsWith(const Value &a, const Value &b, const Value &delimiters);

// Text as characters (code points) and back.
std::u32string decodeUTF8(const std::string &s);
std::string encodeUTF8(const std::u32string &s);
std::string lowerUTF8(const std::string &s);

// Descriptors. desiredType typeWildCard gives the natural form.
OSErr toDesc(const Value &v, DescType desiredType, AEDesc *out, int depth = 0);
// A value from a descriptor; throws for what has no value form.
Value fromDesc(const AEDesc *d, int depth = 0);

} // namespace osa
