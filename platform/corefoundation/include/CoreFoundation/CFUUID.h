// CFUUID: 128-bit identifiers, as the plug-in model names types and
// interfaces with them.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFBase.h>

struct X_EXPORT CFUUIDBytes {
    UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
};

CF_EXTERN_C_BEGIN
CF_EXPORT CFTypeID CFUUIDGetTypeID(void);
// A new random (version 4) identifier.
CF_EXPORT CFUUIDRef CFUUIDCreate(CFAllocatorRef alloc);
CF_EXPORT CFUUIDRef CFUUIDCreateWithBytes(CFAllocatorRef alloc, UInt8 byte0, UInt8 byte1, UInt8 byte2, UInt8 byte3,
                                          UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7, UInt8 byte8, UInt8 byte9,
                                          UInt8 byte10, UInt8 byte11, UInt8 byte12, UInt8 byte13, UInt8 byte14,
                                          UInt8 byte15);
CF_EXPORT CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef alloc, CFUUIDBytes bytes);
// "5CD9484B-4A86-4CA2-A79A-1525A3B5F6E8" in either case, optionally in
// braces; null for any other text.
CF_EXPORT CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef alloc, CFStringRef uuidStr);
// Upper-case "5CD9484B-4A86-4CA2-A79A-1525A3B5F6E8".
CF_EXPORT CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid);
// Not owned: the same never freed object for the same bytes, each time.
CF_EXPORT CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef alloc, UInt8 byte0, UInt8 byte1, UInt8 byte2,
                                                   UInt8 byte3, UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7,
                                                   UInt8 byte8, UInt8 byte9, UInt8 byte10, UInt8 byte11, UInt8 byte12,
                                                   UInt8 byte13, UInt8 byte14, UInt8 byte15);
// All zero for a null identifier.
CF_EXPORT CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);
CF_EXTERN_C_END

#ifdef __cplusplus
#include <Runtime/XClass.h>

#include <array>

// The object behind CFUUIDRef.
class CFUUID : public NSObject {
    X_OBJECT_NOALLOC(CFUUID, NSObject)
  public:
    explicit CFUUID(const std::array<UInt8, 16> &bytes) : bytes_(bytes) {}
    const std::array<UInt8, 16> &bytes() const { return bytes_; }
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    // The upper-case text form.
    NSString *description() const override;
    std::string text() const;
    id copy() const override { return const_cast<CFUUID *>(this)->retain(); }

  protected:
    ~CFUUID() override = default;

  private:
    std::array<UInt8, 16> bytes_;
};
#endif
