// Files and folders as the tests make and inspect them, without the code
// under test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace xtest {

// Writes a file afresh (an item already there is replaced, not followed),
// making its missing parent folders; a test failure when it cannot.
void writeFile(const std::string &path, const std::string &contents = "", mode_t mode = 0644);
// The whole file; empty when it cannot be read.
std::string readFile(const std::string &path);
// One folder (its parent must exist); a test failure when it cannot be made.
void makeFolder(const std::string &path, mode_t mode = 0755);
// The item itself exists (a link is not followed).
bool exists(const std::string &path);
// Permission bits of the item itself; (mode_t)-1 when there is none.
mode_t modeOf(const std::string &path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> namesIn(const std::string &folder);
// Removes an item and, for a folder, everything in it, whatever its modes.
void removeAll(const std::string &path);
// The path with every link resolved; the path itself when it does not exist.
std::string realPath(const std::string &path);
bool isRoot();

// How often needle occurs in text, without overlaps.
size_t countOf(const std::string &text, const std::string &needle);

} // namespace xtest
