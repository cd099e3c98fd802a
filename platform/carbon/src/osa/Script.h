// The AppleScript component's compiled form, values and interpreter.
//
// A script is parsed once into a tree of Nodes (Compiler.cpp), checked and
// resolved (variables get slots), and run by walking the tree (Interpreter.cpp).
// The tree is also the stored form (Storage.cpp). The language covered is in
// docs/applescript.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace osa {

// Limits that hold for compiled and for loaded scripts alike.
constexpr int kMaxNesting = 500; // tree depth
constexpr size_t kMaxSourceBytes = 4u << 20;
constexpr size_t kMaxNodes = 1u << 20;
constexpr int kMaxCallDepth = 150; // handler calls
constexpr size_t kMaxTextBytes = 64u << 20;
constexpr size_t kMaxListItems = 8u << 20;
constexpr size_t kMaxShellOutput = 16u << 20;

enum class K : uint8_t {
    None, // an absent optional part
    // expressions
    Int,  // num
    Real, // num
    Text, // text
    True,
    False,
    Missing,
    Constant,  // text: "return", "linefeed", "tab", "space", "quote", "pi"
    ClassName, // text: integer, real, number, text, list, record, boolean, class
    ListLit,   // kids: items
    RecordLit, // kids: values; text: labels joined by '\n'
    Var,       // text: lower-case name
    Result,    // the result of the last statement
    Binary,    // op: Op; kids: left, right
    Not,       // kids: operand
    Negate,    // kids: operand
    Coerce,    // text: class name; kids: value
    Elem,      // op: Elem kind; kids: index, object
    Range,     // op: Elem kind; kids: from, to, object
    Every,     // op: Elem kind; kids: object
    EndOf,     // op: 0 end, 1 beginning; kids: object (a list to insert into)
    Prop,      // text: property name; kids: object
    Count,     // kids: object
    Call,      // text: handler name; kids: arguments
    PosixFile, // kids: path
    AppRef,    // kids: name, bundle identifier or path
    PathTo,    // text: folder; op: domain
    Dialog,    // kids: text, buttons, default button, title, default answer (None when absent)
    Shell,     // kids: command
    Tids,      // AppleScript's text item delimiters
    // statements
    Block,         // kids: statements
    Set,           // kids: target, value
    Copy,          // kids: value, target
    If,            // kids: condition, then block, else (Block, If or None)
    RepeatForever, // kids: block
    RepeatTimes,   // kids: count, block
    RepeatWhile,   // kids: condition, block
    RepeatUntil,   // kids: condition, block
    RepeatFrom,    // kids: variable, from, to, by (or None), block
    RepeatIn,      // kids: variable, list, block
    Exit,
    Return,     // kids: value or None
    Try,        // kids: body, message variable or None, number variable or None, handler block or None
    Error,      // kids: message or None, number or None
    Tell,       // kids: application, block
    AppCommand, // op: AppVerb; kids: application (None: the tell target), argument (None)
    Log,        // kids: value
    Delay,      // kids: seconds
    Global,     // text: lower-case name
    Local,      // text: lower-case name
    ExprStmt,   // kids: expression
    // the script
    Script,   // kids: properties (Block of Property), handlers (Block of Handler), body (Block)
    Property, // text: name; kids: initial value
    Handler,  // text: name; kids: parameters (Block of Var), body (Block)
    Last = Handler,
};

enum Op : uint8_t {
    OpAdd,
    OpSub,
    OpMul,
    OpDiv,
    OpIntDiv,
    OpMod,
    OpPow,
    OpConcat,
    OpEq,
    OpNe,
    OpLt,
    OpGt,
    OpLe,
    OpGe,
    OpContains,
    OpIn,
    OpStarts,
    OpEnds,
    OpAnd,
    OpOr,
    OpLast = OpOr,
};

enum Elem : uint8_t { ElItem, ElChar, ElWord, ElPara, ElText, ElTextItem, ElLast = ElTextItem };
enum AppVerb : uint8_t { VQuit, VActivate, VOpen, VRun, VLaunch, VLast = VLaunch };

struct Node {
    K kind = K::None;
    uint8_t op = 0;
    int32_t start = 0, end = 0; // character offsets into the source
    double num = 0;
    std::string text;
    std::vector<std::unique_ptr<Node>> kids;
    // Resolved after parsing or loading; not stored.
    int32_t slot = -1;
    bool global = false;

    Node *kid(size_t i) const { return kids[i].get(); }
};

// What a compile or run error says.
struct ScriptError {
    int number = -2700;
    std::string message;
    int32_t start = 0, end = 0;
};

// A compiled, checked and resolved script.
struct Program {
    std::unique_ptr<Node> root;      // K::Script
    std::vector<int32_t> lineStarts; // character offset of each line's start
    // After resolve():
    std::vector<std::string> globals; // slot -> name
    struct Handler {
        const Node *node = nullptr; // K::Handler, or the script's body for the implicit run handler
        const Node *body = nullptr;
        size_t params = 0;
        size_t locals = 0;
    };
    std::unordered_map<std::string, Handler> handlers; // "run" is always there
    size_t propertyLocals = 0;                         // the frame in which property values are made
    void lineColumn(int32_t offset, int &line, int &column) const;
};

// Parses source text (UTF-8) into a checked, resolved program; false with
// the error filled in.
bool compile(const std::string &source, Program &out, ScriptError &error);
// Checks the shape of a tree (from the parser or from storage) and resolves
// its variables; false with the error filled in.
bool prepare(Program &program, ScriptError &error);

// Stored form.
std::vector<unsigned char> store(const Program &program);
// errOSABadStorageType for a foreign form, errOSADataFormatTooNew for a later
// version, errOSACorruptData for a damaged one.
int load(const unsigned char *bytes, size_t length, Program &out);

} // namespace osa
