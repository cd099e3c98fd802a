// The tree-walking interpreter of the AppleScript component.
#include "Interpreter.h"

#include <Carbon/OSA.h>

#include <QChar>

#include <algorithm>
#include <cmath>

namespace osa {

namespace {

// These are std::string objects rather than literals because the error messages are built with
// expressions such as "Can" + kApos + "t ", and two bare literals cannot be added. The bytes are
// UTF-8, the encoding the script texts use too.
const std::string kQuoteOpen = "\xE2\x80\x9C", kQuoteClose = "\xE2\x80\x9D", kApos = "\xE2\x80\x99";

// Tells the caller how a block ended. Exit unwinds to the nearest enclosing loop, where loopBody()
// turns it back into Normal; Return passes through loops and blocks up to call().
enum class Flow { Normal, Exit, Return };

// The state of one handler invocation. Recursive calls get separate frames, so their locals and
// results do not disturb each other.
struct Frame {
    std::vector<Value> locals;
    // Value of the latest expression, set or copy statement. It answers reads of the result
    // variable and becomes the handler's value when the body ends without a return.
    Value result;
    // Filled by a return statement and read by call() only when the body ended with Flow::Return.
    Value returned;
};

// Supplies the noun for error messages. The kind is used as an index, so both tables must stay in
// the order of the El constants; a kind above ElLast falls back to entry 0, "item".
const char *elementName(uint8_t kind, bool plural) {
    static const char *const singular[] = {"item", "character", "word", "paragraph", "text", "text item"};
    static const char *const plurals[] = {"items", "characters", "words", "paragraphs", "text", "text items"};
    return (plural ? plurals : singular)[kind <= ElLast ? kind : 0];
}

// Decides which characters make up a word for elements(). ASCII letters, digits and the underscore
// count. QChar holds a single 16-bit unit, so code points above 0xFFFF cannot be passed to it and
// are simply taken as word characters.
bool wordChar(char32_t c) {
    if (c < 128) return isalnum(int(c)) || c == '_';
    if (c > 0xFFFF) return true;
    return QChar(char16_t(c)).isLetterOrNumber();
}

// Walks the syntax tree directly: exec() runs statements and returns a Flow, eval() computes
// expressions and returns a Value, and script errors travel as Thrown exceptions. Globals and
// delimiters live in the ScriptState and outlast this object; call depth and tell targets belong
// to a single run. initialize() has to come before call(), since it sizes the globals that slot()
// indexes.
class Interpreter {
  public:
    Interpreter(const Program &p, ScriptState &s) : program_(p), state_(s) {}

    // Evaluates the script's properties once per ScriptState; later runs keep the values that
    // handlers left behind.
    void initialize() {
        if (state_.initialized) return;
        // Everything starts as an empty Value, which readVar() reports as undefined. A property
        // initializer can therefore read properties listed before it, but one listed after it
        // raises an error.
        state_.globals.assign(program_.globals.size(), Value());
        // Initializers run outside a handler, yet their expressions may need local slots, so they
        // share one scratch frame sized by the program.
        Frame frame;
        frame.locals.resize(program_.propertyLocals);
        for (const auto &p : program_.root->kid(0)->kids) {
            auto it = std::find(program_.globals.begin(), program_.globals.end(), p->text);
            Value v = evalRanged(p->kid(0), frame);
            state_.globals[size_t(it - program_.globals.begin())] = v;
        }
        // Set last, so an initializer that throws leaves the flag false and the next run starts
        // again from cleared globals.
        state_.initialized = true;
    }

    // Runs a handler with arguments that are already evaluated. The argument count must match
    // exactly. Both runHandler() and callNamed() come through here, so the count check, the depth
    // limit and the isolation of tell targets apply to outside calls and script calls alike.
    Value call(const Program::Handler &h, const std::string &name, const List &args) {
        if (args.size() != h.params) {
            std::string params;
            // The parameter names can be listed only when the handler has a syntax node of the
            // expected kind; otherwise the message shows empty braces.
            if (h.node && h.node->kind == K::Handler)
                for (const auto &v : h.node->kid(0)->kids)
                    params += (params.empty() ? "" : ", ") + v->text;
            fail(errOSAWrongParameterCount, brief(Value::makeList(args)) + " doesn" + kApos +
                                                "t match the parameters {" + params + "} for " + name + ".");
        }
        // Script recursion uses the native stack, because eval(), exec() and call() call each
        // other. The limit turns runaway recursion into a script error that a try statement can
        // catch.
        if (depth_ >= kMaxCallDepth) fail(errOSAStackOverflow, "Stack overflow.");
        ++depth_;
        // Restores depth and tell targets in a destructor so that this also happens when the body
        // throws. A try block in the caller then carries on with its own targets and the right
        // depth.
        struct Leave {
            Interpreter &i;
            std::vector<Value> tells;
            ~Leave() {
                --i.depth_;
                i.tells_ = std::move(tells);
            }
        } leave{*this, std::move(tells_)};
        // The handler starts without a tell target: a command in its body does not go to the
        // application the caller was telling.
        tells_.clear();
        Frame frame;
        // Arguments are copied into the first slots, so the frame needs room for the parameters
        // even if the handler's own local count is smaller.
        frame.locals.resize(std::max(h.locals, h.params));
        for (size_t k = 0; k < args.size(); ++k)
            frame.locals[k] = args[k];
        Flow f = execBlock(h.body, frame);
        // Without a return statement the value is that of the last statement that set a result. An
        // exit outside a loop also ends up here and finishes the handler in the same way.
        return f == Flow::Return ? frame.returned : frame.result;
    }

  private:
    const Program &program_;
    ScriptState &state_;
    int depth_ = 0;
    // Stack of the applications being told in the current handler, innermost last. The Tell
    // statement pushes and pops it, and call() swaps it out for the length of a handler.
    std::vector<Value> tells_;

    const Value &tids() const { return state_.delimiters; }

    // Attaches a source range only if there is none yet. As the exception climbs through nested
    // statements, the innermost one is the first to get here, so its range is kept.
    static void addRange(Thrown &t, const Node *n) {
        if (!t.ranged) {
            t.ranged = true;
            t.start = n->start;
            t.end = n->end;
        }
    }

    // Property initializers are not run through exec(), which normally adds the range, so this
    // does the same job for a bare expression.
    Value evalRanged(const Node *n, Frame &f) {
        try {
            return eval(n, f);
        } catch (Thrown &t) {
            addRange(t, n);
            throw;
        }
    }

    // ---- variables and assignment ----

    Value &slot(const Node *v, Frame &f) {
        return v->global ? state_.globals[size_t(v->slot)] : f.locals[size_t(v->slot)];
    }

    // Reading goes through this function rather than slot() because a variable that was never
    // assigned must raise an error instead of handing out an empty value.
    Value readVar(const Node *v, Frame &f) {
        Value &x = slot(v, f);
        if (x.kind == Value::Nothing) fail(errOSAUndefinedVariable, "The variable " + v->text + " is not defined.");
        return x;
    }

    // Hands back a reference to the list behind the value, not a copy, so the caller's change
    // lands in that list without storing anything back into a variable.
    static List &listOf(const Value &v, const char *verb) {
        if (v.kind != Value::ListK)
            fail(errOSACantAssign, std::string("Can") + kApos + "t " + verb + " " + brief(v) + ".");
        return *v.list;
    }

    // Stores an already evaluated value into one of the assignable forms. Lists are changed in
    // place through listOf(), while records are copied, altered and stored back.
    void assign(const Node *target, const Value &value, Frame &f) {
        switch (target->kind) {
        case K::Var:
            slot(target, f) = value;
            return;
        case K::Tids:
            state_.delimiters = value;
            return;
        case K::Elem: {
            Value container = eval(target->kid(1), f);
            List &l = listOf(container, "set an item of");
            int32_t i = toInteger(eval(target->kid(0), f));
            int32_t n = int32_t(l.size());
            // Negative positions count from the end: for -1 in a list of 3 items, 3 + -1 + 1 gives
            // 3, which is written at index 2. Position 0 stays 0 and is rejected below.
            int32_t k = i < 0 ? n + i + 1 : i;
            if (k < 1 || k > n)
                fail(errOSACantAccess,
                     "Can" + kApos + "t set item " + std::to_string(i) + " of " + brief(container) + ".");
            l[size_t(k - 1)] = value;
            return;
        }
        case K::EndOf: {
            Value container = eval(target->kid(0), f);
            List &l = listOf(container, "add to");
            // Checked before the list grows, so a script that appends without end gets an error it
            // can handle instead of using up memory.
            if (l.size() >= kMaxListItems) fail(memFullErr, "Out of memory: the list is too long.");
            // Op 0 appends at the end; the other case inserts at the front, which shifts all
            // existing items.
            if (target->op == 0)
                l.push_back(value);
            else
                l.insert(l.begin(), value);
            return;
        }
        case K::Prop: {
            // The owner of the field has to be a plain variable, because the changed record is
            // written back to that variable's slot.
            const Node *var = target->kid(0);
            Value r = readVar(var, f);
            if (r.kind != Value::RecordK)
                fail(errOSACantAssign, "Can" + kApos + "t set " + target->text + " of " + brief(r) + ".");
            // Works on a copy of the fields, so another value holding the same record does not see
            // the change. A label that is not there yet is added as a new field.
            Record fields = *r.record;
            auto it =
                std::find_if(fields.begin(), fields.end(), [&](const Field &x) { return x.label == target->text; });
            if (it == fields.end())
                fields.push_back({target->text, value});
            else
                it->value = value;
            slot(var, f) = Value::makeRecord(std::move(fields));
            return;
        }
        case K::ListLit: {
            // Assigns to several variables at once. The length is tested before anything is
            // stored, so a list that is too short leaves all the variables untouched; surplus
            // items are ignored. With targets {a, b} and the value {1, 2, 3}, a becomes 1, b
            // becomes 2 and the 3 is dropped.
            List items = toList(value);
            if (items.size() < target->kids.size())
                fail(errOSACantAccess,
                     "Can" + kApos + "t get item " + std::to_string(items.size() + 1) + " of " + brief(value) + ".");
            for (size_t k = 0; k < target->kids.size(); ++k)
                slot(target->kid(k), f) = items[k];
            return;
        }
        default:
            fail(errOSACantAssign, "Can" + kApos + "t set that.");
        }
    }

    // ---- elements ----

    std::vector<Value> elements(uint8_t kind, const Value &v, const Node *at) {
        if (v.kind == Value::ListK) {
            if (kind == ElItem) return *v.list;
            fail(errOSACantAccess, "Can" + kApos + "t get every " + elementName(kind, false) + " of " + brief(v) + ".");
        }
        if (v.kind == Value::RecordK && kind == ElItem) return toList(v);
        if (v.kind != Value::Text)
            fail(errOSACantAccess, "Can" + kApos + "t get every " + elementName(kind, false) + " of " + brief(v) + ".");
        (void)at;
        // Text is split by code points, so a character of several UTF-8 bytes is not cut apart.
        const std::u32string chars = decodeUTF8(v.str());
        List out;
        auto push = [&](size_t from, size_t to) {
            out.push_back(Value::text(encodeUTF8(chars.substr(from, to - from))));
        };
        switch (kind) {
        case ElItem:
        case ElChar:
        case ElText:
            for (size_t k = 0; k < chars.size(); ++k)
                push(k, k + 1);
            break;
        case ElWord: {
            size_t k = 0;
            while (k < chars.size()) {
                while (k < chars.size() && !wordChar(chars[k]))
                    ++k;
                size_t from = k;
                // An apostrophe, straight or curly, belongs to the word only when it stands
                // between two word characters. "don't stop" gives "don't" and "stop", while "'tis"
                // gives "tis" because the word has not begun when the apostrophe is met.
                while (k < chars.size() &&
                       (wordChar(chars[k]) || ((chars[k] == '\'' || chars[k] == 0x2019) && k + 1 < chars.size() &&
                                               k > from && wordChar(chars[k + 1]))))
                    ++k;
                if (k > from) push(from, k);
            }
            break;
        }
        case ElPara: {
            if (chars.empty()) break;
            size_t from = 0;
            // The loop runs one step past the last character so that the final paragraph is pushed
            // as well. "a\n" therefore gives "a" and an empty paragraph, while empty text gives
            // none at all.
            for (size_t k = 0; k <= chars.size(); ++k) {
                if (k == chars.size() || chars[k] == '\n' || chars[k] == '\r') {
                    push(from, k);
                    // A carriage return followed by a line feed is one break: "a\r\nb" gives two
                    // paragraphs, not three.
                    if (k < chars.size() && chars[k] == '\r' && k + 1 < chars.size() && chars[k + 1] == '\n') ++k;
                    from = k + 1;
                }
            }
            break;
        }
        case ElTextItem: {
            std::vector<std::u32string> delims;
            // Empty delimiters must be left out: one would match everywhere with length 0, and the
            // scan below would never move on.
            for (const Value &d : toList(tids()))
                if (d.kind == Value::Text && !d.str().empty()) delims.push_back(decodeUTF8(d.str()));
            // With nothing to split by, the whole text is the single text item.
            if (delims.empty()) {
                out.push_back(v);
                break;
            }
            size_t from = 0, k = 0;
            while (k < chars.size()) {
                bool matched = false;
                // At a given position the first matching delimiter in the list wins, even if a
                // later one is longer. Neighbouring delimiters leave empty items: "a,,b" split at
                // "," gives "a", "" and "b".
                for (const auto &d : delims)
                    if (chars.compare(k, d.size(), d) == 0) {
                        push(from, k);
                        k += d.size();
                        from = k;
                        matched = true;
                        break;
                    }
                if (!matched) ++k;
            }
            // Pushes what follows the last delimiter, possibly nothing, so empty text yields one
            // empty item here.
            push(from, chars.size());
            break;
        }
        }
        return out;
    }

    // Turns a script position into a 1-based one, with -1 meaning the last. Results outside 1 to n
    // are returned as they are, so the callers have to check the bounds.
    static int32_t position(int32_t i, size_t n) { return i < 0 ? int32_t(n) + i + 1 : i; }

    // Reads one element. The container is evaluated before the index, and the error messages quote
    // the index as the script gave it, not the converted one.
    Value element(const Node *n, Frame &f) {
        Value container = eval(n->kid(1), f);
        int32_t i = toInteger(eval(n->kid(0), f));
        if (container.kind == Value::ListK) {
            if (n->op != ElItem) {
                // characters of a list's text are not offered
                fail(errOSACantAccess, "Can" + kApos + "t get " + elementName(n->op, false) + " " + std::to_string(i) +
                                           " of " + brief(container) + ".");
            }
            // Indexes the list directly instead of calling elements(), which would copy the entire
            // list to fetch one item.
            const List &l = *container.list;
            int32_t k = position(i, l.size());
            if (k < 1 || k > int32_t(l.size()))
                fail(errOSACantAccess,
                     "Can" + kApos + "t get item " + std::to_string(i) + " of " + brief(container) + ".");
            return l[size_t(k - 1)];
        }
        List all = elements(n->op == ElText ? uint8_t(ElChar) : n->op, container, n);
        int32_t k = position(i, all.size());
        if (k < 1 || k > int32_t(all.size()))
            fail(errOSACantAccess, "Can" + kApos + "t get " + elementName(n->op, false) + " " + std::to_string(i) +
                                       " of " + brief(container) + ".");
        return all[size_t(k - 1)];
    }

    // Reads a stretch of elements. For most kinds the answer is a list, but for ElText the
    // characters are joined again: text -3 thru -1 of "hello" covers positions 3 to 5 and gives
    // "llo".
    Value range(const Node *n, Frame &f) {
        Value container = eval(n->kid(2), f);
        int32_t a = toInteger(eval(n->kid(0), f)), b = toInteger(eval(n->kid(1), f));
        uint8_t kind = n->op;
        List all = elements(kind == ElText ? uint8_t(ElChar) : kind, container, n);
        int32_t from = position(a, all.size()), to = position(b, all.size());
        // Bounds given backwards select the same stretch, and the parts keep their original order.
        // Swapping after the conversion matters, since a positive and a negative bound cannot be
        // compared before it.
        if (from > to) std::swap(from, to);
        if (from < 1 || to > int32_t(all.size()))
            fail(errOSACantAccess, "Can" + kApos + "t get " + elementName(kind, true) + " " + std::to_string(a) +
                                       " thru " + std::to_string(b) + " of " + brief(container) + ".");
        // The bounds are 1-based and inclusive while iterators are half-open, so only the start is
        // reduced by one.
        List part(all.begin() + (from - 1), all.begin() + to);
        if (kind == ElText) {
            std::string t;
            for (const Value &c : part)
                t += c.str();
            return Value::text(t);
        }
        return Value::makeList(std::move(part));
    }

    // Text is counted in code points, not bytes. Values without a size, such as numbers, raise an
    // error.
    size_t countOf(const Value &v) {
        switch (v.kind) {
        case Value::ListK:
            return v.list->size();
        case Value::RecordK:
            return v.record->size();
        case Value::Text:
            return decodeUTF8(v.str()).size();
        default:
            fail(errOSACantAccess, "Can" + kApos + "t get count of " + brief(v) + ".");
        }
    }

    Value property(const Node *n, Frame &f) {
        Value v = eval(n->kid(0), f);
        const std::string &name = n->text;
        if (v.kind == Value::RecordK) {
            // A record's own fields come first, so a field labelled "length" or "class" hides the
            // built-in property of that name.
            for (const Field &fl : *v.record)
                if (fl.label == name) return fl.value;
            if (name == "length") return Value::integer(int32_t(v.record->size()));
            if (name == "class") return Value::className("record");
            fail(errOSACantAccess, "Can" + kApos + "t get " + name + " of " + brief(v) + ".");
        }
        if (name == "length") return Value::integer(int32_t(countOf(v)));
        if (name == "class") return Value::className(classOf(v));
        if (name == "contents") return v;
        if (name == "posix path") {
            if (v.kind == Value::File || v.kind == Value::Text) {
                std::string p = v.str();
                // The size test comes before back(), which must not be called on an empty string.
                if (v.kind == Value::File && v.alias && p.size() > 1 && p.back() != '/') {
                    // folders reached through "path to" end with a slash
                    p += '/';
                }
                return Value::text(p);
            }
        }
        if (v.kind == Value::ListK) {
            // The rest of an empty list is an empty list; without the test, begin() + 1 would step
            // past the end.
            if (name == "rest")
                return Value::makeList(v.list->empty() ? List() : List(v.list->begin() + 1, v.list->end()));
            if (name == "reverse") return Value::makeList(List(v.list->rbegin(), v.list->rend()));
        }
        if (v.kind == Value::App) {
            if (name == "running") return Value::boolean(sys::running(v));
            if (name == "name") return Value::text(v.str());
        }
        fail(errOSACantAccess, "Can" + kApos + "t get " + name + " of " + brief(v) + ".");
    }

    // The handler is looked up before the arguments are evaluated, so an unknown name fails
    // without any side effects from them. The arguments are evaluated left to right in the
    // caller's frame.
    Value callNamed(const Node *n, Frame &f) {
        auto it = program_.handlers.find(n->text);
        if (it == program_.handlers.end())
            fail(errOSAHandlerNotFound, "\xC2\xABscript\xC2\xBB doesn" + kApos + "t understand the " + kQuoteOpen +
                                            n->text + kQuoteClose + " message.");
        List args;
        args.reserve(n->kids.size());
        for (const auto &k : n->kids)
            args.push_back(eval(k.get(), f));
        return call(it->second, n->text, args);
    }

    // ---- expressions ----

    Value eval(const Node *n, Frame &f) {
        switch (n->kind) {
        case K::Int:
            return Value::integer(int32_t(n->num));
        case K::Real:
            return Value::real(n->num);
        case K::Text:
            return Value::text(n->text);
        case K::True:
            return Value::boolean(true);
        case K::False:
            return Value::boolean(false);
        case K::Missing:
            return Value::missing();
        case K::Constant:
            if (n->text == "pi") return Value::real(M_PI);
            return Value::text(n->text == "return"     ? "\r"
                               : n->text == "linefeed" ? "\n"
                               : n->text == "tab"      ? "\t"
                               : n->text == "space"    ? " "
                                                       : "\"");
        case K::ClassName:
            return Value::className(n->text);
        case K::ListLit: {
            List items;
            items.reserve(n->kids.size());
            for (const auto &k : n->kids)
                items.push_back(eval(k.get(), f));
            return Value::makeList(std::move(items));
        }
        case K::RecordLit: {
            Record fields;
            size_t from = 0;
            for (const auto &k : n->kids) {
                // The node's text holds the labels separated by line feeds, in the order of the
                // value nodes. "a\nb" with two kids gives label "a" for the first and "b" for the
                // second.
                size_t to = n->text.find('\n', from);
                std::string label = n->text.substr(from, to == std::string::npos ? std::string::npos : to - from);
                from = to + 1;
                fields.push_back({label, eval(k.get(), f)});
            }
            return Value::makeRecord(std::move(fields));
        }
        case K::Var:
            return readVar(n, f);
        case K::Result:
            if (f.result.kind == Value::Nothing) fail(errOSAUndefinedVariable, "The variable result is not defined.");
            return f.result;
        case K::Tids:
            return state_.delimiters;
        case K::Binary:
            return binary(n, f);
        case K::Not:
            return Value::boolean(!toBool(eval(n->kid(0), f)));
        case K::Negate: {
            Value v = toNumber(eval(n->kid(0), f));
            // Negating as a double avoids integer overflow: the smallest 32-bit integer,
            // -2147483648, has no positive counterpart in that type.
            return v.kind == Value::Int ? Value::number(-double(v.i)) : Value::real(-v.r);
        }
        case K::Coerce:
            return coerce(eval(n->kid(0), f), n->text, tids());
        case K::Elem:
            return element(n, f);
        case K::Range:
            return range(n, f);
        case K::Every:
            return Value::makeList(elements(n->op, eval(n->kid(0), f), n));
        case K::EndOf:
            fail(errOSACantAccess, "Can" + kApos + "t get the end of a list; it can only be set.");
        case K::Prop:
            return property(n, f);
        case K::Count: {
            const Node *of = n->kid(0);
            // Counting "every" of a kind must count those parts. Without this case the container
            // alone would decide, and counting the words of "one two" has to give 2, not its 7
            // characters.
            if (of->kind == K::Every) return Value::integer(int32_t(elements(of->op, eval(of->kid(0), f), of).size()));
            return Value::integer(int32_t(countOf(eval(of, f))));
        }
        case K::Call:
            return callNamed(n, f);
        case K::PosixFile:
            return Value::file(toText(eval(n->kid(0), f), tids()));
        case K::AppRef: {
            Value name = eval(n->kid(0), f);
            if (name.kind != Value::Text)
                fail(errOSACantCoerce, "Can" + kApos + "t make " + brief(name) + " into type application.");
            return Value::app(name.str(), n->op == 1);
        }
        case K::PathTo:
            return Value::file(sys::folderPath(n->text, n->op), true);
        case K::Dialog: {
            std::string text = toText(eval(n->kid(0), f), tids());
            List buttons;
            // Optional clauses are present as None nodes, so the kids keep fixed positions. Each
            // clause left out becomes an empty value here.
            if (n->kid(1)->kind != K::None) buttons = toList(eval(n->kid(1), f));
            Value def = n->kid(2)->kind != K::None ? eval(n->kid(2), f) : Value();
            std::string title = n->kid(3)->kind != K::None ? toText(eval(n->kid(3), f), tids()) : std::string();
            Value answer;
            if (n->kid(4)->kind != K::None) answer = Value::text(toText(eval(n->kid(4), f), tids()));
            // A null answer pointer means that no answer clause was given, which differs from a
            // clause with empty text.
            return sys::dialog(text, buttons, def, title, answer.kind == Value::Nothing ? nullptr : &answer);
        }
        case K::Shell:
            return Value::text(sys::shell(toText(eval(n->kid(0), f), tids())));
        default:
            fail(errOSAGeneralError, "Unknown expression.");
        }
    }

    Value binary(const Node *n, Frame &f) {
        const Op op = Op(n->op);
        // And and or return before the common evaluation below, so the right operand is evaluated
        // only if the left one has not settled the outcome.
        if (op == OpAnd) return Value::boolean(toBool(eval(n->kid(0), f)) && toBool(eval(n->kid(1), f)));
        if (op == OpOr) return Value::boolean(toBool(eval(n->kid(0), f)) || toBool(eval(n->kid(1), f)));
        Value a = eval(n->kid(0), f);
        Value b = eval(n->kid(1), f);
        switch (op) {
        case OpAdd:
            if (a.kind == Value::Int && b.kind == Value::Int) {
                // Adds in 64 bits so that overflow can be seen. 2147483647 + 1 gives 2147483648,
                // which fails the range test and goes to arithmetic() instead of wrapping.
                int64_t r = int64_t(a.i) + b.i;
                if (r >= INT32_MIN && r <= INT32_MAX) return Value::integer(int32_t(r));
            }
            return arithmetic(op, a, b);
        case OpSub:
        case OpMul:
        case OpDiv:
        case OpIntDiv:
        case OpMod:
        case OpPow:
            return arithmetic(op, a, b);
        case OpConcat:
            return concat(a, b, tids());
        case OpEq:
            return Value::boolean(equal(a, b));
        case OpNe:
            return Value::boolean(!equal(a, b));
        case OpLt:
            return Value::boolean(compare(a, b) < 0);
        case OpGt:
            return Value::boolean(compare(a, b) > 0);
        case OpLe:
            return Value::boolean(compare(a, b) <= 0);
        case OpGe:
            return Value::boolean(compare(a, b) >= 0);
        case OpContains:
            return Value::boolean(contains(a, b, tids()));
        case OpIn:
            // "In" is "contains" with the operands exchanged; they were still evaluated in source
            // order above.
            return Value::boolean(contains(b, a, tids()));
        case OpStarts:
            return Value::boolean(startsWith(a, b, tids()));
        case OpEnds:
            return Value::boolean(endsWith(a, b, tids()));
        default:
            fail(errOSAGeneralError, "Unknown operator.");
        }
    }

    // ---- statements ----

    Flow execBlock(const Node *block, Frame &f) {
        for (const auto &s : block->kids) {
            Flow fl = exec(s.get(), f);
            if (fl != Flow::Normal) return fl;
        }
        return Flow::Normal;
    }

    // Runs one pass of a loop. Stop is set for both exit and return, but an exit is handed back as
    // Normal because it ends only this loop, whereas a return must keep travelling to call().
    Flow loopBody(const Node *block, Frame &f, bool &stop) {
        Flow fl = execBlock(block, f);
        stop = fl != Flow::Normal;
        return fl == Flow::Exit ? Flow::Normal : fl;
    }

    // Wraps each statement so that an error gets a source range. The wrapping is per statement, so
    // the range covers the innermost failing statement.
    Flow exec(const Node *n, Frame &f) {
        try {
            return execUnranged(n, f);
        } catch (Thrown &t) {
            addRange(t, n);
            throw;
        }
    }

    Flow execUnranged(const Node *n, Frame &f) {
        switch (n->kind) {
        case K::Block:
            return execBlock(n, f);
        case K::ExprStmt:
            f.result = eval(n->kid(0), f);
            return Flow::Normal;
        case K::Set: {
            Value v = eval(n->kid(1), f);
            assign(n->kid(0), v, f);
            f.result = v;
            return Flow::Normal;
        }
        case K::Copy: {
            // Set stores the evaluated value as it is; copy goes through deepCopy() first, because
            // list items are changed in place and such changes should not reach the source.
            Value v = deepCopy(eval(n->kid(0), f));
            assign(n->kid(1), v, f);
            f.result = v;
            return Flow::Normal;
        }
        case K::If: {
            // Follows a chain of else-if nodes in a loop instead of by recursion. The third kid is
            // a Block for a plain else, an If for the next condition, or something else when the
            // chain ends.
            const Node *cur = n;
            while (cur) {
                if (toBool(eval(cur->kid(0), f))) return execBlock(cur->kid(1), f);
                const Node *e = cur->kid(2);
                if (e->kind == K::Block) return execBlock(e, f);
                cur = e->kind == K::If ? e : nullptr;
            }
            return Flow::Normal;
        }
        case K::RepeatForever: {
            bool stop = false;
            for (;;) {
                Flow fl = loopBody(n->kid(0), f, stop);
                if (stop) return fl;
            }
        }
        case K::RepeatTimes: {
            // The count is evaluated once, before the first pass. Zero or a negative number runs
            // the body not at all.
            int32_t times = toInteger(eval(n->kid(0), f));
            bool stop = false;
            for (int32_t k = 0; k < times; ++k) {
                Flow fl = loopBody(n->kid(1), f, stop);
                if (stop) return fl;
            }
            return Flow::Normal;
        }
        case K::RepeatWhile:
        case K::RepeatUntil: {
            const bool until = n->kind == K::RepeatUntil;
            bool stop = false;
            while (toBool(eval(n->kid(0), f)) != until) {
                Flow fl = loopBody(n->kid(1), f, stop);
                if (stop) return fl;
            }
            return Flow::Normal;
        }
        case K::RepeatFrom: {
            Value a = toNumber(eval(n->kid(1), f)), b = toNumber(eval(n->kid(2), f));
            Value step = n->kid(3)->kind == K::None ? Value::integer(1) : toNumber(eval(n->kid(3), f));
            if (step.asDouble() == 0) fail(errOSAGeneralError, "The step of a repeat loop can" + kApos + "t be 0.");
            // The reference stays valid during the loop because nothing resizes the locals or
            // globals while the body runs; called handlers have frames of their own.
            Value &var = slot(n->kid(0), f);
            bool stop = false;
            if (a.kind == Value::Int && b.kind == Value::Int && step.kind == Value::Int) {
                // The counter is 64 bits wide so that stepping past the largest 32-bit value ends
                // the loop instead of wrapping. It is separate from the script variable, so
                // assigning to that in the body does not change the number of passes. From 1 to 10
                // by 4 runs with 1, 5 and 9.
                for (int64_t k = a.i; step.i > 0 ? k <= b.i : k >= b.i; k += step.i) {
                    var = Value::integer(int32_t(k));
                    Flow fl = loopBody(n->kid(4), f, stop);
                    if (stop) return fl;
                }
                return Flow::Normal;
            }
            double from = a.asDouble(), to = b.asDouble(), by = step.asDouble();
            for (int64_t k = 0;; ++k) {
                // Multiplies instead of adding the step repeatedly, so rounding errors do not
                // build up over many passes. From 0 to 1 by 0.25 gives 0, 0.25, 0.5, 0.75 and 1;
                // the next value, 1.25, ends the loop.
                double x = from + double(k) * by;
                if (by > 0 ? x > to : x < to) break;
                var = Value::number(x);
                Flow fl = loopBody(n->kid(4), f, stop);
                if (stop) return fl;
            }
            return Flow::Normal;
        }
        case K::RepeatIn: {
            Value listValue = eval(n->kid(1), f);
            Value items = listValue.kind == Value::ListK ? listValue : Value::makeList(toList(listValue));
            const size_t count = items.list->size();
            bool stop = false;
            // The number of passes is fixed at the start, so items the body appends are not
            // visited. The second test is needed because the body may shorten the list.
            for (size_t k = 0; k < count && k < items.list->size(); ++k) {
                slot(n->kid(0), f) = (*items.list)[k];
                Flow fl = loopBody(n->kid(2), f, stop);
                if (stop) return fl;
            }
            return Flow::Normal;
        }
        case K::Exit:
            return Flow::Exit;
        case K::Return:
            f.returned = n->kid(0)->kind == K::None ? Value() : eval(n->kid(0), f);
            return Flow::Return;
        case K::Try: {
            try {
                // Exit and return inside a try are ordinary Flow values and leave it untouched;
                // only Thrown is caught, so a std::bad_alloc goes on to runHandler().
                return execBlock(n->kid(0), f);
            } catch (Thrown &t) {
                // Message and number variables are optional, and so is the error block. Without an
                // error block the failure is swallowed and execution goes on after the try.
                if (n->kid(1)->kind == K::Var) slot(n->kid(1), f) = Value::text(t.message);
                if (n->kid(2)->kind == K::Var) slot(n->kid(2), f) = Value::integer(t.number);
                if (n->kid(3)->kind == K::Block) return execBlock(n->kid(3), f);
                return Flow::Normal;
            }
        }
        case K::Error: {
            int number = n->kid(1)->kind == K::None ? errOSAGeneralError : toInteger(eval(n->kid(1), f));
            std::string message = n->kid(0)->kind == K::None
                                      ? "An error of type " + std::to_string(number) + " has occurred."
                                      : toText(eval(n->kid(0), f), tids());
            // Created with its range already set, so the position of this statement is reported
            // and addRange() leaves it alone.
            Thrown t{number, message, true, n->start, n->end};
            throw t;
        }
        case K::Tell: {
            Value app = eval(n->kid(0), f);
            if (app.kind != Value::App)
                fail(errOSACantCoerce, "Can" + kApos + "t tell " + brief(app) + ": only applications are told.");
            tells_.push_back(app);
            // Pops in a destructor so that the target is removed on errors and early returns too.
            // This relies on call() putting the caller's stack back before control returns here.
            struct Pop {
                std::vector<Value> &t;
                ~Pop() { t.pop_back(); }
            } pop{tells_};
            return execBlock(n->kid(1), f);
        }
        case K::AppCommand: {
            Value app;
            // A target named in the command itself takes precedence over the innermost tell. With
            // neither, the command receives an empty app value.
            if (n->kid(0)->kind != K::None) {
                app = eval(n->kid(0), f);
                if (app.kind != Value::App)
                    fail(errOSACantCoerce, "Can" + kApos + "t make " + brief(app) + " into type application.");
            } else if (!tells_.empty()) {
                app = tells_.back();
            }
            Value items;
            if (n->kid(1)->kind != K::None) items = eval(n->kid(1), f);
            sys::command(AppVerb(n->op), app, items.kind == Value::Nothing ? nullptr : &items);
            return Flow::Normal;
        }
        case K::Log: {
            Value v = eval(n->kid(0), f);
            // Text is logged as it is; other values are first put into words by display().
            sys::log(v.kind == Value::Text ? v.str() : display(v));
            return Flow::Normal;
        }
        case K::Delay:
            sys::delay(toReal(eval(n->kid(0), f)));
            return Flow::Normal;
        // Declarations do nothing at run time, as the variable nodes already carry their slot and
        // scope.
        case K::Global:
        case K::Local:
            return Flow::Normal;
        default:
            fail(errOSAGeneralError, "Unknown statement.");
        }
    }
};

} // namespace

// Entry point for running a handler by name. Found tells a missing handler apart from one that
// returned an empty value, and for a missing one nothing is run, not even the property
// initializers. Script errors leave as exceptions.
Value runHandler(const Program &program, ScriptState &state, const std::string &name, const List &args, bool &found) {
    auto it = program.handlers.find(name);
    found = it != program.handlers.end();
    if (!found) return Value();
    // A fresh interpreter for each run starts with depth 0 and no tell targets, even if the
    // previous run ended in an error; what must persist is kept in state.
    Interpreter interpreter(program, state);
    try {
        interpreter.initialize();
        return interpreter.call(it->second, name, args);
    } catch (const std::bad_alloc &) {
        fail(memFullErr, "Out of memory.");
    }
}

} // namespace osa
