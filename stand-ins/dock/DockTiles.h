// The Dock's application tiles as its preferences hold them.
#pragma once

#include <QString>
#include <QVector>

struct DockTile {
    QString label;        // "file-label" as stored
    QString shownLabel;   // the label, or the item's name when there is none
    QString storedPath;   // "_CFURLString" as stored
    QString resolvedPath; // where the alias finds the item now; empty when it does not
    bool resolved() const { return !resolvedPath.isEmpty(); }
};

// "persistent-apps" of "com.apple.dock", read fresh from the file, in list
// order; entries that are not tiles are left out.
QVector<DockTile> ReadDockTiles();

// A Dock that has never run has no preferences: it writes empty lists once,
// as the user's first Dock. An existing list is never rewritten.
void WriteFirstDockPreferences();

// Removes the tile from "persistent-apps" as the file holds it now (the first
// entry with its label and path, so that an edit made since the Dock started
// is kept) and writes the list back: the user changed the Dock.
bool RemoveDockTile(const DockTile &tile);
