// The Carbon objects of an interface file, read and checked whole: windows
// with their controls, and menu bars with their menus. Nothing here makes
// widgets; HIToolboxNib.cpp builds them from a checked description.
#pragma once

#include <Carbon/Controls.h>

#include <cstddef>
#include <string>
#include <vector>

namespace xcnib {

enum class Kind { Window, MenuBar, Menu, MenuItem, PushButton, EditText, StaticText, CheckBox, RadioButton, UserPane };

struct Node {
    Kind kind = Kind::Window;
    std::string name; // top-level objects
    std::string title;
    std::string text;
    std::string keyEquivalent;
    Rect bounds{}; // windows: content on the screen; controls: in the window's content
    bool hasBounds = false;
    ControlID id{};
    UInt32 command = 0;
    SInt32 value = 0;
    bool enabled = true;
    bool hidden = false;
    bool separator = false;
    std::vector<Node> children; // a window's or pane's controls, a bar's menus, a menu's items
    std::vector<Node> submenu;  // an item's submenu: none or one
};

struct Description {
    std::vector<Node> objects; // the Carbon objects at the top, each named
    // The top-level object of that name, or null.
    const Node *find(const std::string &name) const;
};

// Reads the bytes of an interface file (a property list). Objects that
// carry a Cocoa "Class" are left to the Cocoa loader. False, with the
// reason, when the bytes are not a valid file. The limits are those of
// the Cocoa loader (xnib in AppKit/NSNibLoading.h).
bool read(const void *bytes, size_t length, Description &out, std::string *why = nullptr);

} // namespace xcnib
