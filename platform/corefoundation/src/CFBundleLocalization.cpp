// Localization names and the user's language preferences.
#include "CFBundleInternal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace xloc {
namespace {

// The old English names of lproj folders and the codes they stand for.
struct OldName {
    // Compared with the whole name, ignoring case, and after hyphens have become underscores.
    const char *name;
    // Returned by canonical as it stands, with no further case folding, so each code has to be
    // written in canonical form already: lower-case language, upper-case region, as in pt_BR.
    const char *code;
};
constexpr OldName kOldNames[] = {
    {"English", "en"}, {"French", "fr"},     {"German", "de"},  {"Italian", "it"},  {"Dutch", "nl"},
    {"Spanish", "es"}, {"Japanese", "ja"},   {"Swedish", "sv"}, {"Danish", "da"},   {"Norwegian", "no"},
    {"Finnish", "fi"}, {"Portuguese", "pt"}, {"Korean", "ko"},  {"Russian", "ru"},  {"Polish", "pl"},
    {"Czech", "cs"},   {"Hungarian", "hu"},  {"Greek", "el"},   {"Turkish", "tr"},  {"Hebrew", "he"},
    {"Arabic", "ar"},  {"Icelandic", "is"},  {"Catalan", "ca"}, {"Croatian", "hr"}, {"Romanian", "ro"},
    {"Slovak", "sk"},  {"Ukrainian", "uk"},  {"Thai", "th"},    {"Chinese", "zh"},  {"Brazilian", "pt_BR"},
};

// The length test comes first, so the loop can index both strings up to n. The casts to unsigned
// char are needed because tolower is undefined for negative char values, which bytes of non-ASCII
// names can be.
bool equalsIgnoringCase(const std::string &a, const char *b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Expects a name that canonical has already processed, since only an underscore is looked for.
// Without one, find gives npos and the whole name is kept: "de_DE" and "de" both give "de".
std::string base(const std::string &canonicalName) { return canonicalName.substr(0, canonicalName.find('_')); }

// "de_DE.UTF-8@euro" -> "de_DE"; empty for the C locale.
std::string localeTag(const char *value) {
    if (!value) return {};
    std::string v(value);
    v = v.substr(0, v.find_first_of(".@"));
    if (v.empty() || v == "C" || v == "POSIX") return {};
    return v;
}

} // namespace

// Old names are tried before the split, so "Brazilian" gives "pt_BR" at once. Otherwise the
// language part is lowered and the rest is cased by its length: "zh-hans" becomes "zh_Hans",
// "DE-at" becomes "de_AT".
std::string canonical(const std::string &name) {
    std::string n = name;
    std::replace(n.begin(), n.end(), '-', '_');
    for (const OldName &o : kOldNames)
        if (equalsIgnoringCase(n, o.name)) return o.code;
    size_t cut = n.find('_');
    std::string lang = n.substr(0, cut);
    std::transform(lang.begin(), lang.end(), lang.begin(), [](unsigned char c) { return std::tolower(c); });
    if (cut == std::string::npos) return lang;
    std::string rest = n.substr(cut + 1);
    if (rest.size() == 4) { // a script: Hans
        rest[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        for (size_t i = 1; i < rest.size(); ++i)
            rest[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[i])));
    } else {
        std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::toupper(c); });
    }
    return lang + "_" + rest;
}

std::vector<std::string> userLanguages() {
    std::vector<std::string> tags;
    // Keeps the first occurrence only, so order means priority. An empty tag, from an unset
    // variable, the C locale or an empty list item, is dropped here.
    auto add = [&](const std::string &t) {
        if (!t.empty() && std::find(tags.begin(), tags.end(), t) == tags.end()) tags.push_back(t);
    };
    if (const char *list = std::getenv("LANGUAGE")) {
        std::string all(list);
        size_t start = 0;
        // With "de:en" (size 5) the pieces start at 0 and 3; the last one sets start to 6, which
        // ends the loop. The <= lets a trailing empty piece through, and add discards it.
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            add(localeTag(all.substr(start, end - start).c_str()));
            start = end + 1;
        }
    }
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        add(localeTag(std::getenv(var)));
    return tags;
}

// The result holds entries spelled as in available, since they name folders. For available {en,
// de_AT, German, de} and preferences {de_DE, en}, nothing matches de_DE itself, the bare "de" adds
// de and then German, and the region pass adds de_AT; en is left out because German answered
// first.
std::vector<std::string> preferred(const std::vector<std::string> &available,
                                   const std::vector<std::string> &preferences, const std::string &developmentRegion) {
    std::vector<std::string> result;
    if (available.empty()) return result;
    auto add = [&](const std::string &entry) {
        if (std::find(result.begin(), result.end(), entry) == result.end()) result.push_back(entry);
    };
    // Entries that stand for the tag: the same name first, then equivalents.
    auto addMatches = [&](const std::string &tag) {
        std::string want = canonical(tag);
        for (const std::string &a : available)
            if (a == tag) add(a);
        for (const std::string &a : available)
            if (canonical(a) == want) add(a);
    };

    // The preferences grouped by language, in the order the languages first
    // appear; each group lists its tags as given, then the bare language.
    std::vector<std::vector<std::string>> groups;
    for (const std::string &p : preferences) {
        std::string lang = base(canonical(p));
        // x[0] is always there, because a group is created with one tag. Preferences {de_DE, en,
        // de} give the groups {de_DE, de} and {en}, so a later "de" still ranks ahead of "en".
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const std::vector<std::string> &x) { return base(canonical(x[0])) == lang; });
        if (g == groups.end()) {
            groups.push_back({p});
        } else if (std::find(g->begin(), g->end(), p) == g->end()) {
            g->push_back(p);
        }
    }
    for (const auto &group : groups) {
        std::string lang = base(canonical(group[0]));
        for (const std::string &tag : group)
            addMatches(tag);
        addMatches(lang);
        // Other regions of the same language come last.
        for (const std::string &a : available)
            if (base(canonical(a)) == lang) add(a);
        // Stops at the first language with a match, so the result never mixes two preferred
        // languages.
        if (!result.empty()) return result;
    }
    // The result is still empty here; each fallback runs only if the one before found nothing.
    // front() is valid because an empty available returned early.
    if (!developmentRegion.empty()) addMatches(developmentRegion);
    if (result.empty()) addMatches("en");
    if (result.empty()) result.push_back(available.front());
    return result;
}

} // namespace xloc
