// The Open Scripting Architecture: compiling, storing, loading and running
// scripts through a scripting component (Carbon/Components.h).
//
// The AppleScript component runs the subset of the language described in
// docs/applescript.md. Scripts and values live in the component instance
// under OSAIDs (kOSANullScript is none) until OSADispose or CloseComponent.
//
// Source text (OSACompile) is 'TEXT' in the system encoding
// (CFStringGetSystemEncoding), 'utf8', or 'utxt' (UTF-16 in the machine's
// byte order). Results:
//   OSADisplay      the human form: "text" in quotes, {1, 2, "a"},
//                   {name:"x"}, missing value; as 'TEXT' in the system
//                   encoding when every character fits (typeChar or
//                   typeWildCard asked), else 'utxt'; 'utxt'/'utf8' when asked.
//   OSACoerceToDesc text 'utxt' (or 'TEXT'/'utf8' when asked), integers
//                   'long', reals 'doub', booleans 'bool', lists 'list',
//                   records 'reco' (the label name as 'pnam', other labels in
//                   a 'usrf' list of label, value, ...), files 'fsrf' (an
//                   existing object) or 'furl', missing value 'null'.
// Compile and run errors answer errOSAScriptError; OSAScriptError then gives
// the message (kOSAErrorMessage), the number (kOSAErrorNumber) and the range
// (kOSAErrorRange: a record of keyOSASourceStart and keyOSASourceEnd,
// character offsets into the source, with the 1-based line and column of
// the start under keyXOSASourceLine and keyXOSASourceColumn).
//
// Stored scripts (OSAStore, OSALoad, typeOSAGenericStorage 'scpt') are the
// compiled form, not the source: the magic "XOSA", a version, the length and
// a checksum of the body, then the compiled tree. Anything damaged, of
// another version or not of that form is refused as a whole with
// errOSABadStorageType or errOSACorruptData; nothing of it runs.
#pragma once

#include <Carbon/AppleEvents.h>
#include <Carbon/Components.h>

typedef UInt32 OSAID;
typedef OSErr OSAError;

enum : OSAID { kOSANullScript = 0 };
enum : OSType {
    kOSAComponentType = XFourCC("osa "),
    kOSAGenericScriptingComponentSubtype = XFourCC("scpt"),
    kAppleScriptSubtype = XFourCC("ascr"),
};
enum : DescType {
    typeOSAGenericStorage = XFourCC("scpt"),
    typeOSAErrorRange = XFourCC("erng"),
    typeUserRecordFields = XFourCC("usrf"),
};
enum : AEKeyword {
    kOSAErrorNumber = XFourCC("errn"),
    kOSAErrorMessage = XFourCC("errs"),
    kOSAErrorBriefMessage = XFourCC("errb"),
    kOSAErrorRange = XFourCC("erng"),
    keyOSASourceStart = XFourCC("srcs"),
    keyOSASourceEnd = XFourCC("srce"),
    keyXOSASourceLine = XFourCC("Xlin"),
    keyXOSASourceColumn = XFourCC("Xcol"),
    keyAEUserRecordFields = XFourCC("usrf"),
    pName = XFourCC("pnam"),
};
enum : SInt32 {
    kOSAModeNull = 0,
    kOSAModePreventGetSource = 0x00000001,
    kOSAModeNeverInteract = 0x00000010,
    kOSAModeCanInteract = 0x00000020,
    kOSAModeAlwaysInteract = 0x00000030,
    kOSAModeDontReconnect = 0x00000080,
    kOSAModeCantSwitchLayer = 0x00000040,
    kOSAModeDoRecord = 0x00001000,
    kOSAModeCompileIntoContext = 0x00000002,
    kOSAModeAugmentContext = 0x00000004,
    kOSAModeDisplayForHumans = 0x00000008,
    kOSAModeDontStoreParent = 0x00010000,
};
enum : OSErr {
    errOSACantCoerce = -1700,
    errOSACorruptData = -1702,
    errOSASystemError = -1750,
    errOSAInvalidID = -1751,
    errOSABadStorageType = -1752,
    errOSAScriptError = -1753,
    errOSABadSelector = -1754,
    errOSASourceNotAvailable = -1756,
    errOSANoSuchDialect = -1757,
    errOSADataFormatObsolete = -1758,
    errOSADataFormatTooNew = -1759,
    errOSASyntaxError = -2740,
    errOSASyntaxTypeError = -2741,
    errOSAStackOverflow = -2706,
    errOSAGeneralError = -2700,
    errOSADivideByZero = -2701,
    errOSANumericOverflow = -2702,
    errOSACantAccess = -1728,
    errOSAUndefinedVariable = -2753,
    errOSACantAssign = -10006,
    errOSAHandlerNotFound = -1708,
    errOSAWrongParameterCount = -1721,
    errOSACantCompare = -1726,
};

CF_EXTERN_C_BEGIN
// Compiles source text into a script. With *scriptID other than
// kOSANullScript that script is replaced, else a new ID is stored.
CF_EXPORT OSAError OSACompile(ComponentInstance scriptingComponent, const AEDesc *sourceData, SInt32 modeFlags,
                              OSAID *previousAndResultingScriptID);
// Runs the script's run handler; the result's ID is stored (kOSANullScript
// when the script gives no result). With kOSAModeNeverInteract a dialog is
// error -1713 instead of being shown.
CF_EXPORT OSAError OSAExecute(ComponentInstance scriptingComponent, OSAID compiledScriptID, OSAID contextID,
                              SInt32 modeFlags, OSAID *resultingScriptValueID);
// Hands an event to the script in contextID: ('aevt','oapp') runs the run
// handler (its direct object, a list, is the run handler's parameter),
// ('aevt','odoc') the open handler with the list of files, ('aevt','quit')
// the quit handler; errAEEventNotHandled when the script has none.
CF_EXPORT OSAError OSAExecuteEvent(ComponentInstance scriptingComponent, const AppleEvent *theAppleEvent,
                                   OSAID contextID, SInt32 modeFlags, OSAID *resultingScriptValueID);
CF_EXPORT OSAError OSALoad(ComponentInstance scriptingComponent, const AEDesc *scriptData, SInt32 modeFlags,
                           OSAID *resultingScriptID);
// desiredType typeOSAGenericStorage (or typeWildCard).
CF_EXPORT OSAError OSAStore(ComponentInstance scriptingComponent, OSAID scriptID, DescType desiredType,
                            SInt32 modeFlags, AEDesc *resultingScriptData);
CF_EXPORT OSAError OSADisplay(ComponentInstance scriptingComponent, OSAID scriptValueID, DescType desiredType,
                              SInt32 modeFlags, AEDesc *resultingText);
// The last error of this instance: kOSAErrorMessage, kOSAErrorBriefMessage,
// kOSAErrorNumber, kOSAErrorRange. errOSABadSelector for another selector.
CF_EXPORT OSAError OSAScriptError(ComponentInstance scriptingComponent, OSType selector, DescType desiredType,
                                  AEDesc *resultingErrorDescription);
CF_EXPORT OSAError OSACoerceToDesc(ComponentInstance scriptingComponent, OSAID scriptValueID, DescType desiredType,
                                   SInt32 modeFlags, AEDesc *result);
// A value from a descriptor (the kinds OSACoerceToDesc gives).
CF_EXPORT OSAError OSACoerceFromDesc(ComponentInstance scriptingComponent, const AEDesc *scriptData, SInt32 modeFlags,
                                     OSAID *resultingScriptID);
CF_EXPORT OSAError OSADispose(ComponentInstance scriptingComponent, OSAID scriptID);
CF_EXTERN_C_END
