// The scripting component's calls: results as descriptors, stored scripts
// and their strict reader, events handed to scripts, the instance's IDs,
// and the dialog.
#include "OSASupport.h"

#include <Carbon/Files.h>
#include <Carbon/OSA.h>
#include <Carbon/Processes.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using osatest::Desc;
using osatest::Instance;

namespace {

// A failed compile is reported with its source, but the ID is returned all the same, so the
// caller's next call may fail as well.
OSAID compiled(ComponentInstance ci, const std::string &source) {
    OSAID id = 0;
    EXPECT_EQ(osatest::compile(ci, source, &id), noErr) << source;
    return id;
}

// The result is an ID of its own and outlives the script that is disposed of here. The caller may
// dispose of it in turn.
OSAID runToValue(ComponentInstance ci, const std::string &source) {
    OSAID script = compiled(ci, source), result = 0;
    EXPECT_EQ(OSAExecute(ci, script, kOSANullScript, kOSAModeNull, &result), noErr) << source;
    OSADispose(ci, script);
    return result;
}

std::vector<unsigned char> bytesOf(const AEDesc *d) {
    std::vector<unsigned char> b(size_t(AEGetDescDataSize(d)));
    AEGetDescData(d, b.data(), Size(b.size()));
    return b;
}

// Compiles in an instance of its own, so bytes loaded into another instance must carry everything
// the script needs.
std::vector<unsigned char> stored(const std::string &source) {
    Instance c;
    OSAID id = compiled(c.ci, source);
    Desc d;
    EXPECT_EQ(OSAStore(c.ci, id, typeOSAGenericStorage, kOSAModeNull, &d.d), noErr);
    EXPECT_EQ(d.d.descriptorType, typeOSAGenericStorage);
    return bytesOf(&d.d);
}

// Hands on the loader's error unchecked, because the tests on damaged data expect failures. An
// empty vector makes a descriptor with no bytes.
OSAError load(ComponentInstance ci, const std::vector<unsigned char> &bytes, OSAID *id) {
    Desc d;
    AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), &d.d);
    return OSALoad(ci, &d.d, kOSAModeNull, id);
}

// The common CRC-32, worked bit by bit: reflected polynomial 0xEDB88320, a start value of all ones
// and a final inversion.
uint32_t crc32(const unsigned char *p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// Puts the header's length and checksum right after a change of the body,
// so that the reader must judge the tree itself.
std::vector<unsigned char> resealed(std::vector<unsigned char> b) {
    // The header is 16 bytes: magic in 0 to 3, version in 4 and 5, flags in 6 and 7, body length
    // in 8 to 11 and checksum in 12 to 15. Length and checksum cover only what follows it. The
    // input must hold at least 16 bytes, or the subtraction wraps.
    const uint32_t length = uint32_t(b.size() - 16), crc = crc32(b.data() + 16, b.size() - 16);
    for (int k = 0; k < 4; ++k) {
        // Written high byte first: a length of 300 (0x12C) becomes 00 00 01 2C.
        b[8 + k] = uint8_t(length >> (24 - 8 * k));
        b[12 + k] = uint8_t(crc >> (24 - 8 * k));
    }
    return b;
}

} // namespace

TEST(OSAComponent, ResultsBecomeDescriptorsOfTheUsualTypes) {
    Instance c;
    // Pairs a source with the type its result takes when the caller leaves the choice open. The
    // two POSIX files differ because an FSRef can only name something that exists; a missing path
    // falls back to a file URL.
    struct Expect {
        const char *source;
        DescType type;
    } cases[] = {{"\"t\"", typeUnicodeText},
                 {"3", typeSInt32},
                 {"2.5", typeIEEE64BitFloatingPoint},
                 {"true", typeBoolean},
                 {"{1, 2}", typeAEList},
                 {"{a:1}", typeAERecord},
                 {"missing value", typeNull},
                 {"POSIX file \"/tmp\"", typeFSRef},
                 {"POSIX file \"/no/such/file\"", typeFileURL}};
    for (const auto &e : cases) {
        OSAID v = runToValue(c.ci, e.source);
        Desc d;
        EXPECT_EQ(OSACoerceToDesc(c.ci, v, typeWildCard, kOSAModeNull, &d.d), noErr) << e.source;
        EXPECT_EQ(d.d.descriptorType, e.type) << e.source;
        OSADispose(c.ci, v);
    }
    // The same number asked for in three forms: as itself, as the two characters "42", and as a
    // list with it as the only item.
    OSAID n = runToValue(c.ci, "41 + 1");
    Desc asLong, asText, asList;
    ASSERT_EQ(OSACoerceToDesc(c.ci, n, typeSInt32, kOSAModeNull, &asLong.d), noErr);
    SInt32 value = 0;
    AEGetDescData(&asLong.d, &value, sizeof value);
    EXPECT_EQ(value, 42);
    ASSERT_EQ(OSACoerceToDesc(c.ci, n, typeChar, kOSAModeNull, &asText.d), noErr);
    EXPECT_EQ(asText.d.descriptorType, typeChar);
    EXPECT_EQ(bytesOf(&asText.d), (std::vector<unsigned char>{'4', '2'}));
    ASSERT_EQ(OSACoerceToDesc(c.ci, n, typeAEList, kOSAModeNull, &asList.d), noErr);
    long count = 0;
    EXPECT_EQ(AECountItems(&asList.d, &count), noErr);
    EXPECT_EQ(count, 1);
}

TEST(OSAComponent, RecordsKeepTheirLabelsAndComeBackFromDescriptors) {
    Instance c;
    OSAID v = runToValue(c.ci, "{name:\"x\", button returned:\"OK\", n:{1, 2.5}}");
    Desc d;
    ASSERT_EQ(OSACoerceToDesc(c.ci, v, typeWildCard, kOSAModeNull, &d.d), noErr);
    Desc name;
    EXPECT_EQ(AEGetParamDesc(&d.d, pName, typeUnicodeText, &name.d), noErr);
    Desc fields;
    // Labels without a keyword of their own travel in one flat list that alternates label and
    // value. Here that is "button returned", "OK", "n" and the inner list, hence 4 items; "name"
    // has the keyword pName and isn't among them.
    ASSERT_EQ(AEGetParamDesc(&d.d, keyAEUserRecordFields, typeAEList, &fields.d), noErr);
    long count = 0;
    EXPECT_EQ(AECountItems(&fields.d, &count), noErr);
    EXPECT_EQ(count, 4);
    OSAID back = 0;
    // The way back has to rebuild the labels from that list, so the display below must equal the
    // source exactly, order included.
    ASSERT_EQ(OSACoerceFromDesc(c.ci, &d.d, kOSAModeNull, &back), noErr);
    Desc shown;
    ASSERT_EQ(OSADisplay(c.ci, back, typeUTF8Text, kOSAModeDisplayForHumans, &shown.d), noErr);
    EXPECT_EQ(osatest::utf8(&shown.d), "{name:\"x\", button returned:\"OK\", n:{1, 2.5}}");
}

TEST(OSAComponent, DisplayIsSystemTextWhenItFitsElseUnicode) {
    Instance c;
    // The é of this text exists in Mac Roman, as byte 0x8E, so it can be shown as typeChar. The
    // Chinese character of the next one doesn't, which forces Unicode.
    OSAID plain = runToValue(c.ci, "\"caf\xC3\xA9\"");
    OSAID wide = runToValue(c.ci, "\"\xE4\xB8\xAD\"");
    Desc a, b, e;
    ASSERT_EQ(OSADisplay(c.ci, plain, typeWildCard, kOSAModeDisplayForHumans, &a.d), noErr);
    EXPECT_EQ(a.d.descriptorType, typeChar);
    EXPECT_EQ(bytesOf(&a.d), (std::vector<unsigned char>{'"', 'c', 'a', 'f', 0x8E, '"'})); // Mac Roman é
    ASSERT_EQ(OSADisplay(c.ci, wide, typeWildCard, kOSAModeDisplayForHumans, &b.d), noErr);
    EXPECT_EQ(b.d.descriptorType, typeUnicodeText);
    // Asking for typeChar outright fails instead of giving a text with replacement characters.
    EXPECT_EQ(OSADisplay(c.ci, wide, typeChar, kOSAModeDisplayForHumans, &e.d), errOSACantCoerce);
}

TEST(OSAComponent, SourceInEveryTextForm) {
    Instance c;
    const char *roman = "\"caf\x8E\" & 1"; // Mac Roman
    const char16_t utf16[] = u"\"caf\u00e9\" & 1";
    Desc t1, t2;
    AECreateDesc(typeChar, roman, Size(strlen(roman)), &t1.d);
    // Leaves out the two bytes of the terminating null unit, which would otherwise become part of
    // the source.
    AECreateDesc(typeUnicodeText, utf16, Size(sizeof utf16 - 2), &t2.d);
    for (AEDesc *src : {&t1.d, &t2.d}) {
        OSAID id = 0, result = 0;
        ASSERT_EQ(OSACompile(c.ci, src, kOSAModeNull, &id), noErr);
        ASSERT_EQ(OSAExecute(c.ci, id, kOSANullScript, kOSAModeNull, &result), noErr);
        Desc shown;
        OSADisplay(c.ci, result, typeUTF8Text, kOSAModeDisplayForHumans, &shown.d);
        // The literal is split because a hex escape takes in every hex digit that follows;
        // unsplit, the 1 would be read as part of \xA9.
        EXPECT_EQ(osatest::utf8(&shown.d), "\"caf\xC3\xA9"
                                           "1\"");
    }
    Desc number;
    SInt32 n = 5;
    AECreateDesc(typeSInt32, &n, sizeof n, &number.d);
    OSAID id = 0;
    // A descriptor that isn't text is refused and not turned into the source "5".
    EXPECT_EQ(OSACompile(c.ci, &number.d, kOSAModeNull, &id), errAEWrongDataType);
}

TEST(OSAComponent, StoredScriptsRunAgainAndKeepTheirHandlers) {
    // One script with a property and three handlers, so that running it, opening documents and
    // quitting can each be tried on the reloaded copy.
    const auto bytes = stored("property base : 10\non run\nbase + 1\nend run\non open theItems\n"
                              "return (count of theItems) & POSIX path of item 1 of theItems\nend open\n"
                              "on quit\nreturn \"bye\"\nend quit");
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "XOSA");
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[5], 1); // version 1

    Instance c;
    OSAID script = 0;
    ASSERT_EQ(load(c.ci, bytes, &script), noErr);
    OSAID result = 0;
    // Executing the script runs its run handler: base is 10, so the result is 11.
    ASSERT_EQ(OSAExecute(c.ci, script, kOSANullScript, kOSAModeNull, &result), noErr);
    Desc shown;
    OSADisplay(c.ci, result, typeUTF8Text, kOSAModeDisplayForHumans, &shown.d);
    EXPECT_EQ(osatest::utf8(&shown.d), "11");

    // An open-documents event goes to the open handler.
    ProcessSerialNumber self = {0, kCurrentProcess};
    Desc target, event, list;
    AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &target.d);
    AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &target.d, kAutoGenerateReturnID, 0, &event.d);
    AECreateList(nullptr, 0, false, &list.d);
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef((const UInt8 *)"/tmp", &ref, nullptr), noErr);
    // Index 0 appends to the list.
    AEPutPtr(&list.d, 0, typeFSRef, &ref, sizeof ref);
    AEPutParamDesc(&event.d, keyDirectObject, &list.d);
    OSAID opened = 0;
    ASSERT_EQ(OSAExecuteEvent(c.ci, &event.d, script, kOSAModeNull, &opened), noErr);
    Desc openedText;
    OSADisplay(c.ci, opened, typeUTF8Text, kOSAModeDisplayForHumans, &openedText.d);
    // The count stands on the left of the & and is a number, so the two parts join into a list.
    // With text on the left, as in the test before, the result is text.
    EXPECT_EQ(osatest::utf8(&openedText.d), "{1, \"/tmp\"}");

    Desc quit;
    AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &target.d, kAutoGenerateReturnID, 0, &quit.d);
    OSAID bye = 0;
    EXPECT_EQ(OSAExecuteEvent(c.ci, &quit.d, script, kOSAModeNull, &bye), noErr);
    Desc other;
    AECreateAppleEvent(XFourCC("Xtst"), XFourCC("none"), &target.d, kAutoGenerateReturnID, 0, &other.d);
    OSAID none = 0;
    // An event without a matching handler is reported as unhandled, which lets a caller pass it
    // on, and no result ID is made.
    EXPECT_EQ(OSAExecuteEvent(c.ci, &other.d, script, kOSAModeNull, &none), errAEEventNotHandled);
    EXPECT_EQ(none, kOSANullScript);
}

TEST(OSAComponent, DamagedOrForeignStorageIsRefusedWhole) {
    const auto good = stored("set x to 1\nrepeat 2 times\nset x to x * 3\nend repeat\nx");
    Instance c;
    OSAID id = 0;
    // Shows that the untouched bytes load, so each refusal below is due to its one change.
    ASSERT_EQ(load(c.ci, good, &id), noErr);

    auto flipped = good;
    flipped[flipped.size() / 2] ^= 0x40;
    // This copy and the next no longer have the body length that the header states.
    auto truncated = std::vector<unsigned char>(good.begin(), good.end() - 3);
    auto longer = good;
    longer.push_back(0);
    auto newer = good;
    // The checksum doesn't cover the header, so it stays right in this copy and the next two. Each
    // of their errors must come from the header field itself.
    newer[5] = 2;
    auto foreign = good;
    foreign[0] = 'F';
    auto flagged = good;
    flagged[7] = 1;
    // Well sealed but wrong inside: a kind beyond the last, a node that
    // claims more parts than there are bytes, trailing bytes after the tree.
    std::vector<unsigned char> badKind = good, badCount = good, trailing = good;
    // Header, then a four-byte line count whose low byte is at 19, then four bytes for each line.
    // A count of 5 would put the tree at 16 + 4 + 20 = 40.
    const size_t tree = 16 + 4 + 4 * size_t(good[19]); // after the line table (under 256 lines)
    badKind[tree] = 0xEE;
    badCount[tree + 11] = 0x7F; // the root's part count, high byte
    // Once resealed, the stated length includes these four bytes, so only a reader that checks for
    // leftovers after the root can notice them.
    trailing.insert(trailing.end(), {0, 0, 0, 0});
    struct Bad {
        const char *what;
        std::vector<unsigned char> bytes;
        OSAError err;
    } cases[] = {
        {"empty", {}, errOSABadStorageType},
        {"short", {'X', 'O', 'S', 'A'}, errOSABadStorageType},
        {"flipped bit", flipped, errOSACorruptData},
        {"truncated", truncated, errOSACorruptData},
        {"longer", longer, errOSACorruptData},
        {"newer version", newer, errOSADataFormatTooNew},
        {"foreign magic", foreign, errOSABadStorageType},
        {"unknown flags", flagged, errOSACorruptData},
        {"bad kind", resealed(badKind), errOSACorruptData},
        {"bad count", resealed(badCount), errOSACorruptData},
        {"trailing bytes", resealed(trailing), errOSACorruptData},
    };
    for (const auto &b : cases) {
        // An arbitrary value, so the check below shows that a failed load resets the ID to the
        // null script instead of leaving it alone.
        OSAID got = 12345;
        EXPECT_EQ(load(c.ci, b.bytes, &got), b.err) << b.what;
        EXPECT_EQ(got, kOSANullScript) << b.what;
    }
    Desc text;
    AECreateDesc(typeChar, "1", 1, &text.d);
    // The descriptor's type is judged too: plain text isn't accepted as a stored script.
    EXPECT_EQ(OSALoad(c.ci, &text.d, kOSAModeNull, &id), errOSABadStorageType);
}

TEST(OSAComponent, WellFormedButUnsoundTreesAreRefused) {
    // A sound tree edited so that its "exit" stands outside any repeat: the
    // repeat node (kind 34, op 0, starting at offset 0) becomes a plain
    // block (kind 30), and the whole is sealed again.
    auto bytes = stored("repeat\nexit repeat\nend repeat");
    Instance c;
    OSAID id = 0;
    // The unedited script has to load first, or the refusal at the end would prove nothing.
    ASSERT_EQ(load(c.ci, bytes, &id), noErr);
    const unsigned char repeatNode[] = {34, 0, 0, 0, 0, 0};
    // Starts after the header so that only the body can match.
    auto at = std::search(bytes.begin() + 16, bytes.end(), std::begin(repeatNode), std::end(repeatNode));
    ASSERT_NE(at, bytes.end());
    *at = 30;
    // Kind, length and checksum are all in order now, so what refuses this is the reader's check
    // that an exit stands inside a repeat.
    EXPECT_EQ(load(c.ci, resealed(bytes), &id), errOSACorruptData);
}

TEST(OSAComponent, InstancesAndIDsAreChecked) {
    // Type and subtype must both match; either one wrong gives null and not some other component.
    EXPECT_EQ(OpenDefaultComponent(kOSAComponentType, XFourCC("jscr")), nullptr);
    EXPECT_EQ(OpenDefaultComponent(XFourCC("xxxx"), kAppleScriptSubtype), nullptr);
    ComponentInstance ci = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
    ASSERT_NE(ci, nullptr);
    OSAID id = compiled(ci, "1");
    OSAID other = compiled(ci, "2");
    EXPECT_NE(id, other);
    Desc d;
    EXPECT_EQ(OSADisplay(ci, 999, typeWildCard, 0, &d.d), errOSAInvalidID);
    EXPECT_EQ(OSAExecute(ci, 999, 0, 0, &other), errOSAInvalidID);
    EXPECT_EQ(OSAScriptError(ci, XFourCC("what"), typeWildCard, &d.d), errOSABadSelector);
    EXPECT_EQ(OSADispose(ci, id), noErr);
    // The first call used up the ID, so a second dispose is an error and not silently accepted.
    EXPECT_EQ(OSADispose(ci, id), errOSAInvalidID);
    // Recompiling into an ID replaces that script.
    OSAID keep = other, result = 0;
    // This helper gives out a fresh ID although keep already held one, so the script under other
    // is untouched.
    EXPECT_EQ(osatest::compile(ci, "3", &keep), noErr);
    EXPECT_NE(keep, other);
    Desc src;
    AECreateDesc(typeUTF8Text, "4", 1, &src.d);
    // Called directly, OSACompile takes the ID that other holds on entry and compiles into it. The
    // same ID then runs as 4 where it was 2.
    EXPECT_EQ(OSACompile(ci, &src.d, 0, &other), noErr);
    EXPECT_EQ(OSAExecute(ci, other, 0, 0, &result), noErr);
    Desc shown;
    OSADisplay(ci, result, typeUTF8Text, 0, &shown.d);
    EXPECT_EQ(osatest::utf8(&shown.d), "4");
    EXPECT_EQ(CloseComponent(ci), noErr);
    // The pointer is stale after the first close, yet closing or executing through it has to give
    // an error; the same goes for null.
    EXPECT_EQ(CloseComponent(ci), badComponentInstance);
    EXPECT_EQ(OSAExecute(ci, other, 0, 0, &result), badComponentInstance);
    EXPECT_EQ(CloseComponent(nullptr), badComponentInstance);
}

TEST(OSAComponent, PropertiesLastAsLongAsTheLoadedScript) {
    Instance c;
    OSAID script = compiled(c.ci, "property runs : 0\nset runs to runs + 1\nruns");
    // The same script ID runs three times and sees 1, 2, 3: the property's 0 applies when the
    // script is compiled, not anew at each run.
    for (int expected = 1; expected <= 3; ++expected) {
        OSAID result = 0;
        ASSERT_EQ(OSAExecute(c.ci, script, 0, 0, &result), noErr);
        Desc shown;
        OSADisplay(c.ci, result, typeUTF8Text, 0, &shown.d);
        EXPECT_EQ(osatest::utf8(&shown.d), std::to_string(expected));
    }
}

TEST(OSAComponent, DialogShowsItsButtonsAndAnswersTheOnePressed) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    // An application without widget support may already exist, and it can't show the dialog.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) GTEST_SKIP() << "no widgets";
    // Buttons are named by their place in the list, so "Yes" in {"No", "Yes"} is button2. The
    // result is the displayed value with number 0, or the error's text and number: button1 of the
    // default pair is Cancel and raises -128.
    struct Press {
        const char *button;
        const char *source;
        const char *result;
        int number;
    } cases[] = {
        {"button2", "display dialog \"Go on?\" buttons {\"No\", \"Yes\"} default button \"Yes\" with title \"T\"",
         "{button returned:\"Yes\"}", 0},
        {"button1", "display dialog \"Really?\"", "User canceled.", -128},
        {"button2", "display dialog \"Name?\" default answer \"Ann\" buttons {\"Cancel\", \"OK\"} default button 2",
         "{button returned:\"OK\", text returned:\"Ann\"}", 0},
    };
    for (const auto &p : cases) {
        // Queued first, because the run below doesn't return until the dialog has been answered.
        QTimer::singleShot(0, [&] {
            std::function<void()> press = [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == "XOSADisplayDialog" && w->isVisible())
                        if (auto *b = w->findChild<QPushButton *>(p.button)) {
                            b->click();
                            return;
                        }
                QTimer::singleShot(10, press);
            };
            press();
        });
        osatest::Outcome o = osatest::run(p.source);
        EXPECT_EQ(o.text, p.result) << p.source;
        EXPECT_EQ(o.number, p.number) << p.source;
    }
    // Nothing is queued to press a button here: the fourth button must raise the error before a
    // dialog appears.
    osatest::Outcome tooMany = osatest::run("display dialog \"x\" buttons {\"a\", \"b\", \"c\", \"d\"}");
    EXPECT_EQ(tooMany.text, "A dialog can have at most three buttons.");
    // A caller that may not interact gets an error, and no dialog shows.
    Instance c;
    // Compiling needs no interaction; the ban takes effect only when the command is executed.
    OSAID script = compiled(c.ci, "display dialog \"never shown\""), result = 0;
    EXPECT_EQ(OSAExecute(c.ci, script, 0, kOSAModeNeverInteract, &result), errOSAScriptError);
    osatest::Outcome never;
    // OSAExecute itself reports just errOSAScriptError. The script's own number and text stay with
    // the instance and are fetched from there.
    osatest::readError(c.ci, never);
    EXPECT_EQ(never.number, -1713);
    EXPECT_EQ(never.text, "No user interaction allowed.");
}
