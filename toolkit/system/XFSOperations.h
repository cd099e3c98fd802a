// File-system operations on FSRefs: a breadth-first hierarchy walk, folder
// iteration, file creation from a template, whole-fork reads, writes and
// copies, Mach-O detection and Finder label colours.
//
// Replacing is never done by deleting first: FSWriteFileFork reserves the
// space it needs before it overwrites anything, and FSCopyFile builds the copy
// under a temporary name beside the destination and swaps it in only when both
// forks were copied. Failures answer false, null or 0 and log nothing.
#pragma once

#include <Carbon/Files.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFString.h>

// The walk's callback: the item, its descend flag (true on entry; clear it to
// keep the walk out of the item), its depth (0 for the start) and the user
// pointer. Answer false to stop the whole walk.
typedef Boolean (*FSEnumerateHierarchyProc)(const FSRef *ref, Boolean *descend, UInt32 depth, void *user);

// Every item of depth d before any of depth d + 1; symbolic links are visited
// but never entered. False only for a null argument or when the walk could not
// allocate its lists.
Boolean FSEnumerateHierarchy(const FSRef *start, FSEnumerateHierarchyProc proc, void *user);

// A flat iterator (closed with FSCloseIterator), or null.
FSIterator FSIteratorOpen(const FSRef *folder, UInt32 flags);
// One more item's reference into out.
Boolean FSIteratorIterate(FSIterator iterator, FSRef *out);

// A new file named name in folder, with the template's settable catalog
// information when one is given and readable. False when the name is taken.
Boolean FSCreateFile(const FSRef *folder, CFStringRef name, const FSRef *templateRef, FSRef *out);

// The whole fork, owned by the caller (an empty fork gives an empty buffer),
// or null; forks of 2 GiB or more are refused (as by FSCopyFileFork).
CFMutableDataRef FSReadFileFork(const FSRef *ref, const HFSUniStr255 *forkName);
// The fork now holds exactly data. The space is reserved first, so a full
// device leaves the old contents as they were; every write's count is checked.
Boolean FSWriteFileFork(const FSRef *ref, const HFSUniStr255 *forkName, CFDataRef data);
Boolean FSCopyFileFork(const FSRef *source, const FSRef *destination, const HFSUniStr255 *forkName);
// Copies the file with both forks to folder/name. A file of that name is
// replaced only once the copy is whole (a failed copy leaves it as it was);
// where nothing was there, the new file stays even when a fork could not be
// copied. A folder of that name is deleted first when empty; one that holds
// items makes the copy fail. Refuses to copy a file onto itself. out receives
// the new file's reference.
Boolean FSCopyFile(const FSRef *source, const FSRef *folder, CFStringRef name, FSRef *out);

// The data fork begins with a Mach-O signature (either byte order, 32 or
// 64 bits, or a universal file).
Boolean FSIsMachOBinary(const FSRef *ref);

enum { kLabelColorCount = 8 };
extern const UInt8 kLabelColor[kLabelColorCount];
extern const UInt32 machoMagics[7];

UInt32 LabelColorValueToIndex(UInt8 value);
UInt8 LabelColorIndexToValue(UInt32 index);
UInt8 FSGetLabelColorValue(const FSRef *ref);
Boolean FSSetLabelColorValue(const FSRef *ref, UInt8 value);
UInt32 FSGetLabelColorIndex(const FSRef *ref);
Boolean FSSetLabelColorIndex(const FSRef *ref, UInt32 index);
