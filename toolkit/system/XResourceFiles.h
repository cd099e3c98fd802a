// Resource files opened as the current resource file, version resources and
// Pascal-string copies.
#pragma once

#include <Carbon/Files.h>
#include <Carbon/Resources.h>

// The resource file that was current when the first file was opened here
// (-1 until then); RFClose makes it current again.
extern ResFileRefNum gAppResRef;

// Opens the file's resource fork (for writing: read and write, the fork made
// first when missing) and makes it current; -1 on failure.
ResFileRefNum RFOpen(const FSRef *ref, Boolean forWriting);
// Closes the file after making gAppResRef current; *refNum becomes -1.
void RFClose(ResFileRefNum *refNum);
// The 'vers' resource of that ID in the current file; the record is zeroed
// first. False for a resource whose strings would run past its end.
Boolean RFGetVersion(ResID resourceID, VersRec *out);
// The length byte and that many characters (the destination holds 256 bytes).
Boolean PascalStringCopy(ConstStr255Param source, StringPtr destination);
