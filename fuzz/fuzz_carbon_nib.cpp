// libFuzzer target of the reader of Carbon objects in interface files
// (platform/carbon/src/NibReader.cpp): every input is refused with a reason,
// or read into a description that keeps the reader's promises.
#include "NibReader.h"

#include <AppKit/NSNibLoading.h>

#include <cstdint>
#include <cstdlib>
#include <set>

namespace {

// Feeds the input to xcnib::read and aborts when the outcome breaks a rule. A refusal needs a
// reason and an empty object list. After an accepted input, the top objects are tested for kind
// and name, and check then walks each one's children and submenu. Any kind other than the four
// window and menu kinds counts as a control here, including one added later.
bool isControl(xcnib::Kind k) {
    using xcnib::Kind;
    return k != Kind::Window && k != Kind::MenuBar && k != Kind::Menu && k != Kind::MenuItem;
}

void check(const xcnib::Node &n, size_t depth) {
    using xcnib::Kind;
    // Top objects start at depth 0; a depth of kMaxDepth + 1 still passes and kMaxDepth + 2
    // aborts.
    if (depth > xnib::kMaxDepth + 1) abort();
    // Equal edges pass, so an empty rectangle is accepted.
    if (n.hasBounds && (n.bounds.bottom < n.bounds.top || n.bounds.right < n.bounds.left)) abort();
    if (isControl(n.kind) && !n.hasBounds) abort();
    if (n.submenu.size() > 1 || (!n.submenu.empty() && n.kind != Kind::MenuItem)) abort();
    for (const xcnib::Node &c : n.children) {
        switch (n.kind) {
        case Kind::Window:
        case Kind::UserPane:
            if (!isControl(c.kind)) abort();
            break;
        case Kind::MenuBar:
            if (c.kind != Kind::Menu) abort();
            break;
        case Kind::Menu:
            if (c.kind != Kind::MenuItem) abort();
            break;
        // Reached only from inside the loop, so a node of another kind passes as long as it has no
        // children.
        default:
            abort(); // nothing else holds objects
        }
        check(c, depth + 1);
    }
    for (const xcnib::Node &m : n.submenu) {
        if (m.kind != Kind::Menu) abort();
        check(m, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    xcnib::Description description;
    std::string why;
    if (!xcnib::read(data, size, description, &why)) {
        if (why.empty() || !description.objects.empty()) abort();
        return 0;
    }
    std::set<std::string> names;
    for (const xcnib::Node &n : description.objects) {
        if (n.kind != xcnib::Kind::Window && n.kind != xcnib::Kind::MenuBar) abort();
        // The insert fails on a repeated name, and find must return this very object, not an equal
        // one.
        if (n.name.empty() || !names.insert(n.name).second || description.find(n.name) != &n) abort();
        check(n, 0);
    }
    return 0;
}
