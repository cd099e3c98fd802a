// Checking a tree's shape (whether it came from the parser or from a stored
// script) and giving its variables their slots.
#include "Script.h"

#include <Carbon/OSA.h>

#include <cmath>
#include <set>
#include <unordered_set>

namespace osa {

// Verifies that a tree of nodes is a well-formed script, then gives its variables numbered slots.
// prepare is the way in: it runs Checker over the tree, turns a thrown Bad into a ScriptError, and
// goes on to Resolver only when the check has passed. That order matters, because Resolver follows
// child pointers and recurses without testing for null or depth itself. The global names are all
// numbered before the first Resolver is made. Each handler then gets a Resolver of its own, while
// the script body and the property values share one.
const char *folderType(const std::string &words);

namespace {

// Carries the first defect found out of the recursive walk. at may be null, since a missing node
// is itself a defect; what ends up in parentheses in the message that prepare builds.
struct Bad {
    std::string what;
    const Node *at;
};

// Does not return, so a caller can use the node right after the test that guards it, without an
// else.
[[noreturn]] void bad(const Node *n, std::string what) { throw Bad{std::move(what), n}; }

// Decodes each sequence and tests the resulting code point, not just the byte pattern. For E2 82
// AC, the lead byte gives a length of 3 and the mask 0x0F leaves 2; the next two bytes make 0x82
// and then 0x20AC, which is at least 0x800 and so passes. An empty string is valid.
bool validUTF8(const std::string &s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = (unsigned char)s[i];
        // A length of 0 marks a byte that cannot begin a sequence: a stray continuation byte or
        // anything from F8 up.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (!len || i + len > s.size()) return false;
        uint32_t c = len == 1 ? b : b & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) {
            unsigned char cb = (unsigned char)s[i + k];
            if ((cb & 0xC0) != 0x80) return false;
            c = (c << 6) | (cb & 0x3F);
        }
        // Smallest code point allowed for each length, which rejects overlong forms: C0 80 decodes
        // to 0, below the 0x80 needed for two bytes. The surrogate range is refused too.
        static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Both tests depend on the order of the constants in K. A new expression kind must go between Int
// and Tids, and a new statement kind between Block and ExprStmt, or the checks below will refuse
// it.
bool isExpression(K k) { return k >= K::Int && k <= K::Tids; }
bool isStatement(K k) { return (k >= K::Block && k <= K::ExprStmt); }

// Walks the tree from the root and throws Bad at the first thing out of place. The depth argument
// grows by one per level, and loop says whether a repeat encloses the node within the same handler
// or body.
class Checker {
  public:
    // Counts visits rather than distinct nodes: a variable read in an expression is counted by
    // expr and again by var.
    size_t nodes = 0;

    void script(const Node *root) {
        if (!root || root->kind != K::Script || root->kids.size() != 3) bad(root, "not a script");
        for (const auto &k : root->kids)
            if (!k || k->kind != K::Block) bad(root, "script parts");
        ++nodes;
        std::set<std::string> names;
        for (const auto &p : root->kid(0)->kids) {
            if (!p || p->kind != K::Property || p->kids.size() != 1 || !name(p->text)) bad(p.get(), "property");
            expr(p->kid(0), 2, false);
            ++nodes;
        }
        for (const auto &h : root->kid(1)->kids) {
            if (!h || h->kind != K::Handler || h->kids.size() != 2 || !name(h->text)) bad(h.get(), "handler");
            // prepare stores handlers in a map keyed by name, so a second one of the same name
            // would replace the first.
            if (!names.insert(h->text).second) bad(h.get(), "handler named twice");
            std::set<std::string> params;
            const Node *ps = h->kid(0);
            if (!ps || ps->kind != K::Block) bad(h.get(), "parameters");
            for (const auto &v : ps->kids)
                if (!v || v->kind != K::Var || !name(v->text) || !params.insert(v->text).second)
                    bad(h.get(), "parameter");
            blockOf(h->kid(1), 2, false);
            nodes += 2 + ps->kids.size();
        }
        // The script body serves as the run handler when none is written out. With an explicit
        // run, the body may therefore hold only global and local declarations directly under it;
        // an empty body is fine.
        if (names.count("run")) {
            for (const auto &s : root->kid(2)->kids)
                if (s && s->kind != K::Global && s->kind != K::Local) bad(s.get(), "two run handlers");
        }
        blockOf(root->kid(2), 1, false);
    }

  private:
    // Length is measured in bytes, not characters, so 255 is reached sooner with accented letters.
    static bool name(const std::string &s) { return !s.empty() && s.size() <= 255 && validUTF8(s); }

    // Has to come first in each visitor, because the null test here is what makes the later reads
    // of n->kind valid. The depth limit also bounds the recursion of this walk and of Resolver,
    // which goes down the same tree.
    void count(const Node *n, int depth) {
        if (!n) bad(n, "missing node");
        if (++nodes > kMaxNodes) bad(n, "too many nodes");
        if (depth > kMaxNesting) bad(n, "nested too deeply");
        if (n->end < n->start || n->start < 0) bad(n, "range");
    }
    // Demands an exact number of children, none of them null. After it a case may use kid(i) for
    // any i below k without further tests.
    void arity(const Node *n, size_t k) {
        if (n->kids.size() != k) bad(n, "number of parts");
        for (const auto &c : n->kids)
            if (!c) bad(n, "missing part");
    }
    // An absent part is a node of kind None with no children, not a null pointer; null falls
    // through to expr and is refused by count.
    void optExpr(const Node *n, int depth, bool loop) {
        if (n && n->kind == K::None) {
            count(n, depth);
            arity(n, 0);
        } else {
            expr(n, depth, loop);
        }
    }
    void var(const Node *n, int depth) {
        count(n, depth);
        if (n->kind != K::Var || !name(n->text)) bad(n, "variable expected");
        arity(n, 0);
    }
    void optVar(const Node *n, int depth) {
        if (n && n->kind == K::None) {
            count(n, depth);
            arity(n, 0);
        } else {
            var(n, depth);
        }
    }

    // Each case checks the child count before touching the children, then the op or text, and then
    // recurses. List items and call arguments may be any number, so those cases have no arity call
    // and leave null children to count.
    void expr(const Node *n, int depth, bool loop) {
        count(n, depth);
        if (!isExpression(n->kind)) bad(n, "expression expected");
        switch (n->kind) {
        case K::Int:
            arity(n, 0);
            // NaN fails the first comparison, as it is unequal even to itself, and infinity fails
            // the second. Both 2147483648 and -2147483648 are accepted.
            if (n->num != std::floor(n->num) || std::fabs(n->num) > 2147483648.0) bad(n, "integer");
            return;
        case K::Real:
            arity(n, 0);
            // A stored double can hold any bit pattern, including infinities and NaN, so this
            // cannot be left to the parser.
            if (!std::isfinite(n->num)) bad(n, "real");
            return;
        case K::Text:
            arity(n, 0);
            if (n->text.size() > kMaxTextBytes || !validUTF8(n->text)) bad(n, "text");
            return;
        case K::True:
        case K::False:
        case K::Missing:
        case K::Result:
        case K::Tids:
            arity(n, 0);
            return;
        case K::Constant: {
            static const std::set<std::string> names = {"return", "linefeed", "tab", "space", "quote", "pi"};
            arity(n, 0);
            if (!names.count(n->text)) bad(n, "constant");
            return;
        }
        case K::ClassName: {
            static const std::set<std::string> names = {"integer", "real",   "number", "text",
                                                        "list",    "record", "boolean"};
            arity(n, 0);
            if (!names.count(n->text)) bad(n, "class");
            return;
        }
        case K::Var:
            var(n, depth);
            return;
        case K::ListLit:
            for (const auto &k : n->kids)
                expr(k.get(), depth + 1, loop);
            return;
        case K::RecordLit: {
            std::set<std::string> labels;
            size_t from = 0;
            if (!validUTF8(n->text)) bad(n, "labels");
            for (size_t k = 0; k < n->kids.size(); ++k) {
                size_t to = n->text.find('\n', from);
                // A newline must follow each label but the last, so labels and values match one to
                // one. With the text "a\nb" and two kids, the first search stops at 1 and the
                // second finds nothing at the last kid, as required; with three kids the second
                // search fails too early and the record is refused.
                if ((to == std::string::npos) != (k + 1 == n->kids.size())) bad(n, "labels");
                std::string label = n->text.substr(from, to == std::string::npos ? std::string::npos : to - from);
                if (!name(label) || !labels.insert(label).second) bad(n, "label");
                from = to + 1;
                expr(n->kid(k), depth + 1, loop);
            }
            // With no kids the loop does not run, so leftover label text has to be caught here.
            if (n->kids.empty() && !n->text.empty()) bad(n, "labels");
            return;
        }
        case K::Binary:
            arity(n, 2);
            if (n->op > OpLast) bad(n, "operator");
            expr(n->kid(0), depth + 1, loop);
            expr(n->kid(1), depth + 1, loop);
            return;
        case K::Not:
        case K::Negate:
        case K::Count:
        case K::PosixFile:
        case K::Shell:
            arity(n, 1);
            expr(n->kid(0), depth + 1, loop);
            return;
        case K::AppRef:
            arity(n, 1);
            if (n->op > 1) bad(n, "application");
            expr(n->kid(0), depth + 1, loop);
            return;
        case K::Coerce: {
            static const std::set<std::string> names = {"text",   "string",     "unicode text", "integer",
                                                        "real",   "number",     "list",         "boolean",
                                                        "record", "posix file", "alias"};
            arity(n, 1);
            if (!names.count(n->text)) bad(n, "coercion");
            expr(n->kid(0), depth + 1, loop);
            return;
        }
        case K::Elem:
            arity(n, 2);
            if (n->op > ElLast) bad(n, "element");
            expr(n->kid(0), depth + 1, loop);
            expr(n->kid(1), depth + 1, loop);
            return;
        case K::Range:
            arity(n, 3);
            if (n->op > ElLast) bad(n, "element");
            for (int k = 0; k < 3; ++k)
                expr(n->kid(k), depth + 1, loop);
            return;
        case K::Every:
            arity(n, 1);
            if (n->op > ElLast) bad(n, "element");
            expr(n->kid(0), depth + 1, loop);
            return;
        case K::EndOf:
            arity(n, 1);
            if (n->op > 1) bad(n, "end of");
            expr(n->kid(0), depth + 1, loop);
            return;
        case K::Prop:
            arity(n, 1);
            if (!name(n->text)) bad(n, "property");
            expr(n->kid(0), depth + 1, loop);
            return;
        case K::Call:
            if (!name(n->text)) bad(n, "handler name");
            for (const auto &k : n->kids)
                expr(k.get(), depth + 1, loop);
            return;
        case K::PathTo:
            arity(n, 0);
            // folderType doubles as the list of known folder words: a null result means the word
            // is not one of them.
            if (!folderType(n->text) || n->op > 3) bad(n, "folder");
            return;
        case K::Dialog:
            arity(n, 5);
            expr(n->kid(0), depth + 1, loop);
            for (int k = 1; k < 5; ++k)
                optExpr(n->kid(k), depth + 1, loop);
            return;
        default:
            bad(n, "expression expected");
        }
    }

    // Accepts only the shapes that can stand on the receiving side of set and copy: a variable,
    // the text item delimiters, an item of something, the beginning or end of a list, a property
    // of a variable, or a list of variables. A shape that fails its test breaks out of the switch
    // to the error at the end.
    void target(const Node *n, int depth, bool loop) {
        count(n, depth);
        switch (n->kind) {
        case K::Var:
        case K::Tids:
            expr(n, depth, loop);
            return;
        case K::Elem:
            if (n->op != ElItem) break;
            expr(n, depth, loop);
            return;
        case K::EndOf:
            expr(n, depth, loop);
            return;
        case K::Prop:
            // The object must be a plain variable, so a property of a property is refused. The
            // child is tested here because expr has not yet checked the arity.
            if (n->kids.size() != 1 || !n->kid(0) || n->kid(0)->kind != K::Var) break;
            expr(n, depth, loop);
            return;
        case K::ListLit:
            // An empty list would name nothing to assign to. The items must be plain variables, so
            // a nested list is refused.
            if (n->kids.empty()) break;
            for (const auto &k : n->kids)
                var(k.get(), depth + 1);
            return;
        default:
            break;
        }
        bad(n, "cannot be set");
    }

    void blockOf(const Node *n, int depth, bool loop) {
        count(n, depth);
        if (n->kind != K::Block) bad(n, "block expected");
        for (const auto &s : n->kids)
            stmt(s.get(), depth + 1, loop);
    }

    // The loop flag becomes true only for the block of a repeat; counts, conditions and bounds
    // keep the outer value. If, try and tell pass it on unchanged, so an exit inside a tell within
    // a repeat is accepted.
    void stmt(const Node *n, int depth, bool loop) {
        count(n, depth);
        if (!isStatement(n->kind)) bad(n, "statement expected");
        switch (n->kind) {
        case K::Block:
            for (const auto &s : n->kids)
                stmt(s.get(), depth + 1, loop);
            return;
        case K::Set:
            arity(n, 2);
            target(n->kid(0), depth + 1, loop);
            expr(n->kid(1), depth + 1, loop);
            return;
        case K::Copy:
            arity(n, 2);
            expr(n->kid(0), depth + 1, loop);
            target(n->kid(1), depth + 1, loop);
            return;
        case K::If: {
            arity(n, 3);
            expr(n->kid(0), depth + 1, loop);
            blockOf(n->kid(1), depth + 1, loop);
            const Node *e = n->kid(2);
            // An else-if is an If nested in the else slot, so a long chain gets one level deeper
            // per link and counts toward kMaxNesting.
            if (e->kind == K::If)
                stmt(e, depth + 1, loop);
            else if (e->kind == K::Block)
                blockOf(e, depth + 1, loop);
            else if (e->kind == K::None)
                optExpr(e, depth + 1, loop);
            else
                bad(e, "else");
            return;
        }
        case K::RepeatForever:
            arity(n, 1);
            blockOf(n->kid(0), depth + 1, true);
            return;
        case K::RepeatTimes:
        case K::RepeatWhile:
        case K::RepeatUntil:
            arity(n, 2);
            expr(n->kid(0), depth + 1, loop);
            blockOf(n->kid(1), depth + 1, true);
            return;
        case K::RepeatFrom:
            arity(n, 5);
            var(n->kid(0), depth + 1);
            expr(n->kid(1), depth + 1, loop);
            expr(n->kid(2), depth + 1, loop);
            optExpr(n->kid(3), depth + 1, loop);
            blockOf(n->kid(4), depth + 1, true);
            return;
        case K::RepeatIn:
            arity(n, 3);
            var(n->kid(0), depth + 1);
            expr(n->kid(1), depth + 1, loop);
            blockOf(n->kid(2), depth + 1, true);
            return;
        case K::Exit:
            arity(n, 0);
            if (!loop) bad(n, "exit outside a repeat");
            return;
        case K::Return:
            arity(n, 1);
            optExpr(n->kid(0), depth + 1, loop);
            return;
        case K::Try:
            arity(n, 4);
            blockOf(n->kid(0), depth + 1, loop);
            optVar(n->kid(1), depth + 1);
            optVar(n->kid(2), depth + 1);
            if (n->kid(3)->kind == K::None)
                optExpr(n->kid(3), depth + 1, loop);
            else
                blockOf(n->kid(3), depth + 1, loop);
            return;
        case K::Error:
            arity(n, 2);
            optExpr(n->kid(0), depth + 1, loop);
            optExpr(n->kid(1), depth + 1, loop);
            return;
        case K::Tell:
            arity(n, 2);
            expr(n->kid(0), depth + 1, loop);
            blockOf(n->kid(1), depth + 1, loop);
            return;
        case K::AppCommand:
            arity(n, 2);
            if (n->op > VLast) bad(n, "command");
            optExpr(n->kid(0), depth + 1, loop);
            optExpr(n->kid(1), depth + 1, loop);
            // An argument must be present for open and absent for the other verbs.
            if ((n->op == VOpen) != (n->kid(1)->kind != K::None)) bad(n, "command argument");
            return;
        case K::Log:
        case K::Delay:
        case K::ExprStmt:
            arity(n, 1);
            expr(n->kid(0), depth + 1, loop);
            return;
        case K::Global:
        case K::Local:
            arity(n, 0);
            if (!name(n->text)) bad(n, "declaration");
            return;
        default:
            bad(n, "statement expected");
        }
    }
};

// Gives every variable of one handler (or of the run handler) its slot.
class Resolver {
  public:
    // Keeps a reference, so the map must outlive the Resolver and be complete before resolve looks
    // names up in it.
    Resolver(const std::unordered_map<std::string, int> &globals) : globals_(globals) {}

    size_t locals() const { return locals_.size(); }

    void param(Node *v) { localSlot(v); }

    // Gathers declarations from nested blocks as well, before anything is resolved. A declaration
    // thus holds for the whole body, including the lines above it.
    void declarations(const Node *n) {
        if (n->kind == K::Global) declaredGlobal_.insert(n->text);
        if (n->kind == K::Local) declaredLocal_.insert(n->text);
        if (n->kind == K::Handler) return;
        for (const auto &k : n->kids)
            declarations(k.get());
    }

    // A name goes to its global slot when it is in globals_, is not declared local here, and is
    // either declared global here or not a parameter. With a property x, a handler that just uses
    // x gets the property, whereas a handler with a parameter x gets the parameter unless it also
    // says global x.
    void resolve(Node *n) {
        if (n->kind == K::Var) {
            auto g = globals_.find(n->text);
            if (!declaredLocal_.count(n->text) && g != globals_.end() &&
                (declaredGlobal_.count(n->text) || !params_.count(n->text))) {
                n->global = true;
                n->slot = g->second;
            } else {
                localSlot(n);
            }
            return;
        }
        for (auto &k : n->kids)
            resolve(k.get());
    }

  private:
    const std::unordered_map<std::string, int> &globals_;
    std::unordered_map<std::string, int> locals_;
    std::unordered_set<std::string> declaredGlobal_, declaredLocal_, params_;

    // Hands out the next free number on first sight and the same number afterwards. For parameters
    // a and b followed by "set c to a + b", a is 0, b is 1 and c is 2, which makes three locals.
    void localSlot(Node *v) {
        auto it = locals_.find(v->text);
        if (it == locals_.end()) it = locals_.emplace(v->text, int(locals_.size())).first;
        v->global = false;
        v->slot = it->second;
    }

  public:
    void markParam(const std::string &n) { params_.insert(n); }
};

} // namespace

// Leaves the program untouched when the check fails. On success it rebuilds the globals and
// handlers from nothing, so it can be run again on the same tree.
bool prepare(Program &program, ScriptError &error) {
    try {
        Checker checker;
        checker.script(program.root.get());
    } catch (const Bad &b) {
        error.number = errOSACorruptData;
        error.message = "The compiled script is damaged (" + b.what + ").";
        error.start = error.end = 0;
        return false;
    }
    Node *root = program.root.get();
    std::unordered_map<std::string, int> globals;
    program.globals.clear();
    auto addGlobal = [&](const std::string &n) {
        // The index is taken before the name is appended, so globals[slot] is the name for that
        // slot. A repeated name keeps its first slot.
        if (globals.emplace(n, int(program.globals.size())).second) program.globals.push_back(n);
    };
    for (const auto &p : root->kid(0)->kids)
        addGlobal(p->text);
    // Uses an explicit stack and takes the last child first, so these globals are not numbered in
    // source order: after "global a" and then "global b", b gets the lower slot. Properties come
    // before both.
    std::vector<const Node *> stack{root->kid(2)};
    while (!stack.empty()) { // top-level "global" declarations
        const Node *n = stack.back();
        stack.pop_back();
        if (n->kind == K::Global) addGlobal(n->text);
        for (const auto &k : n->kids)
            stack.push_back(k.get());
    }
    program.handlers.clear();
    for (auto &h : root->kid(1)->kids) {
        Resolver r(globals);
        for (auto &v : h->kid(0)->kids)
            r.markParam(v->text);
        // Must run before the body is resolved, so that parameters take slots 0 upward in their
        // written order. The checker has refused duplicates, so slot and position agree.
        for (auto &v : h->kid(0)->kids)
            r.param(v.get());
        r.declarations(h->kid(1));
        r.resolve(h->kid(1));
        Program::Handler info;
        // These pointers refer into the tree owned by program.root and are valid only as long as
        // that tree is.
        info.node = h.get();
        info.body = h->kid(1);
        info.params = h->kid(0)->kids.size();
        info.locals = r.locals();
        program.handlers[h->text] = info;
    }
    {
        Resolver r(globals);
        r.declarations(root->kid(2));
        r.resolve(root->kid(2));
        // Property values are resolved after the body with the same Resolver, so both share one
        // numbering and locals() covers the two together.
        for (auto &p : root->kid(0)->kids)
            r.resolve(p.get());
        // An explicit run handler keeps its entry; otherwise the body takes its place, with no
        // parameters.
        if (!program.handlers.count("run")) {
            Program::Handler info;
            info.node = root;
            info.body = root->kid(2);
            info.locals = r.locals();
            program.handlers["run"] = info;
        }
        program.propertyLocals = r.locals();
    }
    return true;
}

} // namespace osa
