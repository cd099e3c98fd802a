// NSFileManager(XFileManager): every subpath of a folder handed to a plain
// function.
#pragma once

#include <Foundation/NSFileManager.h>

typedef BOOL (*XSubpathFunction)(NSString *folder, NSString *subpath, void *userdata);

namespace XFileManager {

// Calls function for each subpath (the file manager's order) until it answers
// NO. Nothing happens for a nil path or a null function.
void enumerateSubpathsAtPath(NSFileManager *manager, NSString *path, XSubpathFunction function, void *userdata);

} // namespace XFileManager
