/*
 * Builds XML property-list text from nested pieces: the value functions return finished fragments,
 * plArray and plDict join them, and plDocument puts the header and root element around one. Text
 * is escaped where it enters, in plString and for dictionary keys, so fragments are passed on
 * untouched.
 */
#include <TestSupport/Files.h>
#include <TestSupport/PropertyListText.h>

namespace xtest {

namespace {
std::string escape(const std::string &s) {
    std::string out;
    // One pass over the input, so an ampersand that it adds is not escaped again: a<b&c becomes
    // a&lt;b&amp;c.
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}
} // namespace

std::string plString(const std::string &s) { return "<string>" + escape(s) + "</string>"; }
std::string plInteger(long long v) { return "<integer>" + std::to_string(v) + "</integer>"; }
std::string plBool(bool v) { return v ? "<true/>" : "<false/>"; }

std::string plArray(const std::vector<std::string> &items) {
    std::string out = "<array>";
    for (const auto &i : items)
        out += i;
    return out + "</array>";
}

std::string plStrings(const std::vector<std::string> &strings) {
    std::vector<std::string> items;
    for (const auto &s : strings)
        items.push_back(plString(s));
    return plArray(items);
}

// Values must be finished fragments, since just the keys are escaped here. Entries keep the given
// order, repeated keys included.
std::string plDict(const std::vector<std::pair<std::string, std::string>> &entries) {
    std::string out = "<dict>";
    for (const auto &[k, v] : entries)
        out += "<key>" + escape(k) + "</key>" + v;
    return out + "</dict>";
}

std::string plDocument(const std::string &rootValue) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n" +
           rootValue + "\n</plist>\n";
}

void writePlist(const std::string &path, const std::string &rootValue) { writeFile(path, plDocument(rootValue)); }

} // namespace xtest
