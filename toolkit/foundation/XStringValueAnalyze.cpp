/*
 * Searches, splits and tests a string, and derives edited versions from it while leaving it
 * unchanged. Searches share one helper that turns nil or empty input into "no match". The editing
 * functions make a mutable copy and let XStringValueEdit change that copy in place. Searching,
 * dividing and line splitting catch raised exceptions and fall back to their failure result; the
 * copying and character-testing functions have no handler of their own.
 */
#include <Toolkit/XStringValueAnalyze.h>

#include <Toolkit/XLog.h>
#include <Toolkit/XStringValueEdit.h>

#include <Runtime/NSException.h>

namespace XStringValueAnalyze {

namespace {

// The first match, or location NSNotFound; the empty string matches nothing.
NSRange find(const NSString *receiver, const NSString *string, NSUInteger options) {
    // Ruling out a nil receiver here lets callers use the receiver without a further check once a
    // match is reported.
    if (!receiver || !string || string->length() == 0) return NSMakeRange(NSNotFound, 0);
    return receiver->rangeOfString(string, options);
}

// The line is passed in, so the log shows the place of the handler and not of this helper.
void logException(const char *method, uint32_t line, const rt::Raised &e) {
    LogCaller caller = {method, line};
    LogUnexpectedException(&caller, e.exception());
}

NSMutableString *mutableCopyOf(const NSString *receiver) {
    return receiver ? rt::mutableCopyAs<NSMutableString>(receiver).autorelease() : nil;
}

} // namespace

BOOL contains(const NSString *receiver, const NSString *string) { return contains(receiver, string, 0); }

BOOL contains(const NSString *receiver, const NSString *string, NSUInteger options) {
    try {
        return find(receiver, string, options).location != NSNotFound;
    } catch (const rt::Raised &) {
        return NO;
    }
}

uint32_t offsetAfterString(const NSString *receiver, const NSString *string) {
    return offsetAfterString(receiver, string, 0);
}

uint32_t offsetAfterString(const NSString *receiver, const NSString *string, NSUInteger options) {
    try {
        NSRange match = find(receiver, string, options);
        if (match.location == NSNotFound) return XNotFound;
        // The end is location plus length: "lo" in "hello world" is found at 3 with length 2,
        // giving 5.
        return static_cast<uint32_t>(NSMaxRange(match));
    } catch (const rt::Raised &) {
        return XNotFound;
    }
}

NSString *substringAfterString(const NSString *receiver, const NSString *string, NSUInteger options) {
    try {
        NSRange match = find(receiver, string, options);
        if (match.location == NSNotFound) return nil;
        // For "key=" in "key=value" the cut is at 4 and gives "value". A match at the very end
        // cuts at the length, which is a valid index.
        return receiver->substringFromIndex(NSMaxRange(match));
    } catch (const rt::Raised &e) {
        logException("-[NSString(XStringValueAnalyze) substringAfterString:options:]", __LINE__, e);
        return nil;
    }
}

void devideAtIndex(const NSString *receiver, uint32_t index, NSString **front, NSString **back) {
    try {
        // An index equal to the length is allowed and gives the whole text in front and an empty
        // back.
        if (!receiver || !front || !back || index > receiver->length()) return;
        // Both copies are made and trimmed before either output is set, so a failure midway leaves
        // both outputs as they were. Index 2 of "hello" removes 3 units from the head, leaving
        // "he", and 2 from the tail, leaving "llo".
        auto head = rt::mutableCopyAs<NSMutableString>(receiver);
        auto tail = rt::mutableCopyAs<NSMutableString>(receiver);
        if (!head || !tail) return;
        head->deleteCharactersInRange(NSMakeRange(index, head->length() - index));
        tail->deleteCharactersInRange(NSMakeRange(0, index));
        *front = head.autorelease();
        *back = tail.autorelease();
    } catch (const rt::Raised &e) {
        logException("-[NSString(XStringValueAnalyze) devideAtIndex:front:back:]", __LINE__, e);
    }
}

NSMutableArray *lines(const NSString *receiver) {
    try {
        if (!receiver) return nil;
        auto text = rt::owned(static_cast<NSMutableString *>(NSMutableString::alloc()->initWithString(receiver)));
        if (!text) return nil;
        // The pair must be replaced before the single "\r". In the other order "a\r\nb" would
        // become "a\n\nb" and gain an empty line that is not in the text.
        XStringValueEdit::findAndReplaceAll(text.get(), XSTR("\r\n"), XSTR("\n"));
        XStringValueEdit::findAndReplaceAll(text.get(), XSTR("\r"), XSTR("\n"));
        // Copied into a mutable array, so the caller may edit the list.
        return NSMutableArray::arrayWithArray(text->componentsSeparatedByString(XSTR("\n")));
    } catch (const rt::Raised &e) {
        logException("-[NSString(XStringValueAnalyze) lines]", __LINE__, e);
        return nil;
    }
}

NSMutableString *findAndReplaceAllString(const NSString *receiver, const NSString *target,
                                         const NSString *replacement) {
    // A nil receiver gives no copy, so the edit is skipped and the result is nil.
    NSMutableString *copy = mutableCopyOf(receiver);
    if (copy) XStringValueEdit::findAndReplaceAll(copy, target, replacement);
    return copy;
}

NSMutableString *stringBySetLength(const NSString *receiver, uint32_t length, const NSString *fill) {
    NSMutableString *copy = mutableCopyOf(receiver);
    if (copy) XStringValueEdit::setLength(copy, length, fill);
    return copy;
}

BOOL allChracterIs(const NSString *receiver, XCharacterTest test) {
    if (!receiver || !test) return NO;
    const char *utf8 = receiver->UTF8String();
    if (!utf8) return NO;
    // Characters outside ASCII reach the test one byte at a time and as negative values: "é" is C3
    // A9 and arrives as -61 and -87. The test must accept such arguments, and one rejected byte
    // fails the whole string.
    for (const char *p = utf8; *p; ++p)
        if (!test(static_cast<signed char>(*p))) return NO;
    return YES;
}

NSMutableString *chractersFilteredString(const NSString *receiver, XCharacterTest test) {
    NSMutableString *copy = mutableCopyOf(receiver);
    if (copy && test) XStringValueEdit::filterChracters(copy, test);
    return copy;
}

} // namespace XStringValueAnalyze
