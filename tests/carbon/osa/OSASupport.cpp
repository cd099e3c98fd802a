/*
 * Takes script source through compiling, running and displaying on a component instance, and
 * gathers the result or the error in an Outcome. `run` opens a fresh instance and stops at the
 * first stage that fails. The details of a script error are held by the instance, so `readError`
 * is called straight after the failing call, while the instance is still open.
 */
#include "OSASupport.h"

#include <vector>

namespace osatest {

std::string utf8(const AEDesc *d) {
    // The odd type is returned as text, so it shows up in the caller's comparison.
    if (d->descriptorType != typeUTF8Text) return "(not utf8: " + std::to_string(d->descriptorType) + ")";
    std::string s(size_t(AEGetDescDataSize(d)), '\0');
    AEGetDescData(d, s.data(), Size(s.size()));
    return s;
}

void readError(ComponentInstance ci, Outcome &o) {
    Desc message, number, range;
    EXPECT_EQ(OSAScriptError(ci, kOSAErrorMessage, typeUTF8Text, &message.d), noErr);
    EXPECT_EQ(OSAScriptError(ci, kOSAErrorNumber, typeSInt32, &number.d), noErr);
    EXPECT_EQ(OSAScriptError(ci, kOSAErrorRange, typeOSAErrorRange, &range.d), noErr);
    o.text = utf8(&message.d);
    SInt32 n = 0;
    AEGetDescData(&number.d, &n, sizeof n);
    o.number = n;
    auto field = [&](AEKeyword key) {
        // Preset so that a field that cannot be read gives -1, which is no valid line or column.
        SInt32 v = -1;
        DescType type;
        Size size;
        AEGetParamPtr(&range.d, key, typeSInt32, &type, &v, sizeof v, &size);
        return int(v);
    };
    o.line = field(keyXOSASourceLine);
    o.column = field(keyXOSASourceColumn);
    o.start = field(keyOSASourceStart);
    o.end = field(keyOSASourceEnd);
}

OSAError compile(ComponentInstance ci, const std::string &source, OSAID *id, Outcome *o) {
    Desc src;
    AECreateDesc(typeUTF8Text, source.data(), Size(source.size()), &src.d);
    *id = kOSANullScript;
    OSAError err = OSACompile(ci, &src.d, kOSAModeNull, id);
    if (o) {
        o->err = err;
        // For other codes the message, number and position keep their defaults.
        if (err == errOSAScriptError) readError(ci, *o);
    }
    return err;
}

Outcome run(const std::string &source) {
    Instance c;
    Outcome o;
    OSAID script = 0, result = 0;
    // On failure `compile` has already filled `o`.
    if (compile(c.ci, source, &script, &o) != noErr) return o;
    o.err = OSAExecute(c.ci, script, kOSANullScript, kOSAModeNull, &result);
    if (o.err == errOSAScriptError) {
        readError(c.ci, o);
    } else if (o.err == noErr && result != kOSANullScript) {
        // A script without a result leaves the text empty.
        Desc text;
        EXPECT_EQ(OSADisplay(c.ci, result, typeUTF8Text, kOSAModeDisplayForHumans, &text.d), noErr);
        o.text = utf8(&text.d);
    }
    OSADispose(c.ci, result);
    OSADispose(c.ci, script);
    return o;
}

} // namespace osatest
