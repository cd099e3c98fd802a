// The AppleScript subset: lexer and parser into a Node tree.
#include "Script.h"

#include <Carbon/OSA.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace osa {

namespace {

// Line ends are tokens of their own because a statement stops at NL or End. Blanks, comments and
// continued lines are dropped by the lexer and have no kind here.
enum class T : uint8_t { Ident, Int, Real, Str, Op, NL, End };

// One token. Its text is already normalised, so the parser can compare it with lower-case words
// and one spelling per operator.
struct Tok {
    T type = T::End;
    std::string text; // identifiers: lower case; strings: the value; operators: the operator
    // Filled in for Int and Real tokens alone. An Int here is at most 2147483647, and neither kind
    // is negative because a minus sign is a separate Op token.
    double num = 0;
    // Set for a name written between bars. The parser's keyword tests skip such tokens, so |end|
    // can name a variable even though "end" is reserved.
    bool piped = false;
    // Offsets in characters from the start of the source, not in bytes. The end is one past the
    // last character.
    int32_t start = 0, end = 0;
};

// Carries the first error out of the lexer or parser. It is private to this namespace and
// compile() catches it, so callers see a ScriptError and a false result instead of an exception.
struct CompileError {
    ScriptError e;
};

// Does not return, so callers need no cleanup or recovery path after it. The end is raised to at
// least the start, which keeps the reported range from being inverted.
[[noreturn]] void compileError(int number, std::string message, int32_t start, int32_t end) {
    throw CompileError{{number, std::move(message), start, std::max(start, end)}};
}

const char *const kQuoteOpen = "\xE2\x80\x9C";  // “
const char *const kQuoteClose = "\xE2\x80\x9D"; // ”

std::string quoted(const std::string &word) { return std::string(kQuoteOpen) + word + kQuoteClose; }

// ---- lexer ----

class Lexer {
  public:
    // Holds references to the source and to the caller's line table, so both must outlive the
    // lexer. The table is reset to a single entry, 0, since the first line starts at offset 0 even
    // in an empty script.
    Lexer(const std::string &src, std::vector<int32_t> &lineStarts) : s_(src), lines_(lineStarts) {
        lines_.assign(1, 0);
    }

    // Turns the whole source into tokens. The result is never empty and its last token is End; the
    // parser depends on that to look ahead and to advance without running off the vector.
    std::vector<Tok> run() {
        std::vector<Tok> out;
        for (;;) {
            Tok t = next();
            out.push_back(t);
            if (t.type == T::End) break;
        }
        return out;
    }

  private:
    const std::string &s_;
    std::vector<int32_t> &lines_;
    // Byte position in the source. It must stay at or below the source size, because
    // std::string::compare throws for a start position beyond the end.
    size_t p_ = 0;
    // Moves together with p_ but counts characters: over "é" in UTF-8, p_ grows by 2 and c_ by 1.
    // Code that moves one by hand has to move the other, or all later error positions shift.
    int32_t c_ = 0; // character offset

    // Compares bytes at the current position. A literal that would run past the end of the source
    // simply does not match.
    bool at(const char *lit) const { return s_.compare(p_, strlen(lit), lit) == 0; }
    // Reads past the end give 0, so lookahead needs no bounds test. A zero byte in the source
    // looks the same, which is why loops that must detect the real end compare p_ with the size.
    unsigned char byte(size_t k = 0) const { return p_ + k < s_.size() ? (unsigned char)s_[p_ + k] : 0; }

    // Advances one character (a whole UTF-8 sequence).
    void step() {
        unsigned char b = byte();
        // The lead byte alone gives the length. A stray continuation byte counts as one character
        // of one byte, so the lexer still moves forward on malformed text, and the min stops a
        // cut-off sequence at the end of the source.
        size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        p_ = std::min(s_.size(), p_ + len);
        ++c_;
    }
    void stepN(size_t chars) {
        for (size_t k = 0; k < chars; ++k)
            step();
    }
    void newline() {
        // A CR LF pair counts as one character: the CR is skipped without touching c_, then step()
        // takes the LF. In "a", CR, LF, "b" the letter b has offset 2, and 2 is what goes into the
        // line table.
        if (byte() == '\r' && byte(1) == '\n') ++p_;
        step();
        lines_.push_back(c_);
    }
    bool isNewline() const { return byte() == '\n' || byte() == '\r'; }

    // Lists the multi-byte characters that have a meaning of their own, such as ≠, ¬ and the curly
    // quotes. Since other non-ASCII characters count as letters, without this list "a≠b" would be
    // read as one identifier.
    static bool special(const std::string &s, size_t p) {
        static const char *const specials[] = {"\xC2\xAC",     "\xE2\x89\xA0", "\xE2\x89\xA4", "\xE2\x89\xA5",
                                               "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x99", "\xC2\xAB",
                                               "\xC2\xBB",     "\xC3\xB7"};
        for (const char *sp : specials)
            if (s.compare(p, strlen(sp), sp) == 0) return true;
        return false;
    }
    // A UTF-8 lead byte (0xC0 and up) counts as a letter, so accented names work without any
    // Unicode tables.
    bool identStart() const {
        unsigned char b = byte();
        return isalpha(b) || b == '_' || (b >= 0xC0 && !special(s_, p_));
    }
    bool identPart() const { return identStart() || isdigit(byte()) || (byte() >= 0x80 && byte() < 0xC0); }

    // Called with the position on an opening "(*". Comments nest: "(* a (* b *) c *)" takes the
    // level through 1, 2, 1, 0 and ends at the last "*)". The test comes after the body so that
    // the first pass can raise the level to 1.
    void skipBlockComment() {
        int32_t start = c_;
        int level = 0;
        do {
            if (p_ >= s_.size())
                compileError(errOSASyntaxError, "Expected \xE2\x80\x9C*)\xE2\x80\x9D but found end of script.", start,
                             c_);
            if (at("(*")) {
                ++level;
                stepN(2);
            } else if (at("*)")) {
                --level;
                stepN(2);
            } else if (isNewline()) {
                // Line ends inside a comment go through newline() as well; otherwise the line
                // table would miss them and every later line number would be too small.
                newline();
            } else {
                step();
            }
        } while (level > 0);
    }

    // Stops in front of the line end and leaves it there, so that "log 1 -- note" still yields the
    // NL token that finishes the statement.
    void skipLineComment() {
        while (p_ < s_.size() && !isNewline())
            step();
    }

    // Takes the end from c_, so it must be called after the token's characters have been consumed.
    Tok make(T type, int32_t start, std::string text = {}) {
        Tok t;
        t.type = type;
        t.start = start;
        t.end = c_;
        t.text = std::move(text);
        return t;
    }

    // First drops whatever carries no meaning, going round again after each comment or continued
    // line because another may follow. Then it decides on the token by its first characters, where
    // the order of the tests matters.
    Tok next() {
        for (;;) {
            while (byte() == ' ' || byte() == '\t' || byte() == '\f' || at("\xC2\xA0"))
                step();
            // This test comes before the operators, so two adjacent minus signs start a comment:
            // "1--2" gives the single number 1. A double minus has to be written with a space
            // between.
            if (at("--") || byte() == '#') {
                skipLineComment();
                continue;
            }
            if (at("(*")) {
                skipBlockComment();
                continue;
            }
            // The continuation sign swallows the line end, so the parser sees one logical line,
            // but newline() still records the physical line start. A line comment may follow the
            // sign, and the end of the script is accepted in place of a line end.
            if (at("\xC2\xAC")) { // continuation
                int32_t start = c_;
                step();
                while (byte() == ' ' || byte() == '\t')
                    step();
                if (at("--") || byte() == '#') skipLineComment();
                if (isNewline())
                    newline();
                else if (p_ < s_.size())
                    compileError(errOSASyntaxError, "Expected end of line after \xC2\xAC.", start, c_);
                continue;
            }
            break;
        }
        const int32_t start = c_;
        if (p_ >= s_.size()) return make(T::End, start);
        if (isNewline()) {
            newline();
            return make(T::NL, start);
        }
        unsigned char b = byte();
        if (b == '"') return string(start);
        // A dot starts a number when a digit follows, as in ".5". A dot standing alone falls
        // through to the unknown token error.
        if (isdigit(b) || (b == '.' && isdigit(byte(1)))) return number(start);
        // A name between bars may hold blanks and punctuation but must close on the same line. Its
        // ASCII letters are lowered like those of other identifiers, so |Total| and total are the
        // same name; the bars merely protect it from being read as a keyword.
        if (b == '|') {
            step();
            std::string name;
            while (p_ < s_.size() && byte() != '|' && !isNewline()) {
                size_t from = p_;
                step();
                name.append(s_, from, p_ - from);
            }
            if (byte() != '|')
                compileError(errOSASyntaxError, "Expected \xE2\x80\x9C|\xE2\x80\x9D but found end of line.", start, c_);
            step();
            if (name.empty()) compileError(errOSASyntaxError, "An identifier can\xE2\x80\x99t be empty.", start, c_);
            Tok t = make(T::Ident, start, lowerASCII(name));
            t.piped = true;
            return t;
        }
        if (identStart()) {
            size_t from = p_;
            while (p_ < s_.size() && identPart() && !special(s_, p_))
                step();
            std::string word = lowerASCII(s_.substr(from, p_ - from));
            // An apostrophe is not an identifier character, so the word stops at "isn" or "doesn"
            // and the rest is joined here. Both the straight and the curly form become "isn't"
            // with a straight apostrophe, the spelling the parser tests for. stepN() counts
            // characters, so 2 fits both.
            if ((word == "isn" || word == "doesn") && (at("'t") || at("\xE2\x80\x99t"))) {
                stepN(2);
                word += "'t";
            }
            return make(T::Ident, start, word);
        }
        // The possessive needs an "s" that ends there: "x's name" gives the operator "'s", while
        // "'set" does not. On a mismatch both positions are put back together, and the apostrophe
        // then reaches the unknown token error.
        if ((b == '\'' || at("\xE2\x80\x99"))) {
            size_t save = p_;
            int32_t saveC = c_;
            step();
            if ((byte() == 's' || byte() == 'S') && !(isalnum(byte(1)) || byte(1) == '_')) {
                step();
                return make(T::Op, start, "'s");
            }
            p_ = save;
            c_ = saveC;
        }
        if (at("\xC2\xAB"))
            compileError(errOSASyntaxError, "Raw \xC2\xAB\xC2\xBB codes are not supported by this scripting component.",
                         start, start + 1);
        // The first match wins, so "<=" has to stand before "<", or it would split into "<" and
        // "=". The second column is the name the parser sees: "<=" and "≤" both become "≤", and
        // "÷" becomes "/".
        static const std::pair<const char *, const char *> ops[] = {{"<=", "\xE2\x89\xA4"},
                                                                    {">=", "\xE2\x89\xA5"},
                                                                    {"\xE2\x89\xA4", "\xE2\x89\xA4"},
                                                                    {"\xE2\x89\xA5", "\xE2\x89\xA5"},
                                                                    {"\xE2\x89\xA0", "\xE2\x89\xA0"},
                                                                    {"\xC3\xB7", "/"},
                                                                    {"&", "&"},
                                                                    {"+", "+"},
                                                                    {"-", "-"},
                                                                    {"*", "*"},
                                                                    {"/", "/"},
                                                                    {"^", "^"},
                                                                    {"=", "="},
                                                                    {"<", "<"},
                                                                    {">", ">"},
                                                                    {"(", "("},
                                                                    {")", ")"},
                                                                    {"{", "{"},
                                                                    {"}", "}"},
                                                                    {",", ","},
                                                                    {":", ":"}};
        for (const auto &[lit, name] : ops)
            if (at(lit)) {
                p_ += strlen(lit);
                ++c_;
                // p_ moves by bytes, but c_ must move by characters. "<=" is two ASCII characters
                // and adds 2; "≤" with three bytes and "÷" with two are one character each and add
                // 1.
                if (strlen(lit) == 2 && (unsigned char)lit[0] < 0x80) ++c_;
                return make(T::Op, start, name);
            }
        // Steps over the character first so that the reported range covers it.
        step();
        compileError(errOSASyntaxError, "Expected expression but found unknown token.", start, c_);
    }

    // Changes A to Z alone, independent of the locale. Letters outside ASCII keep their case, so
    // names that differ in "É" and "é" are different names.
    static std::string lowerASCII(std::string s) {
        for (char &ch : s)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        return s;
    }

    // Reads digits, then an optional fraction and an optional exponent, each taken only if a digit
    // really follows. The sign is not part of the token; Parser::unary() deals with it.
    Tok number(int32_t start) {
        size_t from = p_;
        bool real = false;
        while (isdigit(byte()))
            step();
        if (byte() == '.' && isdigit(byte(1))) {
            real = true;
            step();
            while (isdigit(byte()))
                step();
        }
        // "2e3" and "2e-3" have an exponent, but the "e" of "2em" is left alone and then rejected
        // below as an identifier glued to the number.
        if ((byte() == 'e' || byte() == 'E') &&
            (isdigit(byte(1)) || ((byte(1) == '+' || byte(1) == '-') && isdigit(byte(2))))) {
            real = true;
            step();
            if (byte() == '+' || byte() == '-') step();
            while (isdigit(byte()))
                step();
        }
        if (identStart())
            compileError(errOSASyntaxError, "Expected end of line, etc. but found identifier.", start, c_ + 1);
        double v = strtod(s_.substr(from, p_ - from).c_str(), nullptr);
        // strtod() returns infinity on overflow, so a literal such as 1e999 stops here instead of
        // entering the tree.
        if (!std::isfinite(v)) compileError(errOSASyntaxError, "The number is too large.", start, c_);
        // A fraction or an exponent makes a Real even if the value is whole, so 1e3 is Real. Whole
        // numbers beyond the 32-bit range also become Real: 2147483647 is Int, 2147483648 is Real.
        Tok t = make(real || v > 2147483647.0 ? T::Real : T::Int, start);
        t.num = v;
        return t;
    }

    // Reads from the opening quote to the closing one and returns the value with its escapes
    // resolved. A string may run over several lines; only the end of the script or an unknown
    // escape is an error.
    Tok string(int32_t start) {
        step();
        std::string value;
        for (;;) {
            if (p_ >= s_.size())
                compileError(errOSASyntaxError, "Expected \xE2\x80\x9C\"\xE2\x80\x9D but found end of script.", start,
                             c_);
            unsigned char b = byte();
            if (b == '"') {
                step();
                break;
            }
            if (b == '\\') {
                // Remembers where the backslash is, so that the error marks just the two
                // characters of the escape and not the whole string.
                int32_t at = c_;
                step();
                switch (byte()) {
                case '"':
                    value += '"';
                    break;
                case '\\':
                    value += '\\';
                    break;
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                default:
                    compileError(errOSASyntaxError, "Unknown escape sequence in a string.", at, at + 2);
                }
                step();
                continue;
            }
            if (isNewline()) {
                // newline() keeps the line table right inside strings. The bytes it passed are
                // then copied as they are, so a CR LF pair stays two bytes in the value.
                size_t from = p_;
                newline();
                value.append(s_, from, p_ - from);
                continue;
            }
            size_t from = p_;
            step();
            value.append(s_, from, p_ - from);
        }
        return make(T::Str, start, value);
    }
};

// ---- parser ----

const std::set<std::string> &reserved() {
    static const std::set<std::string> words = {
        "and",       "or",          "not",     "is",      "isn't",       "set",         "to",       "copy",
        "property",  "prop",        "global",  "local",   "if",          "then",        "else",     "end",
        "repeat",    "times",       "while",   "until",   "with",        "without",     "from",     "by",
        "in",        "exit",        "return",  "try",     "on",          "error",       "number",   "tell",
        "of",        "as",          "div",     "mod",     "contains",    "does",        "doesn't",  "equals",
        "thru",      "through",     "true",    "false",   "missing",     "my",          "me",       "it",
        "its",       "application", "app",     "every",   "the",         "considering", "ignoring", "script",
        "using",     "whose",       "where",   "given",   "get",         "result",      "item",     "items",
        "character", "characters",  "word",    "words",   "paragraph",   "paragraphs",  "text",     "first",
        "second",    "third",       "fourth",  "fifth",   "sixth",       "seventh",     "eighth",   "ninth",
        "tenth",     "last",        "middle",  "some",    "count",       "integer",     "real",     "string",
        "list",      "record",      "boolean", "timeout", "transaction", "reference"};
    return words;
}

// All of these are also reserved. When one turns up where the grammar has no place for it,
// expected() says that it is not supported instead of giving a plain syntax message.
const std::set<std::string> &unsupportedWords() {
    static const std::set<std::string> words = {"considering", "ignoring", "script", "using",   "whose",
                                                "where",       "given",    "it",     "its",     "me",
                                                "reference",   "middle",   "some",   "timeout", "transaction"};
    return words;
}

// Gives the index an ordinal stands for: "third" is 3 and "last" is -1, counting from the end. 0
// means the word is no ordinal, so the result also serves as a yes or no test.
int ordinal(const std::string &w) {
    static const char *const names[] = {"first", "second",  "third",  "fourth", "fifth",
                                        "sixth", "seventh", "eighth", "ninth",  "tenth"};
    for (int k = 0; k < 10; ++k)
        if (w == names[k]) return k + 1;
    if (w == "last") return -1;
    return 0;
}

// Fills in kind and plural only when it returns true; callers must not read them otherwise. "text"
// has no plural here, and the two-word forms "text item" and "text items" are put together by the
// callers.
bool elementWord(const std::string &w, Elem &kind, bool &plural) {
    static const std::pair<const char *, Elem> singular[] = {
        {"item", ElItem}, {"character", ElChar}, {"word", ElWord}, {"paragraph", ElPara}, {"text", ElText}};
    static const std::pair<const char *, Elem> plurals[] = {
        {"items", ElItem}, {"characters", ElChar}, {"words", ElWord}, {"paragraphs", ElPara}};
    for (const auto &[n, k] : singular)
        if (w == n) {
            kind = k;
            plural = false;
            return true;
        }
    for (const auto &[n, k] : plurals)
        if (w == n) {
            kind = k;
            plural = true;
            return true;
        }
    return false;
}

// One folder phrase of "path to" with the four-character type it stands for. The phrase must be
// lower case with single spaces, because it is compared with identifiers joined that way.
struct FolderName {
    const char *words;
    const char *type;
};
// Several phrases may share a type, and one may be the start of another, as with "application
// support" and "application support folder". Order does not matter, since pathTo() takes the
// longest match.
const FolderName kFolders[] = {{"desktop", "desk"},
                               {"desktop folder", "desk"},
                               {"documents folder", "docs"},
                               {"home folder", "cusr"},
                               {"applications folder", "apps"},
                               {"application support", "asup"},
                               {"application support folder", "asup"},
                               {"library folder", "dlib"},
                               {"preferences folder", "pref"},
                               {"preferences", "pref"},
                               {"temporary items", "temp"},
                               {"temporary items folder", "temp"},
                               {"downloads folder", "down"},
                               {"pictures folder", "pdoc"},
                               {"movies folder", "mdoc"},
                               {"public folder", "pubb"},
                               {"fonts folder", "font"},
                               {"fonts", "font"},
                               {"trash", "trsh"},
                               {"startup disk", "root"},
                               {"system folder", "macs"},
                               {"users folder", "usrs"},
                               {"cache folder", "cach"}};

// Recursive descent over the token vector, with one method per precedence level. From loosest to
// tightest: or, and, not, comparison, as, &, + and -, * and /, ^, sign, possessive, primary. So "a
// & b as text" coerces the joined value. Operands are told apart by their position in a node's
// kids, so the order of the pushes is part of the tree's format. The first error abandons the
// whole parse.
class Parser {
  public:
    Parser(std::vector<Tok> toks) : t_(std::move(toks)) {}

    // Parses the whole script. The root gets three blocks in a fixed order: properties, handlers,
    // then the remaining top-level statements, however these are mixed in the source.
    std::unique_ptr<Node> script() {
        auto root = node(K::Script, cur());
        auto props = node(K::Block, cur());
        auto handlers = node(K::Block, cur());
        auto body = node(K::Block, cur());
        std::set<std::string> handlerNames;
        bool explicitRun = false;
        for (;;) {
            skipNewlines();
            if (cur().type == T::End) break;
            if (word("property") || word("prop")) {
                auto p = node(K::Property, cur());
                advance();
                p->text = name("property name");
                expectOp(":");
                p->kids.push_back(expression());
                p->end = prev().end;
                props->kids.push_back(std::move(p));
            } else if ((word("on") && !wordAt(1, "error")) || word("to")) {
                auto h = handler();
                // Names arrive in lower case, so "on Foo" and "on foo" clash here.
                if (!handlerNames.insert(h->text).second)
                    compileError(-2752, "The handler " + quoted(h->text) + " is specified more than once.", h->start,
                                 h->end);
                if (h->text == "run") explicitRun = true;
                handlers->kids.push_back(std::move(h));
            } else {
                body->kids.push_back(statement());
            }
            endOfStatement();
        }
        // Loose statements act as the script's implicit run handler, so they cannot stand beside
        // an explicit one: a script with "on run" and a top-level "log 1" is reported at the log
        // statement. This waits until the end because the handler may come after the statements.
        if (explicitRun) {
            for (const auto &s : body->kids)
                if (s->kind != K::Global && s->kind != K::Local)
                    compileError(-2752, "The run handler is specified more than once.", s->start, s->end);
        }
        root->end = prev().end;
        root->kids.push_back(std::move(props));
        root->kids.push_back(std::move(handlers));
        root->kids.push_back(std::move(body));
        return root;
    }

  private:
    // Not changed after construction, so references to its tokens stay valid while the parser
    // advances.
    std::vector<Tok> t_;
    size_t i_ = 0;
    int depth_ = 0;
    // Above zero inside a tell block or a one-line tell. appCommand() uses it to decide whether a
    // command may leave out its application.
    int tellDepth_ = 0;
    // Above zero inside the body of a repeat; statement() uses it to reject a stray "exit" while
    // compiling.
    int loopDepth_ = 0;
    // Counts every node ever made, including those later dropped, so it limits the work as well as
    // the size of the tree.
    size_t nodes_ = 0;

    // Limits recursion so that deeply nested source gives an error and not a stack overflow.
    // Declare one at the top of any method that can recurse. A pair of parentheses costs three
    // levels (expression, postfix, primary), so "log" takes 38 nested pairs: 1 for the statement
    // plus 3 × 39 is 118, and one more pair would need 121.
    struct Deeper {
        Parser &p;
        explicit Deeper(Parser &parser) : p(parser) {
            if (++p.depth_ > 120)
                compileError(errOSASyntaxError, "The script is nested too deeply.", p.cur().start, p.cur().end);
        }
        ~Deeper() { --p.depth_; }
    };

    const Tok &cur() const { return t_[i_]; }
    // The token consumed last, whose end closes the range of the node just built. Before anything
    // is consumed it is the first token.
    const Tok &prev() const { return t_[i_ > 0 ? i_ - 1 : 0]; }
    // Lookahead beyond the last token gives End again, so callers can test several tokens ahead
    // without checking how many are left.
    const Tok &at(size_t k) const { return t_[std::min(t_.size() - 1, i_ + k)]; }
    void advance() {
        // Stays on End once there. Loops that skip tokens must therefore stop at End by
        // themselves.
        if (i_ + 1 < t_.size()) ++i_;
    }
    // Tests for a keyword. A name between bars does not match, whatever its text.
    bool word(const char *w) const { return cur().type == T::Ident && !cur().piped && cur().text == w; }
    bool wordAt(size_t k, const char *w) const {
        const Tok &t = at(k);
        return t.type == T::Ident && !t.piped && t.text == w;
    }
    bool op(const char *o) const { return cur().type == T::Op && cur().text == o; }
    bool acceptWord(const char *w) {
        if (!word(w)) return false;
        advance();
        return true;
    }
    bool acceptOp(const char *o) {
        if (!op(o)) return false;
        advance();
        return true;
    }
    bool isReserved(const Tok &t) const { return t.type == T::Ident && !t.piped && reserved().count(t.text); }
    // Tells whether a token can serve as a name. A name between bars passes even if its text is a
    // reserved word.
    bool plainIdent(const Tok &t) const { return t.type == T::Ident && !isReserved(t); }

    // The single place where nodes are made, so the size limit cannot be missed. The range starts
    // as that of the given token and is widened as kids are added.
    std::unique_ptr<Node> node(K kind, const Tok &from) {
        if (++nodes_ > kMaxNodes) compileError(errOSASyntaxError, "The script is too large.", from.start, from.end);
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->start = from.start;
        n->end = from.end;
        return n;
    }
    // Stands in for an optional part that is absent, so that the kids after it keep their
    // positions.
    std::unique_ptr<Node> none() { return node(K::None, cur()); }
    // Adds one to three kids in order and stretches the node to the last token consumed. By the
    // time the body runs the arguments have been parsed, so prev() is the last token of the last
    // operand. An omitted b or c adds nothing; use none() where a position must be held.
    std::unique_ptr<Node> with(std::unique_ptr<Node> n, std::unique_ptr<Node> a, std::unique_ptr<Node> b = nullptr,
                               std::unique_ptr<Node> c = nullptr) {
        n->kids.push_back(std::move(a));
        if (b) n->kids.push_back(std::move(b));
        if (c) n->kids.push_back(std::move(c));
        n->end = std::max(n->end, prev().end);
        return n;
    }

    std::string describe(const Tok &t) const {
        switch (t.type) {
        case T::End:
            return "end of script";
        case T::NL:
            return "end of line";
        case T::Int:
        case T::Real:
            return "number";
        case T::Str:
            return "string";
        case T::Op:
            return quoted(t.text == "'s" ? "\xE2\x80\x99s" : t.text);
        case T::Ident:
            return isReserved(t) ? quoted(t.text) : "identifier";
        }
        return "unknown token";
    }
    // Reports the current token as the wrong one, so call it before advancing. For words listed in
    // unsupportedWords() the wording changes and so does the error number.
    [[noreturn]] void expected(const std::string &what) {
        const Tok &t = cur();
        if (t.type == T::Ident && !t.piped && unsupportedWords().count(t.text))
            compileError(errOSASyntaxError, quoted(t.text) + " is not supported by this scripting component.", t.start,
                         t.end);
        compileError(errOSASyntaxTypeError, "Expected " + what + " but found " + describe(t) + ".", t.start, t.end);
    }
    void expectWord(const char *w) {
        if (!acceptWord(w)) expected(quoted(w));
    }
    void expectOp(const char *o) {
        if (!acceptOp(o)) expected(quoted(o));
    }
    void skipNewlines() {
        while (cur().type == T::NL)
            advance();
    }
    void endOfStatement() {
        // Checks the line end without consuming it. The loops in script() and block() skip it,
        // along with blank lines, before the next statement.
        if (cur().type == T::NL || cur().type == T::End) return;
        expected("end of line");
    }
    std::string name(const char *what) {
        if (!plainIdent(cur())) expected(what);
        std::string n = cur().text;
        advance();
        return n;
    }
    // "end" with its optional word.
    void expectEnd(const char *w) {
        // Accepts "end" alone or followed by its own word: "end" and "end if" both close an if.
        // Another identifier there is an error, so "end repeat" cannot close an if by mistake.
        if (!word("end")) expected(std::string(quoted("end")) + " or " + quoted(std::string("end ") + w));
        advance();
        if (cur().type == T::Ident && !(cur().type == T::NL)) {
            if (word(w)) {
                advance();
                return;
            }
            if (cur().type == T::Ident) expected(std::string(quoted("end")) + " or " + quoted(std::string("end ") + w));
        }
    }

    // The result has two kids: a block of Var nodes for the parameters, empty if there are none,
    // and the body. Parameters come as "(a, b)" or as one bare name, as in "on run argv".
    std::unique_ptr<Node> handler() {
        Deeper d(*this);
        auto h = node(K::Handler, cur());
        advance(); // on / to
        if (!plainIdent(cur())) expected("handler name");
        h->text = cur().text;
        advance();
        auto params = node(K::Block, cur());
        std::set<std::string> seen;
        auto param = [&] {
            auto v = node(K::Var, cur());
            v->text = name("parameter name");
            if (!seen.insert(v->text).second)
                compileError(errOSASyntaxError, "The parameter " + quoted(v->text) + " is specified more than once.",
                             v->start, v->end);
            params->kids.push_back(std::move(v));
        };
        if (acceptOp("(")) {
            if (!acceptOp(")")) {
                do
                    param();
                while (acceptOp(","));
                expectOp(")");
            }
        } else if (plainIdent(cur())) {
            param();
        }
        if (word("given")) expected("end of line");
        endOfStatement();
        h->kids.push_back(std::move(params));
        h->kids.push_back(block({"end"}));
        if (!word("end")) expected(quoted("end"));
        advance();
        // The name after "end" is optional but must match the handler's own, which catches a block
        // closed in the wrong place.
        if (cur().type == T::Ident) {
            if (cur().text != h->text) expected(quoted("end " + h->text));
            advance();
        }
        h->end = prev().end;
        return h;
    }

    bool atTerminator(const std::vector<const char *> &terms) const {
        for (const char *w : terms) {
            // The one terminator made of two words. A bare "on" must not match, because inside a
            // block it is the start of a misplaced handler.
            if (!strcmp(w, "on error")) {
                if (word("on") && wordAt(1, "error")) return true;
            } else if (word(w)) {
                return true;
            }
        }
        return false;
    }

    // Collects statements up to one of the given words and leaves that word unread, since the
    // caller has to see whether it was "else", "on error" or "end". The last entry of the list is
    // the one named when the script ends too early.
    std::unique_ptr<Node> block(const std::vector<const char *> &terms) {
        Deeper d(*this);
        auto b = node(K::Block, cur());
        for (;;) {
            skipNewlines();
            if (atTerminator(terms)) break;
            if (cur().type == T::End) expected(quoted(terms.back()));
            // Comes after the terminator test, because "on error" also begins with "on". Handlers
            // and properties therefore live at the top level alone.
            if (word("on") || word("to") || word("property") || word("prop"))
                compileError(errOSASyntaxError, quoted(cur().text) + " can only be used at the top level of a script.",
                             cur().start, cur().end);
            b->kids.push_back(statement());
            endOfStatement();
        }
        b->end = prev().end;
        return b;
    }

    // Picks the statement by its first word and falls back to a plain expression. It leaves the
    // line end to the caller, which lets the one-line forms of if and tell reuse it for their
    // single statement.
    std::unique_ptr<Node> statement() {
        Deeper d(*this);
        const Tok &first = cur();
        if (word("set")) {
            auto n = node(K::Set, first);
            advance();
            auto target = targetExpr();
            expectWord("to");
            return with(std::move(n), std::move(target), expression());
        }
        // The value comes first in the source and in the kids, the reverse of Set: "copy 1 to x"
        // gives 1, x while "set x to 1" gives x, 1.
        if (word("copy")) {
            auto n = node(K::Copy, first);
            advance();
            auto value = expression();
            expectWord("to");
            return with(std::move(n), std::move(value), targetExpr());
        }
        if (word("if")) return ifStatement();
        if (word("repeat")) return repeat();
        if (word("try")) return tryStatement();
        if (word("tell")) return tell();
        if (word("exit")) {
            if (loopDepth_ == 0)
                compileError(errOSASyntaxError,
                             quoted("exit") + " can only be used inside a " + quoted("repeat") + " block.", first.start,
                             first.end);
            auto n = node(K::Exit, first);
            advance();
            acceptWord("repeat");
            return n;
        }
        if (word("return")) {
            auto n = node(K::Return, first);
            advance();
            // A bare "return" gets a None kid, so a Return node has one kid in either case.
            if (cur().type == T::NL || cur().type == T::End || word("end") || word("else"))
                return with(std::move(n), none());
            return with(std::move(n), expression());
        }
        if (word("error")) {
            auto n = node(K::Error, first);
            advance();
            // Message and number are both optional, but both positions are filled: "error number
            // 5" gives None and 5, and "error "x"" gives the text and None.
            auto message = (cur().type == T::NL || cur().type == T::End || word("number")) ? none() : expression();
            auto number = acceptWord("number") ? expression() : none();
            if (word("from") || word("partial") || word("to")) expected("end of line");
            return with(std::move(n), std::move(message), std::move(number));
        }
        if (word("global") || word("local")) {
            K kind = word("global") ? K::Global : K::Local;
            advance();
            auto b = node(K::Block, first);
            do {
                auto g = node(kind, cur());
                g->text = name("variable name");
                b->kids.push_back(std::move(g));
            } while (acceptOp(","));
            // One name gives the declaration itself; several, as in "global a, b", give a block
            // with one node per name.
            if (b->kids.size() == 1) return std::move(b->kids.front());
            return b;
        }
        if (word("log") || word("delay")) {
            auto n = node(word("log") ? K::Log : K::Delay, first);
            advance();
            return with(std::move(n), expression());
        }
        if (word("considering") || word("ignoring") || word("with") || word("using") || word("script"))
            compileError(errOSASyntaxError, quoted(first.text) + " is not supported by this scripting component.",
                         first.start, first.end);
        static const std::pair<const char *, AppVerb> verbs[] = {
            {"quit", VQuit}, {"activate", VActivate}, {"open", VOpen}, {"run", VRun}, {"launch", VLaunch}};
        // These verbs are not reserved, so a script may have a handler of the same name. With a
        // parenthesis after it the word is a call: "open (x)" calls the handler open, while "open
        // x" is the application command.
        for (const auto &[w, verb] : verbs)
            if (word(w) && !at(1).piped && !(at(1).type == T::Op && at(1).text == "(")) return appCommand(verb);
        auto n = node(K::ExprStmt, first);
        // "get" adds nothing: "get x" and "x" give the same tree.
        acceptWord("get");
        return with(std::move(n), expression());
    }

    // The kids are the application and the argument, with None for a missing one. The application
    // may be named directly or left to the surrounding tell; outside a tell, only activate may
    // omit it.
    std::unique_ptr<Node> appCommand(AppVerb verb) {
        const Tok first = cur();
        auto n = node(K::AppCommand, first);
        n->op = verb;
        advance();
        std::unique_ptr<Node> app;
        if (word("application") || word("app")) {
            app = primary();
        } else {
            if (tellDepth_ == 0 && verb != VActivate)
                compileError(errOSASyntaxError,
                             quoted(first.text) + " needs an application: use it inside " + quoted("tell application") +
                                 " or name the application.",
                             first.start, first.end);
            app = none();
        }
        std::unique_ptr<Node> arg;
        // Only open takes an argument and it requires one; the other verbs get None.
        if (verb == VOpen) {
            if (cur().type == T::NL || cur().type == T::End) expected("the items to open");
            arg = expression();
        } else {
            arg = none();
        }
        return with(std::move(n), std::move(app), std::move(arg));
    }

    // The kids are the condition, a then block and an else part, which is None, a Block or another
    // If. In the one-line form "then" is required, there is no else part, and no "end if" follows.
    // In the block form "then" may be left out.
    std::unique_ptr<Node> ifStatement() {
        auto n = node(K::If, cur());
        advance();
        auto cond = expression();
        bool then = acceptWord("then");
        if (cur().type != T::NL && cur().type != T::End) {
            if (!then) expected(quoted("then"));
            auto b = node(K::Block, cur());
            b->kids.push_back(statement());
            return with(std::move(n), std::move(cond), std::move(b), none());
        }
        return ifRest(std::move(n), std::move(cond));
    }

    // Parses the rest of a block-form if once its condition is known, ending with the "end if".
    std::unique_ptr<Node> ifRest(std::unique_ptr<Node> n, std::unique_ptr<Node> cond) {
        Deeper d(*this);
        endOfStatement();
        auto thenBlock = block({"else", "end"});
        if (acceptWord("else")) {
            if (word("if")) {
                auto chained = node(K::If, cur());
                advance();
                auto c2 = expression();
                acceptWord("then");
                // An "else if" becomes an If in the else position of the one before it. The whole
                // chain has a single "end if", which the innermost call consumes, so this path
                // must not expect one itself. Each link costs nesting depth, which limits the
                // length of a chain.
                auto elseNode = ifRest(std::move(chained), std::move(c2));
                return with(std::move(n), std::move(cond), std::move(thenBlock), std::move(elseNode));
            }
            endOfStatement();
            auto elseBlock = block({"end"});
            expectEnd("if");
            return with(std::move(n), std::move(cond), std::move(thenBlock), std::move(elseBlock));
        }
        expectEnd("if");
        return with(std::move(n), std::move(cond), std::move(thenBlock), none());
    }

    // Finishes any repeat whose header is already parsed. The body is added as the last kid, after
    // those of the header.
    std::unique_ptr<Node> loopBody(std::unique_ptr<Node> n) {
        endOfStatement();
        ++loopDepth_;
        // Lowers the count again on return and when an error is thrown. It is raised after the
        // header, so it covers just the body.
        struct Leave {
            int &d;
            ~Leave() { --d; }
        } leave{loopDepth_};
        n->kids.push_back(block({"end"}));
        expectEnd("repeat");
        n->end = prev().end;
        return n;
    }

    // The words after "repeat" select the kind of loop, and each kind has its own kids in front of
    // the body: none for the endless form, one for while, until and times, the variable and the
    // list for "in", and the variable, start, end and step for "from".
    std::unique_ptr<Node> repeat() {
        const Tok first = cur();
        advance();
        if (cur().type == T::NL) return loopBody(node(K::RepeatForever, first));
        if (acceptWord("while")) {
            auto n = node(K::RepeatWhile, first);
            n->kids.push_back(expression());
            return loopBody(std::move(n));
        }
        if (acceptWord("until")) {
            auto n = node(K::RepeatUntil, first);
            n->kids.push_back(expression());
            return loopBody(std::move(n));
        }
        if (acceptWord("with")) {
            auto var = node(K::Var, cur());
            var->text = name("variable name");
            if (acceptWord("from")) {
                auto n = node(K::RepeatFrom, first);
                n->kids.push_back(std::move(var));
                n->kids.push_back(expression());
                expectWord("to");
                n->kids.push_back(expression());
                // A missing step is kept as None, not as 1, so the body is the fifth kid with or
                // without "by".
                n->kids.push_back(acceptWord("by") ? expression() : none());
                return loopBody(std::move(n));
            }
            if (acceptWord("in")) {
                auto n = node(K::RepeatIn, first);
                n->kids.push_back(std::move(var));
                n->kids.push_back(expression());
                return loopBody(std::move(n));
            }
            expected(quoted("from") + " or " + quoted("in"));
        }
        auto n = node(K::RepeatTimes, first);
        n->kids.push_back(expression());
        expectWord("times");
        return loopBody(std::move(n));
    }

    // Always produces four kids: the body, the message variable, the number variable and the error
    // block. Without "on error" the last three are None; an empty error block is still a Block, so
    // the two cases can be told apart.
    std::unique_ptr<Node> tryStatement() {
        auto n = node(K::Try, cur());
        advance();
        endOfStatement();
        n->kids.push_back(block({"on error", "end"}));
        if (word("on")) {
            advance();
            advance(); // error
            // "number" is reserved, so in "on error number n" it is not mistaken for the message
            // variable; that position gets None and n goes into the next one.
            if (plainIdent(cur())) {
                auto v = node(K::Var, cur());
                v->text = cur().text;
                advance();
                n->kids.push_back(std::move(v));
            } else {
                n->kids.push_back(none());
            }
            if (acceptWord("number")) {
                auto v = node(K::Var, cur());
                v->text = name("variable name");
                n->kids.push_back(std::move(v));
            } else {
                n->kids.push_back(none());
            }
            if (word("from") || word("partial") || word("to")) expected("end of line");
            endOfStatement();
            n->kids.push_back(block({"end"}));
        } else {
            n->kids.push_back(none());
            n->kids.push_back(none());
            n->kids.push_back(none());
        }
        expectEnd("try");
        n->end = prev().end;
        return n;
    }

    // The kids are the application and a block. The one-line form "tell application "X" to quit"
    // wraps its statement in a block too, so both forms have the same shape.
    std::unique_ptr<Node> tell() {
        auto n = node(K::Tell, cur());
        advance();
        if (!word("application") && !word("app")) {
            if (word("me") || word("it"))
                compileError(errOSASyntaxError, quoted(cur().text) + " is not supported by this scripting component.",
                             cur().start, cur().end);
            expected(quoted("application"));
        }
        n->kids.push_back(primary());
        ++tellDepth_;
        // Brings the count down on each way out, including the early return of the one-line form.
        // It is raised once the application is parsed, so that part does not yet count as inside
        // the tell.
        struct Leave {
            int &d;
            ~Leave() { --d; }
        } leave{tellDepth_};
        if (acceptWord("to")) {
            auto b = node(K::Block, cur());
            b->kids.push_back(statement());
            n->kids.push_back(std::move(b));
            n->end = prev().end;
            return n;
        }
        endOfStatement();
        n->kids.push_back(block({"end"}));
        expectEnd("tell");
        n->end = prev().end;
        return n;
    }

    // What "set" and "copy" assign to.
    std::unique_ptr<Node> targetExpr() {
        Deeper d(*this);
        const Tok first = cur();
        // "end of x" and "beginning of x" mean a place to add to, with 0 for the end and 1 for the
        // beginning. The "of" is part of the test because "beginning" is an ordinary word and may
        // be a variable.
        if ((word("end") || word("beginning")) && wordAt(1, "of")) {
            auto n = node(K::EndOf, first);
            n->op = word("end") ? 0 : 1;
            advance();
            advance();
            return with(std::move(n), postfix());
        }
        // Parses a general reference first and then accepts or rejects it by the kind of node it
        // gave. A new kind of target needs a case here, or it ends in the error below.
        auto t = postfix();
        switch (t->kind) {
        case K::Var:
        case K::Tids:
            return t;
        case K::Elem:
            // "item 2 of x" can be set, but "character 1 of x" cannot: parts of a text are
            // read-only.
            if (t->op == ElItem) return t;
            break;
        case K::Prop:
            // The field must belong directly to a variable: "age of r" passes, "age of item 1 of
            // x" does not.
            if (t->kid(0)->kind == K::Var) return t;
            break;
        // "{a, b}" assigns to several variables at once, so each entry must be a plain variable.
        // An empty list is refused.
        case K::ListLit: {
            bool vars = !t->kids.empty();
            for (const auto &k : t->kids)
                vars = vars && k->kind == K::Var;
            if (vars) return t;
            break;
        }
        default:
            break;
        }
        compileError(errOSACantAssign,
                     "Can\xE2\x80\x99t set this: only variables, items of lists, record fields and the text item "
                     "delimiters can be set.",
                     t->start, t->end);
    }

    // ---- expressions ----

    std::unique_ptr<Node> expression() {
        Deeper d(*this);
        return orExpr();
    }

    // The range runs from the start of the left operand to the last token read, so an error in the
    // operation marks all of it and not just the operator.
    std::unique_ptr<Node> binary(Op o, std::unique_ptr<Node> a, std::unique_ptr<Node> b, const Tok &at) {
        auto n = node(K::Binary, at);
        n->op = o;
        n->start = a->start;
        n->kids.push_back(std::move(a));
        n->kids.push_back(std::move(b));
        n->end = prev().end;
        return n;
    }

    std::unique_ptr<Node> orExpr() {
        auto left = andExpr();
        // The loop groups to the left: "a or b or c" becomes "(a or b) or c". The levels for and,
        // &, + and * work the same way.
        while (word("or")) {
            Tok t = cur();
            advance();
            left = binary(OpOr, std::move(left), andExpr(), t);
        }
        return left;
    }
    std::unique_ptr<Node> andExpr() {
        auto left = notExpr();
        while (word("and")) {
            Tok t = cur();
            advance();
            left = binary(OpAnd, std::move(left), notExpr(), t);
        }
        return left;
    }
    // Sits above comparison, so "not a = b" means "not (a = b)". It calls itself to allow "not not
    // a".
    std::unique_ptr<Node> notExpr() {
        if (word("not")) {
            Deeper d(*this);
            auto n = node(K::Not, cur());
            advance();
            return with(std::move(n), notExpr());
        }
        return comparison();
    }
    std::unique_ptr<Node> negated(std::unique_ptr<Node> n) {
        auto x = node(K::Not, cur());
        x->start = n->start;
        return with(std::move(x), std::move(n));
    }

    // A comparison operator at the current token: consumes it.
    bool comparisonOp(Op &o, bool &negate, bool &running) {
        // A true result means that the operator has been consumed and its right side is next,
        // unless running is set. A false result leaves every token in place, so the caller can
        // hand them to the level above.
        negate = running = false;
        const Tok &t = cur();
        if (t.type == T::Op) {
            static const std::pair<const char *, Op> ops[] = {
                {"=", OpEq}, {"\xE2\x89\xA0", OpNe}, {"<", OpLt},
                {">", OpGt}, {"\xE2\x89\xA4", OpLe}, {"\xE2\x89\xA5", OpGe}};
            for (const auto &[s, v] : ops)
                if (t.text == s) {
                    o = v;
                    advance();
                    return true;
                }
            return false;
        }
        if (t.type != T::Ident || t.piped) return false;
        if (word("is") || word("isn't")) {
            negate = word("isn't");
            advance();
            // "is not" negates, and "isn't not" cancels out to a plain "is".
            if (acceptWord("not")) negate = !negate;
            // "is running" has no right operand. It is reported through the flag and o is left as
            // it was.
            if (word("running")) {
                advance();
                running = true;
                return true;
            }
            if (acceptWord("equal")) {
                acceptWord("to");
                o = OpEq;
            } else if (acceptWord("greater")) {
                expectWord("than");
                o = OpGt;
                if (word("or") && wordAt(1, "equal")) {
                    advance();
                    advance();
                    expectWord("to");
                    o = OpGe;
                }
            } else if (acceptWord("less")) {
                expectWord("than");
                o = OpLt;
                if (word("or") && wordAt(1, "equal")) {
                    advance();
                    advance();
                    expectWord("to");
                    o = OpLe;
                }
            } else if (acceptWord("in")) {
                o = OpIn;
            } else if (word("contained") && wordAt(1, "by")) {
                advance();
                advance();
                o = OpIn;
            } else {
                // "is" with none of the longer forms after it is plain equality: "x is 3" is the
                // same as "x = 3".
                o = OpEq;
            }
            return true;
        }
        if (acceptWord("equals")) {
            o = OpEq;
            return true;
        }
        if (word("does") || word("doesn't")) {
            bool n = word("doesn't");
            // Position of the verb: 1 in "doesn't equal", 2 in "does not equal". Only lookahead is
            // used until the phrase is certain, and then k + 1 tokens are consumed, which is 2 or
            // 3.
            size_t k = 1;
            if (!n && wordAt(1, "not")) {
                n = true;
                k = 2;
            }
            if (!n) return false;
            if (wordAt(k, "equal")) {
                o = OpEq;
            } else if (wordAt(k, "contain")) {
                o = OpContains;
            } else if (wordAt(k, "start") || wordAt(k, "begin")) {
                o = OpStarts;
            } else if (wordAt(k, "end")) {
                o = OpEnds;
            } else {
                return false;
            }
            for (size_t j = 0; j <= k; ++j)
                advance();
            if (o == OpStarts || o == OpEnds) expectWord("with");
            negate = true;
            return true;
        }
        if (acceptWord("contains")) {
            o = OpContains;
            return true;
        }
        // "start" and "begin" may also be names, so they count as operators only with "with" right
        // after them.
        if ((word("starts") || word("start") || word("begins") || word("begin")) && wordAt(1, "with")) {
            advance();
            advance();
            o = OpStarts;
            return true;
        }
        if (word("ends") && wordAt(1, "with")) {
            advance();
            advance();
            o = OpEnds;
            return true;
        }
        if (word("comes") && (wordAt(1, "before") || wordAt(1, "after"))) {
            // Ordering in words maps to the usual operators: "a comes before b" is a < b, and
            // "comes after" is a > b.
            o = wordAt(1, "before") ? OpLt : OpGt;
            advance();
            advance();
            return true;
        }
        return false;
    }

    // Builds comparisons from left to right, so "a = b = c" compares the result of "a = b" with c.
    std::unique_ptr<Node> comparison() {
        auto left = asExpr();
        for (;;) {
            Tok t = cur();
            Op o = OpEq;
            bool negate = false, running = false;
            if (!comparisonOp(o, negate, running)) return left;
            if (running) {
                // "x is running" becomes the property "running" of x, the same kind of node as
                // "running of x".
                auto p = node(K::Prop, t);
                p->text = "running";
                p->start = left->start;
                left = with(std::move(p), std::move(left));
            } else {
                // Inequality is rewritten as a negated equality: "a ≠ b" becomes Not over an OpEq
                // node. The tree built here thus has no OpNe, and all negated forms share the Not
                // wrapper added below.
                if (o == OpNe) {
                    o = OpEq;
                    negate = !negate;
                }
                left = binary(o, std::move(left), asExpr(), t);
            }
            if (negate) left = negated(std::move(left));
        }
    }

    // Accepts any identifier at first, since most class names are reserved words, and then checks
    // it against the list. "unicode" and "posix" need their second word and are returned as one
    // name with a space.
    std::string className() {
        const Tok t = cur();
        if (cur().type != T::Ident) expected("class name");
        std::string w = cur().text;
        advance();
        if (w == "unicode" || w == "posix") {
            const char *second = w == "unicode" ? "text" : "file";
            expectWord(second);
            w += std::string(" ") + second;
        }
        static const std::set<std::string> classes = {"text", "string",  "unicode text", "integer",    "real", "number",
                                                      "list", "boolean", "record",       "posix file", "alias"};
        if (!classes.count(w))
            compileError(errOSASyntaxError,
                         "Coercion to " + quoted(w) + " is not supported by this scripting component.", t.start,
                         prev().end);
        return w;
    }

    // The class goes into the node's text and the value becomes its one kid. Coercions can follow
    // one another: "x as text as list" applies text first.
    std::unique_ptr<Node> asExpr() {
        auto left = concat();
        while (word("as")) {
            Tok t = cur();
            advance();
            auto n = node(K::Coerce, t);
            n->start = left->start;
            n->text = className();
            left = with(std::move(n), std::move(left));
        }
        return left;
    }
    std::unique_ptr<Node> concat() {
        auto left = additive();
        while (op("&")) {
            Tok t = cur();
            advance();
            left = binary(OpConcat, std::move(left), additive(), t);
        }
        return left;
    }
    std::unique_ptr<Node> additive() {
        auto left = multiplicative();
        while (op("+") || op("-")) {
            Tok t = cur();
            advance();
            left = binary(t.text == "+" ? OpAdd : OpSub, std::move(left), multiplicative(), t);
        }
        return left;
    }
    std::unique_ptr<Node> multiplicative() {
        auto left = power();
        for (;;) {
            Tok t = cur();
            // Each branch that goes on sets o; anything that is no operator of this level returns
            // and leaves the token alone.
            Op o;
            if (op("*"))
                o = OpMul;
            else if (op("/"))
                o = OpDiv;
            else if (word("div"))
                o = OpIntDiv;
            else if (word("mod"))
                o = OpMod;
            else
                return left;
            advance();
            left = binary(o, std::move(left), power(), t);
        }
    }
    // Groups to the right by calling itself: 2 ^ 3 ^ 2 is 2 ^ (3 ^ 2), which is 512 and not 64.
    // The base comes from unary(), so a sign belongs to it: -2 ^ 2 is (-2) ^ 2, which is 4.
    std::unique_ptr<Node> power() {
        auto left = unary();
        if (op("^")) {
            Deeper d(*this);
            Tok t = cur();
            advance();
            return binary(OpPow, std::move(left), power(), t);
        }
        return left;
    }
    std::unique_ptr<Node> unary() {
        if (op("-") || op("+")) {
            Deeper d(*this);
            Tok t = cur();
            advance();
            auto operand = unary();
            // A plus sign leaves no node behind; its operand is returned as it is.
            if (t.text == "+") return operand;
            // A minus in front of a literal is folded into the number, so -5 is one Int node and
            // not a Negate over 5. Since 2147483648 was read as Real, its negative stays Real as
            // well.
            if (operand->kind == K::Int || operand->kind == K::Real) {
                operand->num = -operand->num;
                operand->start = t.start;
                return operand;
            }
            auto n = node(K::Negate, t);
            return with(std::move(n), std::move(operand));
        }
        return postfix();
    }

    // Property names: one or more words.
    std::string propertyWords() {
        std::string n;
        while (cur().type == T::Ident && !word("of") && !word("to") && !word("as") && !word("in")) {
            // The first word may be reserved, later ones may not. That lets "r's home address is
            // 3" stop before "is" with the name "home address".
            if (!n.empty() && isReserved(cur())) break;
            if (!n.empty()) n += ' ';
            n += cur().text;
            advance();
        }
        if (n.empty()) expected("property name");
        return n;
    }

    // Applies each possessive to what came before it: "a's b's c" is the property c of the
    // property b of a. Every step puts the owner into the same kid position as the "of" form, so
    // the two spellings give equal trees.
    std::unique_ptr<Node> postfix() {
        Deeper d(*this);
        auto p = primary();
        while (op("'s")) {
            Tok t = cur();
            advance();
            // The delimiters are a setting of the language and not a field, so they get their own
            // node and the name in front is dropped. No other property of AppleScript is accepted.
            if (p->kind == K::Var && p->text == "applescript") {
                if (!(word("text") && wordAt(1, "item") && wordAt(2, "delimiters")))
                    expected(quoted("text item delimiters"));
                advance();
                advance();
                advance();
                p = node(K::Tids, t);
                continue;
            }
            Elem kind;
            bool plural;
            if (cur().type == T::Ident && elementWord(cur().text, kind, plural) && !plural) {
                auto n = node(K::Elem, t);
                n->op = kind;
                advance();
                n->start = p->start;
                // The index is pushed before the container even though it is written after it,
                // which matches "item 2 of x".
                auto index = unary();
                return with(std::move(n), std::move(index), std::move(p));
            }
            auto n = node(K::Prop, t);
            n->start = p->start;
            n->text = propertyWords();
            p = with(std::move(n), std::move(p));
        }
        return p;
    }

    // "of" or "in" before an element's container.
    void expectOf() {
        if (!acceptWord("of") && !acceptWord("in")) expected(quoted("of"));
    }

    // Used after "text" to tell an element from a class name: in "text 1 thru 3 of s" a number
    // follows, so a range begins, while in "x is text" nothing that could be an index follows.
    bool startsIndex(const Tok &t) const {
        if (t.type == T::Int || t.type == T::Real || t.type == T::Str) return true;
        if (t.type == T::Op) return t.text == "(" || t.text == "-";
        return t.type == T::Ident && (plainIdent(t) || t.text == "my" || t.text == "count" || t.text == "result");
    }

    // Called after the element word. The container is the last kid in all three results: Every has
    // just that, Elem has the index before it, Range has the two ends before it. Thus "items of x"
    // is Every, "items 2 thru 4 of x" is Range and "item 2 of x" is Elem.
    std::unique_ptr<Node> element(const Tok &first, Elem kind, bool plural) {
        if (plural) {
            if (word("of") || word("in")) {
                auto n = node(K::Every, first);
                n->op = kind;
                expectOf();
                return with(std::move(n), postfix());
            }
            auto from = unary();
            // A plural with an index needs both ends; "items 2 of x" is refused here.
            if (!acceptWord("thru") && !acceptWord("through")) expected(quoted("thru"));
            auto n = node(K::Range, first);
            n->op = kind;
            auto to = unary();
            expectOf();
            return with(std::move(n), std::move(from), std::move(to), postfix());
        }
        auto index = unary();
        if (acceptWord("thru") || acceptWord("through")) {
            auto n = node(K::Range, first);
            n->op = kind;
            auto to = unary();
            expectOf();
            return with(std::move(n), std::move(index), std::move(to), postfix());
        }
        auto n = node(K::Elem, first);
        n->op = kind;
        expectOf();
        return with(std::move(n), std::move(index), postfix());
    }

    // Builds a number node with no literal behind it and picks Int for whole values in the 32-bit
    // range, the same split as for literals.
    std::unique_ptr<Node> number(double v, const Tok &at) {
        auto n = node(v == std::floor(v) && std::fabs(v) <= 2147483647.0 ? K::Int : K::Real, at);
        n->num = v;
        return n;
    }

    // Parses one operand. The keyword tests come first and names last, so a word reaches the end
    // of the method only if nothing above claimed it.
    std::unique_ptr<Node> primary() {
        Deeper d(*this);
        // "the" has no meaning and may be repeated; it is skipped wherever an operand can start.
        while (word("the"))
            advance();
        const Tok first = cur();
        switch (first.type) {
        case T::Int:
        case T::Real: {
            advance();
            auto n = node(first.type == T::Int ? K::Int : K::Real, first);
            n->num = first.num;
            return n;
        }
        case T::Str: {
            advance();
            auto n = node(K::Text, first);
            n->text = first.text;
            return n;
        }
        case T::Op:
            if (acceptOp("(")) {
                // Line ends next to the parentheses are ignored, so an expression can be wrapped
                // there without a continuation sign.
                skipNewlines();
                auto e = expression();
                skipNewlines();
                expectOp(")");
                return e;
            }
            if (op("{")) return listOrRecord();
            // expected() throws, so control does not run on into the next case.
            expected("expression");
        case T::NL:
        case T::End:
            expected("expression");
        case T::Ident:
            break;
        }
        // A name between bars bypasses all the keyword tests below, so it can be a variable or a
        // handler call and nothing else.
        if (first.piped) {
            advance();
            return call(first);
        }
        const std::string &w = first.text;
        if (w == "true" || w == "false") {
            advance();
            return node(w == "true" ? K::True : K::False, first);
        }
        if (w == "missing") {
            advance();
            expectWord("value");
            return node(K::Missing, first);
        }
        if (w == "result") {
            advance();
            return node(K::Result, first);
        }
        if (w == "return") { // the return character, as a value
            advance();
            auto n = node(K::Constant, first);
            n->text = "return";
            return n;
        }
        // "my" is dropped from the tree: "my f(1)" and "f(1)" give the same call. It does require
        // a usable name after it.
        if (w == "my") {
            advance();
            const Tok t = cur();
            if (!plainIdent(t)) expected("identifier");
            advance();
            return call(t);
        }
        if (w == "application" || w == "app") {
            auto n = node(K::AppRef, first);
            advance();
            // An op of 1 marks a reference by identifier, "application id "x"", as opposed to one
            // by name.
            if (acceptWord("id")) n->op = 1;
            if (cur().type != T::Str && !plainIdent(cur()) && !op("(")) expected("application name");
            // Takes just one operand for the name, so in "application "X" is running" the rest is
            // left for comparison().
            return with(std::move(n), primary());
        }
        // "count of x", "count x" and "number of x" build the same node. Without "of", "number" is
        // a class name and is handled further down.
        if (w == "count" || (w == "number" && wordAt(1, "of"))) {
            auto n = node(K::Count, first);
            advance();
            if (!acceptWord("of")) acceptWord("in");
            return with(std::move(n), postfix());
        }
        if (w == "every") {
            advance();
            Elem kind;
            bool plural;
            // "every" and the ordinals take the singular, as in "every word"; a plural after them
            // is an error. kind and plural are read only after elementWord() has succeeded.
            if (cur().type != T::Ident || !elementWord(cur().text, kind, plural) || plural) expected("element name");
            advance();
            if (kind == ElText && acceptWord("item")) kind = ElTextItem;
            auto n = node(K::Every, first);
            n->op = kind;
            expectOf();
            return with(std::move(n), postfix());
        }
        if (int ord = ordinal(w)) {
            advance();
            Elem kind;
            bool plural;
            if (cur().type != T::Ident || !elementWord(cur().text, kind, plural) || plural) expected("element name");
            advance();
            if (kind == ElText && acceptWord("item")) kind = ElTextItem;
            auto n = node(K::Elem, first);
            n->op = kind;
            expectOf();
            // An ordinal becomes an ordinary indexed element: "first item of x" has the index 1
            // and "last item of x" has -1.
            return with(std::move(n), number(ord, first), postfix());
        }
        Elem kind;
        bool plural;
        if (elementWord(w, kind, plural)) {
            advance();
            // The longest phrase must be tried first: "text item delimiters", then "text item",
            // then "text" alone. In another order the delimiters would be read as a text item
            // whose index is missing.
            if (kind == ElText && word("item") && wordAt(1, "delimiters")) {
                advance();
                advance();
                if (acceptWord("of")) {
                    if (!word("applescript")) expected(quoted("AppleScript"));
                    advance();
                }
                return node(K::Tids, first);
            }
            if (kind == ElText && (word("item") || word("items"))) {
                plural = word("items");
                kind = ElTextItem;
                // "text item" and "text items" use ElTextItem, the kind for parts of a text split
                // at the delimiters, and from here on follow the same path as the one-word
                // elements.
                advance();
            } else if (kind == ElText && !startsIndex(cur())) {
                auto n = node(K::ClassName, first);
                n->text = "text";
                return n;
            }
            return element(first, kind, plural);
        }
        static const std::set<std::string> classNames = {"integer", "real",    "string", "list",
                                                         "record",  "boolean", "number"};
        if (classNames.count(w)) {
            advance();
            auto n = node(K::ClassName, first);
            // "string" is stored as "text", so both words name the same class.
            n->text = w == "string" ? "text" : w;
            return n;
        }
        // From here on the word is an unreserved name. The commands below are recognised by the
        // words that follow, so "display", "do" and "path" remain usable as variables.
        if (isReserved(first)) expected("expression");
        // Commands and words that take what follows.
        if (w == "posix" && wordAt(1, "file")) {
            auto n = node(K::PosixFile, first);
            advance();
            advance();
            // Takes one tightly bound operand, so in "POSIX file "/tmp" as text" the coercion
            // applies to the file and not to the string.
            return with(std::move(n), postfix());
        }
        if (w == "display" && wordAt(1, "dialog")) return dialog();
        if (w == "do" && wordAt(1, "shell") && wordAt(2, "script")) {
            auto n = node(K::Shell, first);
            advance();
            advance();
            advance();
            // The command is a full expression, so "do shell script "echo " & x" passes the joined
            // text and not just its first part.
            n = with(std::move(n), expression());
            if (word("without") || word("altering")) {
                acceptWord("without");
                expectWord("altering");
                expectWord("line");
                expectWord("endings");
            }
            if (word("with") || word("user") || word("password") || word("administrator"))
                compileError(errOSASyntaxError,
                             "These options of " + quoted("do shell script") +
                                 " are not supported by this scripting component.",
                             cur().start, cur().end);
            return n;
        }
        if (w == "path" && wordAt(1, "to")) return pathTo();
        // These words give constants even though they are not reserved. As the node is no Var,
        // targetExpr() refuses to assign to them.
        if (w == "pi" || w == "linefeed" || w == "tab" || w == "space" || w == "quote") {
            advance();
            auto n = node(K::Constant, first);
            n->text = w;
            return n;
        }
        if (w == "current" && wordAt(1, "date"))
            compileError(errOSASyntaxError, "Dates are not supported by this scripting component.", first.start,
                         at(1).end);
        // Property of something: words then "of".
        size_t k = 0;
        // Looks ahead for up to four names followed by "of", so "home address of r" is one
        // property. From the second word on, "buttons" and "default" end the name; otherwise
        // "display dialog msg buttons choices of r" would be read as a property called "msg
        // buttons choices".
        while (k < 4 && plainIdent(at(k)) && (k == 0 || (at(k).text != "buttons" && at(k).text != "default")))
            ++k;
        if (k >= 1 && wordAt(k, "of")) {
            auto n = node(K::Prop, first);
            n->text = propertyWords();
            expectWord("of");
            return with(std::move(n), postfix());
        }
        advance();
        return call(first);
    }

    // A variable, or a handler call when "(" follows.
    std::unique_ptr<Node> call(const Tok &nameTok) {
        // The lexer does not record blanks, so "f (1)" is a call just like "f(1)". The arguments
        // become the kids in order, and line ends are allowed between them.
        if (op("(")) {
            advance();
            auto n = node(K::Call, nameTok);
            n->text = nameTok.text;
            skipNewlines();
            if (!acceptOp(")")) {
                do {
                    skipNewlines();
                    n->kids.push_back(expression());
                    skipNewlines();
                } while (acceptOp(","));
                expectOp(")");
            }
            n->end = prev().end;
            return n;
        }
        auto v = node(K::Var, nameTok);
        v->text = nameTok.text;
        return v;
    }

    std::unique_ptr<Node> listOrRecord() {
        const Tok first = cur();
        advance();
        skipNewlines();
        // Empty braces are a list; there is no way to tell an empty record from it.
        if (acceptOp("}")) return node(K::ListLit, first);
        // Looks past a run of words for a colon. "{first name:1}" is a record and "{a, b}" is a
        // list. The first entry decides for the whole literal, so each later entry of a record
        // needs a label too.
        size_t k = 0;
        while (at(k).type == T::Ident)
            ++k;
        bool record = k > 0 && at(k).type == T::Op && at(k).text == ":";
        auto n = node(record ? K::RecordLit : K::ListLit, first);
        std::set<std::string> labels;
        do {
            skipNewlines();
            if (record) {
                const Tok labelTok = cur();
                std::string label;
                while (cur().type == T::Ident) {
                    if (!label.empty()) label += ' ';
                    label += cur().text;
                    advance();
                }
                if (label.empty()) expected("label");
                if (!labels.insert(label).second)
                    compileError(errOSASyntaxError, "The label " + quoted(label) + " is used more than once.",
                                 labelTok.start, prev().end);
                expectOp(":");
                if (!n->text.empty()) n->text += '\n';
                // The labels share the node's text, separated by line ends, and match the kids by
                // position: {name:"A", age:3} gives "name", a line end and "age", with the kids
                // "A" and 3. This split is unambiguous because an identifier cannot contain a line
                // end.
                n->text += label;
            }
            n->kids.push_back(expression());
            skipNewlines();
        } while (acceptOp(","));
        if (!acceptOp("}")) expected(quoted(",") + " or " + quoted("}"));
        n->end = prev().end;
        return n;
    }

    // Fills five fixed positions: the prompt, the buttons, the default button, the title and the
    // default answer. The clauses may come in any order in the source.
    std::unique_ptr<Node> dialog() {
        auto n = node(K::Dialog, cur());
        advance();
        advance();
        n->kids.push_back(expression());
        for (int k = 0; k < 4; ++k)
            n->kids.push_back(nullptr);
        auto set = [&](size_t slot, const char *what) {
            // A slot stays null until its clause is seen, which is how a repeated clause is
            // noticed.
            if (n->kids[slot])
                compileError(errOSASyntaxError, quoted(what) + " is given more than once.", cur().start, cur().end);
            n->kids[slot] = expression();
        };
        for (;;) {
            if (acceptWord("buttons")) {
                set(1, "buttons");
            } else if (word("default") && wordAt(1, "button")) {
                advance();
                advance();
                set(2, "default button");
            } else if (word("with") && wordAt(1, "title")) {
                advance();
                advance();
                set(3, "with title");
            } else if (word("default") && wordAt(1, "answer")) {
                advance();
                advance();
                set(4, "default answer");
            } else if (word("with") && wordAt(1, "icon")) {
                advance();
                advance();
                if (!acceptWord("note") && !acceptWord("caution") && !acceptWord("stop"))
                    expected("note, caution or stop");
            } else if (word("giving") || word("cancel") || word("hidden")) {
                compileError(errOSASyntaxError,
                             "This option of " + quoted("display dialog") +
                                 " is not supported by this scripting component.",
                             cur().start, cur().end);
            } else {
                // An unknown word ends the clauses without an error here; whoever called goes on
                // from it, so a dialog can be part of a larger expression.
                break;
            }
        }
        // Empty slots become None nodes, so that code walking the tree meets no null kid.
        for (auto &kid : n->kids)
            if (!kid) kid = none();
        n->end = prev().end;
        return n;
    }

    std::unique_ptr<Node> pathTo() {
        auto n = node(K::PathTo, cur());
        advance();
        advance();
        const Tok start = cur();
        std::vector<std::string> words;
        // Copies up to three words without consuming them, since it is not yet known how many
        // belong to the folder name.
        for (size_t k = 0; at(k).type == T::Ident && k < 3; ++k)
            words.push_back(at(k).text);
        const FolderName *best = nullptr;
        size_t bestLen = 0;
        for (const auto &f : kFolders) {
            std::string phrase;
            for (size_t len = 1; len <= words.size(); ++len) {
                phrase += (len > 1 ? " " : "") + words[len - 1];
                // Keeps the longest phrase that fits. For "application support folder" both the
                // two-word and the three-word entries match, and the longer one wins. For "desktop
                // as text" only the first word matches, and "as text" stays for asExpr().
                if (phrase == f.words && len > bestLen) {
                    best = &f;
                    bestLen = len;
                }
            }
        }
        if (!best) {
            if (word("me"))
                compileError(errOSASyntaxError, quoted("path to me") + " is not supported by this scripting component.",
                             start.start, start.end);
            expected("folder name");
        }
        for (size_t k = 0; k < bestLen; ++k)
            advance();
        // Stores the phrase and not the type; folderType() turns it into the type later. The op is
        // 1, 2 or 3 for the user, local or system domain.
        n->text = best->words;
        if (acceptWord("from")) {
            if (acceptWord("user"))
                n->op = 1;
            else if (acceptWord("local"))
                n->op = 2;
            else if (acceptWord("system"))
                n->op = 3;
            else
                expected("user, local or system");
            expectWord("domain");
        }
        n->end = prev().end;
        return n;
    }
};

} // namespace

// Runs the lexer, the parser and then prepare(). The result says whether out can be used; on
// false, error holds the first problem found. The lexer fills out.lineStarts as it goes, so lines
// it had reached before an error are already in the table for lineColumn().
bool compile(const std::string &source, Program &out, ScriptError &error) {
    out = Program();
    try {
        // Checked before lexing, so an oversized script costs no work. The range 0 to 0 points at
        // the start because no single place is to blame.
        if (source.size() > kMaxSourceBytes) compileError(errOSASyntaxError, "The script is too large.", 0, 0);
        std::vector<Tok> toks = Lexer(source, out.lineStarts).run();
        out.root = Parser(std::move(toks)).script();
    } catch (const CompileError &e) {
        error = e.e;
        return false;
    }
    if (!prepare(out, error)) { // only a tree too deep for the checker gets here
        error = {errOSASyntaxError, "The script is nested too deeply.", 0, 0};
        return false;
    }
    return true;
}

// Needs the exact phrase as it stands in the table, which is what pathTo() stores. Other words
// give null, so the caller must check. The returned string is static and must not be freed.
const char *folderType(const std::string &words) {
    for (const auto &f : kFolders)
        if (words == f.words) return f.type;
    return nullptr;
}

void Program::lineColumn(int32_t offset, int &line, int &column) const {
    auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    // An empty table or an offset before the first start would step back in front of the table, so
    // both are treated as the first line.
    size_t index = it == lineStarts.begin() ? 0 : size_t(it - lineStarts.begin() - 1);
    line = int(index) + 1;
    column = int(offset - (lineStarts.empty() ? 0 : lineStarts[index])) + 1;
}

} // namespace osa
