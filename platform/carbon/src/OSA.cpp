// The Component Manager's scripting component and the OSA calls over the
// AppleScript interpreter in osa/.
#include "osa/Interpreter.h"

#include <Carbon/OSA.h>

#include <map>
#include <mutex>
#include <set>
#include <variant>

// Keeps scripts and script values in a table per component instance and hands out numeric ids for
// them. Compiling or loading adds a script, executing one runs a handler through the interpreter
// and may add its result as a value, and the display, store and coerce calls turn an entry back
// into a descriptor. Script errors are remembered in the instance, where OSAScriptError reads them
// after a call has returned errOSAScriptError. A global set of open instances lets the calls
// reject a handle that isn't open before they touch its record.
struct ComponentInstanceRecord {
    struct Script {
        std::shared_ptr<const osa::Program> program;
        // Belongs to the script, not to a single run, so what one execution leaves here is what
        // the next one starts with.
        osa::ScriptState state;
    };
    using Entry = std::variant<std::shared_ptr<Script>, osa::Value>;
    // Scripts are held by shared pointer so that a running one survives the removal or replacement
    // of its entry: the executing call holds its own reference.
    std::map<OSAID, Entry> ids;
    OSAID next = 1;
    bool hasError = false;
    osa::ScriptError error;
    int line = 0, column = 0;

    OSAID add(Entry e) {
        // Skips the null id and, should the counter wrap around, ids still in use. Ids are not
        // reused straight away: with 1 to 3 handed out and 3 disposed, the next one is 4.
        while (next == kOSANullScript || ids.count(next))
            ++next;
        OSAID id = next++;
        ids.emplace(id, std::move(e));
        return id;
    }
    // Null means either an unknown id or one that names a value, so callers report errOSAInvalidID
    // for both.
    std::shared_ptr<Script> script(OSAID id) {
        auto it = ids.find(id);
        if (it == ids.end()) return nullptr;
        auto *s = std::get_if<std::shared_ptr<Script>>(&it->second);
        return s ? *s : nullptr;
    }
    void setError(const osa::ScriptError &e, const osa::Program *program) {
        hasError = true;
        error = e;
        line = column = 0;
        // The position is worked out now, while the program is at hand; the entry may be gone when
        // the caller asks for the range. Without a program, line and column stay 0.
        if (program) program->lineColumn(e.start, line, column);
    }
};

namespace {

std::mutex gLock;
// Callers must hold gLock while using the returned set. The lock covers this set only, not the
// tables inside an instance.
std::set<ComponentInstance> &live() {
    static std::set<ComponentInstance> instances;
    return instances;
}

bool valid(ComponentInstance ci) {
    std::lock_guard<std::mutex> lock(gLock);
    // Only the pointer value is compared, so an instance that was already closed can be tested
    // without being dereferenced.
    return ci && live().count(ci);
}

// Text in the system encoding when every character fits, else UTF-16.
OSErr textOut(const std::string &text, DescType want, AEDesc *out) {
    osa::Value v = osa::Value::text(text);
    if (want == typeWildCard) {
        OSErr err = osa::toDesc(v, typeChar, out);
        // Only a failed coercion moves on to UTF-16; any other error is returned as it is.
        return err == errOSACantCoerce ? osa::toDesc(v, typeUnicodeText, out) : err;
    }
    if (want != typeChar && want != typeUnicodeText && want != typeUTF8Text) return errOSACantCoerce;
    return osa::toDesc(v, want, out);
}

using Script = ComponentInstanceRecord::Script;

// Runs one handler and maps the outcome to a status: no such handler gives errAEEventNotHandled,
// and an exception is stored in the instance and reported as errOSAScriptError. With passArgs
// false, the arguments for "run" are chosen here; otherwise args is used as given.
OSAError run(ComponentInstance ci, const std::shared_ptr<Script> &script, const std::string &handler,
             const osa::List &args, bool passArgs, SInt32 mode, OSAID *resultID) {
    bool found = false;
    // Restores the global flag on each way out, exceptions included. It only ever switches
    // interaction off, so a run nested in a non-interactive one can't turn it back on.
    struct Interaction {
        bool saved = osa::sys::interactionAllowed;
        explicit Interaction(SInt32 m) {
            // The interaction level is a field of several bits, so the mode is masked and compared
            // as a whole instead of testing single bits.
            if ((m & kOSAModeAlwaysInteract) == kOSAModeNeverInteract) osa::sys::interactionAllowed = false;
        }
        ~Interaction() { osa::sys::interactionAllowed = saved; }
    } interaction(mode);
    try {
        osa::List given = args;
        auto it = script->program->handlers.find(handler);
        if (it != script->program->handlers.end() && handler == "run" && !passArgs) {
            given.clear();
            // A "run" handler declared with one parameter still needs an argument when executed
            // without an event, so it gets an empty list.
            if (it->second.params == 1) given.push_back(osa::Value::makeList());
        }
        osa::Value result = osa::runHandler(*script->program, script->state, handler, given, found);
        if (!found) return errAEEventNotHandled;
        // A handler that yields nothing adds no entry and reports the null id. Otherwise the
        // caller owns the new id and releases it with OSADispose. If resultID is null, the result
        // is dropped and the table doesn't grow.
        if (resultID) *resultID = result.kind == osa::Value::Nothing ? kOSANullScript : ci->add(result);
        return noErr;
    } catch (const osa::Thrown &t) {
        osa::ScriptError e{t.number, t.message, t.start, t.end};
        ci->setError(e, script->program.get());
        return errOSAScriptError;
    } catch (const std::exception &) {
        // Any other standard exception is reported as lack of memory, with no source position.
        ci->setError({memFullErr, "Out of memory.", 0, 0}, nullptr);
        return errOSAScriptError;
    }
}

} // namespace

extern "C" {

// A subtype of 0 accepts the default component. The new instance lives until CloseComponent; until
// it is in the set, the other calls would reject it.
ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType) {
    if (componentType != kOSAComponentType) return nullptr;
    if (componentSubType != kAppleScriptSubtype && componentSubType != kOSAGenericScriptingComponentSubtype &&
        componentSubType != 0)
        return nullptr;
    auto *ci = new ComponentInstanceRecord;
    std::lock_guard<std::mutex> lock(gLock);
    live().insert(ci);
    return ci;
}

OSErr CloseComponent(ComponentInstance ci) {
    {
        std::lock_guard<std::mutex> lock(gLock);
        // Erasing is both the check and the claim: if two threads close the same instance, only
        // the one whose erase succeeds goes on to delete it. The delete then runs outside the
        // lock.
        if (!ci || !live().erase(ci)) return badComponentInstance;
    }
    delete ci;
    return noErr;
}

OSAError OSACompile(ComponentInstance ci, const AEDesc *sourceData, SInt32, OSAID *id) {
    if (!valid(ci)) return badComponentInstance;
    if (!sourceData || !id) return paramErr;
    osa::Value source;
    try {
        const DescType t = sourceData->descriptorType;
        if (t != typeChar && t != typeUTF8Text && t != typeUnicodeText) return errAEWrongDataType;
        source = osa::fromDesc(sourceData);
    } catch (const osa::Thrown &) {
        // Text that can't be decoded counts as a script error, so the caller finds a message
        // through OSAScriptError rather than just a status.
        ci->setError(
            {errOSASyntaxError, "The script\xE2\x80\x99s text can\xE2\x80\x99t be read in its encoding.", 0, 0},
            nullptr);
        return errOSAScriptError;
    }
    auto program = std::make_shared<osa::Program>();
    osa::ScriptError error;
    bool ok;
    try {
        ok = osa::compile(source.str(), *program, error);
    } catch (const std::exception &) {
        ok = false;
        error = {memFullErr, "Out of memory.", 0, 0};
    }
    if (!ok) {
        // The program is passed although compiling failed, so that the error's offset can be
        // turned into a line and column.
        ci->setError(error, program.get());
        return errOSAScriptError;
    }
    auto script = std::make_shared<Script>();
    script->program = program;
    // The id is both input and output. If it names a script, that entry is replaced under the same
    // id and starts with fresh state. A null id, an unknown one or the id of a value gets a new
    // entry instead.
    if (*id != kOSANullScript && ci->script(*id)) {
        ci->ids[*id] = script;
    } else {
        *id = ci->add(script);
    }
    return noErr;
}

OSAError OSAExecute(ComponentInstance ci, OSAID scriptID, OSAID, SInt32 mode, OSAID *resultID) {
    if (!valid(ci)) return badComponentInstance;
    // Cleared before the id is looked up, so the caller never reads a stale result id after a
    // failure from here on.
    if (resultID) *resultID = kOSANullScript;
    auto script = ci->script(scriptID);
    if (!script) return errOSAInvalidID;
    // The false tells run that no arguments were supplied, so it fits them to the handler's
    // parameter count itself.
    return run(ci, script, "run", {}, false, mode, resultID);
}

OSAError OSAExecuteEvent(ComponentInstance ci, const AppleEvent *event, OSAID contextID, SInt32 mode, OSAID *resultID) {
    if (!valid(ci)) return badComponentInstance;
    if (resultID) *resultID = kOSANullScript;
    if (!event) return paramErr;
    auto script = ci->script(contextID);
    if (!script) return errOSAInvalidID;
    AEEventClass cls = 0;
    AEEventID id = 0;
    DescType type;
    Size size;
    if (AEGetAttributePtr(event, keyEventClassAttr, typeType, &type, &cls, sizeof cls, &size) != noErr ||
        AEGetAttributePtr(event, keyEventIDAttr, typeType, &type, &id, sizeof id, &size) != noErr)
        return errAENotAppleEvent;
    // Only the core event class is mapped to handlers; within it, five event ids have a handler
    // name, and the rest are reported as not handled.
    if (cls != kCoreEventClass) return errAEEventNotHandled;
    std::string handler;
    switch (id) {
    case kAEOpenApplication:
        handler = "run";
        break;
    case kAEOpenDocuments:
        handler = "open";
        break;
    case kAEPrintDocuments:
        handler = "print";
        break;
    case kAEQuitApplication:
        handler = "quit";
        break;
    case kAEReopenApplication:
        handler = "reopen";
        break;
    default:
        return errAEEventNotHandled;
    }
    osa::List args;
    bool passArgs = false;
    AEDesc direct = kXAEDescNull;
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &direct) == noErr) {
        try {
            osa::Value v = osa::fromDesc(&direct);
            // Handlers take the direct object as one list argument. A single file becomes a list
            // of one, while a list is passed unchanged, so a script can loop over it either way.
            args.push_back(v.kind == osa::Value::ListK ? v : osa::Value::makeList({v}));
            passArgs = true;
        } catch (const osa::Thrown &t) {
            // The descriptor must be disposed by hand, so the error path needs its own call before
            // returning.
            AEDisposeDesc(&direct);
            ci->setError({t.number, t.message, 0, 0}, nullptr);
            return errOSAScriptError;
        }
        AEDisposeDesc(&direct);
    }
    auto it = script->program->handlers.find(handler);
    // Checked before the arguments are fitted, because the parameter count comes from the handler
    // found here.
    if (it == script->program->handlers.end()) return errAEEventNotHandled;
    // Fits the arguments to the handler. One declared without parameters gets none, even if the
    // event has a direct object; otherwise a missing direct object becomes an empty list. So an
    // open-application event without one calls a "run" handler that has a parameter with an empty
    // list.
    if (handler == "run") {
        if (it->second.params == 0) {
            args.clear();
            passArgs = true;
        } else if (!passArgs) {
            args = {osa::Value::makeList()};
            passArgs = true;
        }
    } else if (it->second.params == 0) {
        args.clear();
    } else if (args.empty()) {
        args.push_back(osa::Value::makeList());
    }
    return run(ci, script, handler, args, true, mode, resultID);
}

OSAError OSALoad(ComponentInstance ci, const AEDesc *scriptData, SInt32, OSAID *resultingScriptID) {
    if (!valid(ci)) return badComponentInstance;
    if (!scriptData || !resultingScriptID) return paramErr;
    *resultingScriptID = kOSANullScript;
    if (scriptData->descriptorType != typeOSAGenericStorage && scriptData->descriptorType != kAppleScriptSubtype)
        return errOSABadStorageType;
    const Size size = AEGetDescDataSize(scriptData);
    // Sized before the copy; a size of zero or less gives an empty buffer, which is still passed
    // to osa::load to judge.
    std::vector<unsigned char> bytes(size_t(size > 0 ? size : 0));
    if (size > 0 && AEGetDescData(scriptData, bytes.data(), size) != noErr) return errOSACorruptData;
    auto program = std::make_shared<osa::Program>();
    int err;
    try {
        err = osa::load(bytes.data(), bytes.size(), *program);
    } catch (const std::exception &) {
        err = errOSACorruptData;
    }
    // Load failures come back as plain status codes; the instance's stored script error isn't
    // changed.
    if (err) return OSAError(err);
    auto script = std::make_shared<Script>();
    script->program = program;
    *resultingScriptID = ci->add(script);
    return noErr;
}

OSAError OSAStore(ComponentInstance ci, OSAID scriptID, DescType desiredType, SInt32, AEDesc *out) {
    if (!valid(ci)) return badComponentInstance;
    if (!out) return paramErr;
    *out = kXAEDescNull;
    if (desiredType != typeOSAGenericStorage && desiredType != typeWildCard) return errOSABadStorageType;
    auto script = ci->script(scriptID);
    if (!script) return errOSAInvalidID;
    try {
        // Only the compiled program is passed on, not the script's state, so values changed by
        // earlier runs are not part of the stored bytes.
        std::vector<unsigned char> bytes = osa::store(*script->program);
        return AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), out);
    } catch (const std::exception &) {
        return memFullErr;
    }
}

OSAError OSADisplay(ComponentInstance ci, OSAID id, DescType desiredType, SInt32, AEDesc *out) {
    if (!valid(ci)) return badComponentInstance;
    if (!out) return paramErr;
    *out = kXAEDescNull;
    auto it = ci->ids.find(id);
    if (it == ci->ids.end()) return errOSAInvalidID;
    try {
        // Values are rendered by the interpreter, while a script id gives a fixed text in place of
        // its source.
        const auto *v = std::get_if<osa::Value>(&it->second);
        return textOut(v ? osa::display(*v) : std::string("\xC2\xABscript\xC2\xBB"), desiredType, out);
    } catch (const osa::Thrown &t) {
        return OSAError(t.number);
    } catch (const std::exception &) {
        return memFullErr;
    }
}

OSAError OSAScriptError(ComponentInstance ci, OSType selector, DescType desiredType, AEDesc *out) {
    if (!valid(ci)) return badComponentInstance;
    if (!out) return paramErr;
    *out = kXAEDescNull;
    const osa::ScriptError &e = ci->error;
    switch (selector) {
    case kOSAErrorMessage:
    case kOSAErrorBriefMessage:
        // Both message selectors give the same text, or an empty one if no error has been
        // recorded. Reading doesn't clear the error, so several selectors can be queried in turn.
        return textOut(ci->hasError ? e.message : std::string(), desiredType, out);
    case kOSAErrorNumber: {
        if (desiredType != typeWildCard && desiredType != typeSInt32) return errOSACantCoerce;
        SInt32 n = ci->hasError ? e.number : 0;
        return AECreateDesc(typeSInt32, &n, sizeof n, out);
    }
    case kOSAErrorRange: {
        if (desiredType != typeWildCard && desiredType != typeOSAErrorRange && desiredType != typeAERecord)
            return errOSACantCoerce;
        OSErr err = AECreateList(nullptr, 0, true, out);
        // The two arrays are paired by index, so values and keywords must stay in the same order.
        const SInt32 values[] = {e.start, e.end, ci->line, ci->column};
        const AEKeyword keys[] = {keyOSASourceStart, keyOSASourceEnd, keyXOSASourceLine, keyXOSASourceColumn};
        for (int k = 0; !err && k < 4; ++k)
            err = AEPutParamPtr(out, keys[k], typeSInt32, &values[k], sizeof(SInt32));
        // A failure halfway through would leave a partly filled record, so it is disposed rather
        // than handed to the caller.
        if (err) AEDisposeDesc(out);
        return err;
    }
    default:
        return errOSABadSelector;
    }
}

OSAError OSACoerceToDesc(ComponentInstance ci, OSAID id, DescType desiredType, SInt32, AEDesc *out) {
    if (!valid(ci)) return badComponentInstance;
    if (!out) return paramErr;
    *out = kXAEDescNull;
    auto it = ci->ids.find(id);
    if (it == ci->ids.end()) return errOSAInvalidID;
    if (std::holds_alternative<std::shared_ptr<Script>>(it->second)) {
        if (desiredType != typeOSAGenericStorage && desiredType != typeWildCard) return errOSACantCoerce;
        // Scripts can be coerced to their storage form only. A wildcard request is turned into
        // that concrete type before OSAStore sees it.
        return OSAStore(ci, id, typeOSAGenericStorage, 0, out);
    }
    try {
        return osa::toDesc(std::get<osa::Value>(it->second), desiredType, out);
    } catch (const std::exception &) {
        return memFullErr;
    }
}

// The data becomes a value entry and is not compiled: text passed here stays text, and executing
// its id gives errOSAInvalidID.
OSAError OSACoerceFromDesc(ComponentInstance ci, const AEDesc *scriptData, SInt32, OSAID *resultingScriptID) {
    if (!valid(ci)) return badComponentInstance;
    if (!scriptData || !resultingScriptID) return paramErr;
    *resultingScriptID = kOSANullScript;
    try {
        *resultingScriptID = ci->add(osa::fromDesc(scriptData));
        return noErr;
    } catch (const osa::Thrown &) {
        return errOSACantCoerce;
    } catch (const std::exception &) {
        return memFullErr;
    }
}

OSAError OSADispose(ComponentInstance ci, OSAID id) {
    if (!valid(ci)) return badComponentInstance;
    // The null id is how other calls report "no result", so callers may dispose a result id
    // without checking it first.
    if (id == kOSANullScript) return noErr;
    return ci->ids.erase(id) ? OSAError(noErr) : OSAError(errOSAInvalidID);
}

} // extern "C"
