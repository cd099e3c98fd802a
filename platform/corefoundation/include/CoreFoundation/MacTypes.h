// The platform's basic scalar types.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef float Float32;
typedef double Float64;
typedef unsigned char Boolean;
typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef uint32_t OSType;
typedef uint32_t FourCharCode;
typedef uint32_t ResType;
typedef uint16_t UniChar;
typedef uint32_t UniCharCount;
typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef unsigned char Str27[28];
typedef unsigned char Str15[16];
typedef unsigned char *StringPtr;
typedef const unsigned char *ConstStringPtr;
typedef const unsigned char *ConstStr255Param;
typedef const unsigned char *ConstStr63Param;
typedef const unsigned char *ConstStr31Param;
typedef char *Ptr;
typedef Ptr *Handle;
typedef long Size;
typedef void *LogicalAddress;
typedef uint32_t ItemCount;
typedef uint32_t ByteCount;
typedef uint32_t OptionBits;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

enum {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    fnfErr = -43,
    ioErr = -36,
    nilHandleErr = -109,
    unimpErr = -4,
    userCanceledErr = -128,
    dirNFErr = -120,
    dupFNErr = -48,
    permErr = -54,
    procNotFound = -600,
    errAEEventNotHandled = -1708,
    errAENoUserInteraction = -1713
};

// Four-character codes in the platform's big-endian reading: 'abcd'.
constexpr OSType XFourCC(const char (&s)[5]) {
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) | (OSType(uint8_t(s[2])) << 8) |
           OSType(uint8_t(s[3]));
}

// Version numbers: major revision in binary-coded decimal, minor and bug-fix
// revisions one digit each (minor in the high four bits), the release stage
// and the non-release revision.
#pragma pack(push, 2)
struct NumVersion {
    UInt8 majorRev;
    UInt8 minorAndBugRev;
    UInt8 stage;
    UInt8 nonRelRev;
};
typedef struct NumVersion NumVersion;
enum : UInt8 { developStage = 0x20, alphaStage = 0x40, betaStage = 0x60, finalStage = 0x80 };

// The version record ('vers' resources hold it packed: the strings follow one
// another).
struct VersRec {
    NumVersion numericVersion;
    SInt16 countryCode;
    Str255 shortVersion;
    Str255 longVersion;
};
typedef struct VersRec VersRec;
typedef VersRec *VersRecPtr;
#pragma pack(pop)
static_assert(sizeof(NumVersion) == 4 && sizeof(VersRec) == 518, "the version record's layout");
