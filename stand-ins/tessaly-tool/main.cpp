// tessaly: lists, adds, removes and checks the records of the product
// registry, for installer authors and for tests.
#include <Tessaly/Tessaly.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The text is both the printf argument of usage() and what --help prints, so the option names,
// flag names and exit statuses here have to follow parse(), parseFlags() and the return values of
// the commands.
const char *kUsage = "Usage: tessaly [--database FILE] COMMAND ...\n"
                     "  list                          one line per record, tab-separated: group, name,\n"
                     "                                language, region, version, flags, creator, path\n"
                     "  add GROUP NAME [VERSION]      records a product (replacing its version and flags)\n"
                     "      [--language L] [--region R] [--flags F[,F...]] [--path APP] [--creator CODE]\n"
                     "  remove GROUP NAME             removes the product in one locale\n"
                     "      [--language L] [--region R] [--any-locale]\n"
                     "  check GROUP NAME              runs the installers' checks and prints their answer\n"
                     "      [--version V] [--lower V] [--language L] [--region R] [--flags F[,F...]]\n"
                     "  path                          prints the database the registry uses\n"
                     "Flags: additional, charged, registration, update, uncheck_region, uncheck_language,\n"
                     "reserved1, reserved2, or a number (0x40). The database is TESSALY_DATABASE, else\n"
                     "~/Library/Application Support/Tessaly/products.sqlite3.\n"
                     "Exit status: 0 done, 1 the registry refused or has no such product, 2 usage.\n";

// Hands back status 2, so that a caller can report and leave with one return statement.
int usage(const std::string &message) {
    fprintf(stderr, "tessaly: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Reads TessalyLastError() itself, so it has to be called right after the registry call that
// failed, before another one replaces the text.
int failed(const char *what) {
    fprintf(stderr, "tessaly: %s: %s\n", what, TessalyLastError());
    return 1;
}

struct Options {
    // The arguments that are not options, in order: words[0] is the command, words[1] the group,
    // words[2] the name and, for add, words[3] the version.
    std::vector<std::string> words;
    std::string language, region, version, lower, path, creator;
    // hasVersion and hasLower keep an option given as "" apart from one that was left out; check()
    // treats the two cases differently.
    bool hasVersion = false, hasLower = false, anyLocale = false;
    uint8_t flags = 0;
};

// Each item is ORed into flags, so lists and repeated --flags options add up: "update,0x40" gives
// 0x10 | 0x40 = 0x50. After a failure flags may already hold the items before the bad one.
bool parseFlags(const std::string &text, uint8_t &flags, std::string &error) {
    static const struct {
        const char *name;
        uint8_t bit;
    } names[] = {{"additional", kProductInfoAdditional},        {"charged", kProductInfoCharged},
                 {"registration", kProductInfoRegistration},    {"update", kProductInfoUpdate},
                 {"uncheck_region", kProductInfoUncheckRegion}, {"uncheck_language", kProductInfoUncheckLanguage},
                 {"reserved1", kProductInfoReserved1},          {"reserved2", kProductInfoReserved2}};
    size_t start = 0;
    // The comparison includes the end of the text, so a trailing comma yields one more, empty
    // item. For "update," the comma is at 6, start becomes 7, which equals the size, and the empty
    // item is refused below.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool known = false;
        for (const auto &n : names)
            if (item == n.name) {
                flags |= n.bit;
                known = true;
            }
        if (!known) {
            char *end = nullptr;
            // Base 0 takes the usual C prefixes: 0x40, 64 and 0100 are the same number.
            const unsigned long v = strtoul(item.c_str(), &end, 0);
            // An empty item needs its own test because strtoul returns 0 for it and leaves end at
            // the terminator. A character left at end means trailing text, as in "0x40z", and the
            // limit of 0xFF keeps the cast below from dropping bits.
            if (item.empty() || *end || v > 0xFF) {
                error = "unknown flag \"" + item + "\"";
                return false;
            }
            flags |= uint8_t(v);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Options and words may come in any order. The first argument that is wrong ends the parsing with
// error set, and o then holds what was read before it.
bool parse(int argc, char **argv, int first, Options &o, std::string &error) {
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument whatever it looks like and moves i past it, so "--path --region"
        // makes "--region" the path.
        auto value = [&](std::string &into) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (arg == "--language") {
            if (!value(o.language)) return false;
        } else if (arg == "--region") {
            if (!value(o.region)) return false;
        } else if (arg == "--version") {
            if (!value(o.version)) return false;
            o.hasVersion = true;
        } else if (arg == "--lower") {
            if (!value(o.lower)) return false;
            o.hasLower = true;
        } else if (arg == "--path") {
            if (!value(o.path)) return false;
        } else if (arg == "--creator") {
            if (!value(o.creator)) return false;
            // add() packs the code into 32 bits, one byte for each character, which is why the
            // length has to be exactly four.
            if (o.creator.size() != 4) {
                error = "--creator needs four characters";
                return false;
            }
        } else if (arg == "--flags") {
            std::string text;
            if (!value(text) || !parseFlags(text, o.flags, error)) return false;
        } else if (arg == "--any-locale") {
            o.anyLocale = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A single "-" does not get here, since the test asks for more than one character; it
            // counts as a word.
            error = "unknown option " + arg;
            return false;
        } else {
            o.words.push_back(arg);
        }
    }
    return true;
}

// Fills text into a field: terminated (group, name) or space-padded.
bool fill(char *field, size_t size, const std::string &text, bool terminated, const char *what, std::string &error) {
    // A terminated field gives up one byte for its NUL: 31 characters fit in the 32 of a group,
    // while all 4 bytes of a region can be used.
    if (text.size() > (terminated ? size - 1 : size)) {
        error = std::string(what) + " \"" + text + "\" is too long";
        return false;
    }
    // No NUL is written for a terminated field. It comes from the caller having zeroed the record
    // first, as recordOf() does.
    if (!terminated) memset(field, ' ', size);
    memcpy(field, text.data(), text.size());
    return true;
}

// The version is a parameter of its own because add takes it from the words and check from
// --version. On failure r may be filled in part, and error says which value was refused.
bool recordOf(const Options &o, const std::string &version, product_info &r, std::string &error) {
    memset(&r, 0, sizeof r);
    if (o.words.size() < 3) {
        error = "GROUP and NAME are needed";
        return false;
    }
    // The chain stops at the first value that does not fit, so error names that one. A language or
    // region that was not given becomes four spaces.
    if (!fill(r.group, sizeof r.group, o.words[1], true, "the group", error) ||
        !fill(r.name, sizeof r.name, o.words[2], true, "the name", error) ||
        !fill(r.language, sizeof r.language, o.language, false, "the language", error) ||
        !fill(r.region, sizeof r.region, o.region, false, "the region", error))
        return false;
    // An empty version has to leave the zero bytes of the memset, which mean "no version"; fill()
    // would turn them into spaces.
    if (!version.empty() && !fill(r.version, sizeof r.version, version, false, "the version", error)) return false;
    // The field has four bytes, so fill() accepts "1234"; the limit for a version is three
    // characters, and this test enforces it.
    if (version.size() > 3) {
        error = "the version \"" + version + "\" is longer than 3 characters";
        return false;
    }
    r.flags = o.flags;
    return true;
}

// The callback that TessalyListProducts() calls for a record; the context is not used.
void printEntry(const tessaly_entry *e, void *) {
    // An empty column is shown as "-", so that each line keeps its eight tab-separated columns.
    auto field = [](const char *s) { return *s ? s : "-"; };
    // The initializer zeroes the rest of the array, so creator[4] still ends the text once the
    // four bytes are copied in, highest byte first: 0x41424344 prints as "ABCD". A creator of 0
    // leaves the "-".
    char creator[5] = "-";
    if (e->creator)
        for (int i = 0; i < 4; ++i)
            creator[i] = char((e->creator >> (24 - 8 * i)) & 0xFF);
    printf("%s\t%s\t%s\t%s\t%s\t0x%02X\t%s\t%s\n", e->group, e->name, field(e->language), field(e->region),
           field(e->version), e->flags, creator, field(e->path));
}

int add(const Options &o) {
    if (o.words.size() > 4) return usage("add takes GROUP NAME [VERSION]");
    std::string error;
    product_info r;
    if (!recordOf(o, o.words.size() > 3 ? o.words[3] : std::string(), r, error)) return usage(error);
    product_info previous;
    // Without --path only the product is recorded, and a --creator that was given has no effect.
    if (o.path.empty()) return WriteProductInfo(&r, &previous) ? 0 : failed("add");

    // Zeroing gives the copied path its terminator and leaves 0 for the volume and for an identity
    // that stat() below cannot supply.
    tessaly_location where = {};
    if (o.path.size() >= sizeof where.path) return usage("the path is too long");
    memcpy(where.path, o.path.c_str(), o.path.size());
    struct stat st, parent;
    // The text before the last slash: "/Applications/A.app" gives "/Applications". For "/A.app" it
    // is empty, and the stat() of the parent uses "/" instead.
    std::string folder = o.path.substr(0, o.path.find_last_of('/') == std::string::npos ? 0 : o.path.find_last_of('/'));
    // An application that does not exist is no error: the path is recorded with a node of 0. The
    // cast keeps the low 32 bits of the inode number.
    if (stat(o.path.c_str(), &st) == 0) where.node_id = uint32_t(st.st_ino);
    if (stat(folder.empty() ? "/" : folder.c_str(), &parent) == 0) where.parent_id = uint32_t(parent.st_ino);
    uint32_t creator = 0;
    // Packs the first character into the highest byte, the order printEntry() unpacks. With no
    // --creator the loop does not run and the code stays 0.
    for (char c : o.creator)
        creator = (creator << 8) | uint8_t(c);
    if (!WriteProductRecord(&r, &previous, r.name, &where, &creator)) return failed("add");
    return 0;
}

int remove(const Options &o) {
    if (o.words.size() != 3) return usage("remove takes GROUP NAME");
    std::string error;
    product_info r;
    if (!recordOf(o, "", r, error)) return usage(error);
    unsigned removed = 0;
    if (!TessalyRemoveProduct(&r, o.anyLocale, &removed)) return failed("remove");
    // The registry counts a removal that matched nothing as a success, so the count has to be
    // looked at to report it with status 1.
    if (removed == 0) {
        fprintf(stderr, "tessaly: remove: no such product\n");
        return 1;
    }
    return 0;
}

// The answers of the checks go to the output, one line each with the answer and the result code in
// hex; they do not change the exit status.
int check(const Options &o) {
    if (o.words.size() != 3) return usage("check takes GROUP NAME");
    std::string error;
    product_info r;
    if (!recordOf(o, o.version, r, error)) return usage(error);
    // With --lower "" these stay zero bytes; otherwise fill() pads with spaces, so "1" becomes "1"
    // and three spaces.
    char lower[4] = {0, 0, 0, 0};
    if (o.hasLower && !o.lower.empty() && !fill(lower, sizeof lower, o.lower, false, "the lower version", error))
        return usage(error);
    product_info current;
    uint32_t code = 0;
    uint8_t ok = ChkLanguageRelatedProduct(&r, &current, &code);
    printf("ChkLanguageRelatedProduct\t%d\t0x%08" PRIX32 "\n", ok, code);
    if (o.hasVersion) {
        // A null pointer tells the check that no lowest version was given, which differs from
        // passing four zero bytes.
        ok = ChkVersionProduct(&r, o.hasLower ? lower : nullptr, &current, &code);
        printf("ChkVersionProduct\t%d\t0x%08" PRIX32 "\n", ok, code);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    int first = 1;
    if (argc > 1 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        fputs(kUsage, stdout);
        return 0;
    }
    // --database counts only as the first argument, since parse() does not know it. The variable
    // has to be set before any registry call, because the path is looked up from the environment,
    // and it replaces a value already there.
    if (argc > 2 && !strcmp(argv[1], "--database")) {
        setenv("TESSALY_DATABASE", argv[2], 1);
        first = 3;
    }
    Options o;
    std::string error;
    if (!parse(argc, argv, first, o, error)) return usage(error);
    if (o.words.empty()) return usage("a command is needed");
    const std::string &command = o.words[0];
    if (command == "list") {
        if (o.words.size() != 1) return usage("list takes no arguments");
        return TessalyListProducts(printEntry, nullptr) ? 0 : failed("list");
    }
    if (command == "add") return add(o);
    if (command == "remove") return remove(o);
    if (command == "check") return check(o);
    if (command == "path") {
        char path[4096];
        if (!TessalyDatabasePath(path, sizeof path)) return failed("path");
        puts(path);
        return 0;
    }
    return usage("unknown command " + command);
}
