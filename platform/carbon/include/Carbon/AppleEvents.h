// Apple events: typed descriptors, lists and records, events with
// parameters and attributes, the handler table, and sending.
//
// An event sent to the own process (its serial number from
// GetCurrentProcess, kCurrentProcess {0, 2}, or its process id) without
// waiting for a reply is copied and queued on the application's event loop;
// the installed handler for its class and id runs after the sending call has
// returned (when no event loop exists yet, once one runs). With kAEWaitReply
// the handler runs at once and the reply is handed back. The default
// handler of ('aevt', 'quit') ends the application (NSApp's terminate:).
// Events to other processes go through the inter-process transport when
// one is installed and answer procNotFound otherwise.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFBase.h>

typedef FourCharCode DescType;
typedef FourCharCode AEKeyword;
typedef FourCharCode AEEventClass;
typedef FourCharCode AEEventID;
typedef SInt16 AEReturnID;
typedef SInt32 AETransactionID;
typedef SInt32 AESendMode;
typedef SInt16 AESendPriority;
typedef void *SRefCon;

typedef struct OpaqueAEDataStorageType *AEDataStorageType;
typedef AEDataStorageType *AEDataStorage;

struct X_EXPORT AEDesc {
    DescType descriptorType;
    AEDataStorage dataHandle;
};
typedef AEDesc *AEDescPtr;
typedef AEDesc AEAddressDesc;
typedef AEDesc AEDescList;
typedef AEDesc AERecord;
typedef AEDesc AppleEvent;
typedef AppleEvent *AppleEventPtr;

struct EventRecord;
typedef OSErr (*AEEventHandlerProcPtr)(const AppleEvent *theAppleEvent, AppleEvent *reply, SRefCon handlerRefcon);
typedef AEEventHandlerProcPtr AEEventHandlerUPP;
typedef Boolean (*AEIdleProcPtr)(EventRecord *theEvent, SInt32 *sleepTime, void *mouseRgn);
typedef AEIdleProcPtr AEIdleUPP;
typedef Boolean (*AEFilterProcPtr)(EventRecord *theEvent, SInt32 returnID, AETransactionID transactionID,
                                   const AEAddressDesc *sender);
typedef AEFilterProcPtr AEFilterUPP;

// Descriptor types.
enum : DescType {
    typeNull = XFourCC("null"),
    typeWildCard = XFourCC("****"),
    typeAppleEvent = XFourCC("aevt"),
    typeAEList = XFourCC("list"),
    typeAERecord = XFourCC("reco"),
    typeBoolean = XFourCC("bool"),
    typeTrue = XFourCC("true"),
    typeFalse = XFourCC("fals"),
    typeSInt16 = XFourCC("shor"),
    typeSInt32 = XFourCC("long"),
    typeUInt32 = XFourCC("magn"),
    typeSInt64 = XFourCC("comp"),
    typeIEEE64BitFloatingPoint = XFourCC("doub"),
    typeChar = XFourCC("TEXT"),
    typeUTF8Text = XFourCC("utf8"),
    typeUnicodeText = XFourCC("utxt"),
    typeType = XFourCC("type"),
    typeEnumerated = XFourCC("enum"),
    typeAlias = XFourCC("alis"),
    typeFSRef = XFourCC("fsrf"),
    typeFileURL = XFourCC("furl"),
    typeProcessSerialNumber = XFourCC("psn "),
    typeKernelProcessID = XFourCC("kpid"),
    typeApplicationBundleID = XFourCC("bund"),
};

// Keywords and attributes.
enum : AEKeyword {
    keyDirectObject = XFourCC("----"),
    keyErrorNumber = XFourCC("errn"),
    keyErrorString = XFourCC("errs"),
    keyAddressAttr = XFourCC("addr"),
    keyEventClassAttr = XFourCC("evcl"),
    keyEventIDAttr = XFourCC("evid"),
    keyReturnIDAttr = XFourCC("rtid"),
    keyTransactionIDAttr = XFourCC("tran"),
};

// Event classes and ids.
enum : AEEventClass { kCoreEventClass = XFourCC("aevt") };
enum : AEEventID {
    kAEOpenApplication = XFourCC("oapp"),
    kAEReopenApplication = XFourCC("rapp"),
    kAEOpenDocuments = XFourCC("odoc"),
    kAEPrintDocuments = XFourCC("pdoc"),
    kAEQuitApplication = XFourCC("quit"),
    kAEAnswer = XFourCC("ansr"),
};

enum : AEReturnID { kAutoGenerateReturnID = -1 };
enum : AETransactionID { kAnyTransactionID = 0 };

// Send modes: one of the reply modes, optionally with interaction flags.
enum : AESendMode {
    kAENoReply = 0x00000001,
    kAEQueueReply = 0x00000002,
    kAEWaitReply = 0x00000003,
    kAENeverInteract = 0x00000010,
    kAECanInteract = 0x00000020,
    kAEAlwaysInteract = 0x00000030,
    kAECanSwitchLayer = 0x00000040,
    kAEDontReconnect = 0x00000080,
    kAEWantReceipt = 0x00000200,
    kAEDontRecord = 0x00001000,
    kAEDontExecute = 0x00002000,
};
enum : AESendPriority { kAENormalPriority = 0x00000000, kAEHighPriority = 0x00000001 };
enum : SInt32 { kAEDefaultTimeout = -1, kNoTimeOut = -2 };

enum : OSErr {
    errAECoercionFail = -1700,
    errAEDescNotFound = -1701,
    errAECorruptData = -1702,
    errAEWrongDataType = -1703,
    errAENotAEDesc = -1704,
    errAEBadListItem = -1705,
    errAENotAppleEvent = -1707,
    errAEReplyNotValid = -1709,
    errAEUnknownSendMode = -1710,
    errAETimeout = -1712,
    errAEUnknownAddressType = -1716,
    errAEHandlerNotFound = -1717,
    errAEIllegalIndex = -1719,
};

CF_EXTERN_C_BEGIN
CF_EXPORT extern const AEDesc kXAEDescNull; // {typeNull, null}

CF_EXPORT void AEInitializeDesc(AEDesc *desc);
// Copies the bytes. typeNull without bytes gives a descriptor without data.
CF_EXPORT OSErr AECreateDesc(DescType typeCode, const void *dataPtr, Size dataSize, AEDesc *result);
// Frees the data and leaves {typeNull, null}.
CF_EXPORT OSErr AEDisposeDesc(AEDesc *theAEDesc);
CF_EXPORT OSErr AEDuplicateDesc(const AEDesc *theAEDesc, AEDesc *result);
// Size of the bytes of a plain descriptor (0 for events, lists, records).
CF_EXPORT Size AEGetDescDataSize(const AEDesc *theAEDesc);
// Copies at most maximumSize bytes.
CF_EXPORT OSErr AEGetDescData(const AEDesc *theAEDesc, void *dataPtr, Size maximumSize);

// Lists and records (a record's items have keywords).
CF_EXPORT OSErr AECreateList(const void *factoringPtr, Size factoredSize, Boolean isRecord, AEDescList *resultList);
CF_EXPORT OSErr AECountItems(const AEDescList *theAEDescList, long *theCount);
// index 0 or count + 1 appends; 1..count replaces.
CF_EXPORT OSErr AEPutDesc(AEDescList *theAEDescList, long index, const AEDesc *theAEDesc);
CF_EXPORT OSErr AEPutPtr(AEDescList *theAEDescList, long index, DescType typeCode, const void *dataPtr, Size dataSize);
CF_EXPORT OSErr AEGetNthDesc(const AEDescList *theAEDescList, long index, DescType desiredType, AEKeyword *theAEKeyword,
                             AEDesc *result);

// Events. The target address is copied into the event.
CF_EXPORT OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID, const AEAddressDesc *target,
                                   AEReturnID returnID, AETransactionID transactionID, AppleEvent *result);
// Parameters of an event or items of a record, by keyword. A desired type
// other than the stored one (or '****') answers errAECoercionFail.
CF_EXPORT OSErr AEPutParamDesc(AppleEvent *theAppleEvent, AEKeyword theAEKeyword, const AEDesc *theAEDesc);
CF_EXPORT OSErr AEPutParamPtr(AppleEvent *theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void *dataPtr,
                              Size dataSize);
CF_EXPORT OSErr AEGetParamDesc(const AppleEvent *theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                               AEDesc *result);
// Copies at most maximumSize bytes; actualSize gets the whole size.
CF_EXPORT OSErr AEGetParamPtr(const AppleEvent *theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                              DescType *actualType, void *dataPtr, Size maximumSize, Size *actualSize);
CF_EXPORT OSErr AEDeleteParam(AppleEvent *theAppleEvent, AEKeyword theAEKeyword);
// keyEventClassAttr, keyEventIDAttr (typeType), keyReturnIDAttr (typeSInt16),
// keyTransactionIDAttr (typeSInt32) and keyAddressAttr (the target).
CF_EXPORT OSErr AEGetAttributeDesc(const AppleEvent *theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                                   AEDesc *result);
CF_EXPORT OSErr AEGetAttributePtr(const AppleEvent *theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                                  DescType *typeCode, void *dataPtr, Size maximumSize, Size *actualSize);

// reply may be null; it is set to {typeNull, null} unless a reply comes
// back (kAEWaitReply to the own process). paramErr for a null event,
// errAENotAEDesc for a descriptor that is not an event.
CF_EXPORT OSErr AESend(const AppleEvent *theAppleEvent, AppleEvent *reply, AESendMode sendMode,
                       AESendPriority sendPriority, SInt32 timeOutInTicks, AEIdleUPP idleProc, AEFilterUPP filterProc);

// The handler table: one handler per (class, id); typeWildCard matches any.
// Installing again replaces the handler. The application's table is
// searched before the system's, and both before the defaults.
CF_EXPORT AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr proc);
CF_EXPORT void DisposeAEEventHandlerUPP(AEEventHandlerUPP upp);
CF_EXPORT OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                                      SRefCon handlerRefcon, Boolean isSysHandler);
// errAEHandlerNotFound unless that handler is installed for (class, id).
CF_EXPORT OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                                     Boolean isSysHandler);
CF_EXPORT OSErr AEGetEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP *handler,
                                  SRefCon *handlerRefcon, Boolean isSysHandler);
CF_EXTERN_C_END

#ifdef __cplusplus
// The seam for the inter-process transport: it is given every event whose
// target is not the own process and answers like AESend.
typedef OSErr (*XAERemoteSendProc)(const AppleEvent *event, AppleEvent *reply, AESendMode sendMode,
                                   SInt32 timeOutInTicks);
// Installs the transport (null removes it) and answers the previous one.
CF_EXPORT XAERemoteSendProc XAESetRemoteSendProc(XAERemoteSendProc proc);
// Runs an event through the handler table as if it had arrived; reply may
// be null. errAEEventNotHandled when no handler takes it.
CF_EXPORT OSErr XAEDispatchAppleEvent(const AppleEvent *event, AppleEvent *reply);
#endif
