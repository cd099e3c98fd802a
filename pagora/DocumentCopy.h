// Copying a document to where the user saves it: a regular file or a whole
// package folder, replacing what is there only once the copy is complete.
#pragma once

#include <string>

namespace DocumentCopy {
// Copies source (a regular file, or a folder such as an RTFD package, copied
// whole with its links kept as links) to destination. The copy is made
// beside the destination first and then swapped in, so an existing item
// is replaced only by a complete copy and stays as it was when copying
// fails. Copying an item onto itself leaves it alone and succeeds.
bool replaceItem(const std::string &source, const std::string &destination);
} // namespace DocumentCopy
