// Arrays: creation from resources and XML data, membership and sorted
// insertion by selector, the breadth-first tree walk, and moving elements.
#include "Support.h"

#include <Toolkit/XArrayAnalyzing.h>
#include <Toolkit/XArrayCreation.h>
#include <Toolkit/XMutableArrayEditing.h>

#include <Foundation/NSBundle.h>
#include <Foundation/NSNumber.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/NSException.h>

#include <string>
#include <utility>
#include <vector>

using namespace tktest;

namespace {

NSNumber *num(int v) { return NSNumber::numberWithInt(v); }

// The cast is unchecked, so the array may hold nothing but NSNumber objects. The same goes for
// letters() and strings.
std::vector<int> ints(const NSArray *a) {
    std::vector<int> out;
    for (id o : *a)
        out.push_back(static_cast<NSNumber *>(o)->intValue());
    return out;
}

std::string letters(const NSArray *a) {
    std::string out;
    for (id o : *a)
        out += static_cast<NSString *>(o)->utf8();
    return out;
}

// Makes one string per byte, so it suits ASCII only. letters() is the inverse: lettersArray("abc")
// reads back as "abc", which lets tests write whole arrays as short words.
NSMutableArray *lettersArray(const std::string &s) {
    NSMutableArray *a = NSMutableArray::array();
    for (char c : s)
        a->addObject(NSString::stringWithUTF8(std::string(1, c)));
    return a;
}

// Packs the indices as consecutive 32-bit values in native byte order, the layout moveObjects
// reads. The vector dies on return, so the data object must have its own copy of the bytes.
NSData *indexData(std::vector<uint32_t> indices) {
    return NSData::dataWithBytes(indices.data(), indices.size() * sizeof(uint32_t));
}

// A tree node: a name and children.
class Node : public NSObject {
    X_OBJECT(Node, NSObject)
  public:
    std::string name;
    rt::Owned<NSMutableArray *> children = NSMutableArray::make();
    // The node is handed to the current autorelease pool, so a pool must exist. A parent's array
    // retains its children, and a root lives on only while the pool or an array holds it.
    static Node *named(const std::string &n, std::initializer_list<Node *> kids = {}) {
        Node *node = Node::alloc();
        node->name = n;
        for (Node *k : kids)
            node->children->addObject(k);
        return XAutorelease(node);
    }
};

// Records each visit as "name@depth"; stops at the node named stopAt.
class Visitor : public NSObject {
    X_OBJECT(Visitor, NSObject)
  public:
    std::vector<std::string> visits;
    std::string stopAt;
    const NSArray *rootsSeen = nullptr;
    void *userDataSeen = nullptr;
    // The returned array is what the walk goes down into next, and nil marks a leaf. Children are
    // returned even when stop is set, so it is up to the walk to look at the flag before queuing
    // them.
    NSArray *visit(NSArray *roots, id node, BOOL *stop, uint32_t depth, void *userData) {
        auto *n = static_cast<Node *>(node);
        visits.push_back(n->name + "@" + std::to_string(depth));
        rootsSeen = roots;
        userDataSeen = userData;
        if (n->name == stopAt) *stop = YES;
        return n->children->count() ? n->children.get() : nil;
    }
    int wrongForm(int a) { return a; }
    // Processors of other forms: a sixth argument, and a depth of another size.
    NSArray *sixArguments(NSArray *, id, BOOL *, uint32_t, void *, id) {
        // Leaves a trace if it is ever called, so that an empty visits list proves the processor
        // was refused.
        visits.push_back("six");
        return nil;
    }
    NSArray *wideDepth(NSArray *, id, BOOL *, double, void *) {
        visits.push_back("wide");
        return nil;
    }
    // Raises at the node named stopAt.
    NSArray *raising(NSArray *roots, id node, BOOL *stop, uint32_t depth, void *userData) {
        // Goes through visit() first, so the failing node is already recorded when the exception
        // comes. visit() also sets the stop flag at that same name; it is cleared afterwards so
        // that the exception alone ends the walk.
        NSArray *children = visit(roots, node, stop, depth, userData);
        *stop = NO;
        if (static_cast<Node *>(node)->name == stopAt) NSException::raise(NSGenericException, "bad node");
        return children;
    }
};

// Counts its deallocations.
class Scrap : public NSObject {
    X_OBJECT(Scrap, NSObject)
  public:
    // The count is shared by the whole program and never reset, so a test has to compare against
    // the value it read at its start.
    static inline int freed = 0;
    void dealloc() override {
        ++freed;
        // The base class gives up the object's storage, so this call comes last.
        NSObject::dealloc();
    }
};

// Leaves an autoreleased object behind at every node, and records how many
// of the earlier ones were already gone when the next node came.
class Littering : public NSObject {
    X_OBJECT(Littering, NSObject)
  public:
    std::vector<int> freedBefore;
    NSArray *visit(NSArray *, id node, BOOL *, uint32_t, void *) {
        // Read before this node's own Scrap is made, so the number covers earlier nodes only.
        freedBefore.push_back(Scrap::freed);
        // The pool that is current during the visit becomes the sole owner, so the Scrap is freed
        // exactly when that pool goes.
        XAutorelease(Scrap::alloc());
        auto *n = static_cast<Node *>(node);
        return n->children->count() ? n->children.get() : nil;
    }
};

} // namespace

// Tests reach the processors only through these selector strings, so the spelling must match the
// X_SEL calls below. The "wide:" form has the same five colons as "visit:" and differs just in the
// type of depth, so counting arguments would not be enough to refuse it.
X_IMPLEMENT_CLASS(Node, NSObject)
X_IMPLEMENT_CLASS(Visitor, NSObject, X_METHOD("visit:node:stop:depth:userData:", &Visitor::visit),
                  X_METHOD("wrongForm:", &Visitor::wrongForm),
                  X_METHOD("six:node:stop:depth:userData:extra:", &Visitor::sixArguments),
                  X_METHOD("wide:node:stop:depth:userData:", &Visitor::wideDepth),
                  X_METHOD("raising:node:stop:depth:userData:", &Visitor::raising))
X_IMPLEMENT_CLASS(Scrap, NSObject)
X_IMPLEMENT_CLASS(Littering, NSObject, X_METHOD("visit:node:stop:depth:userData:", &Littering::visit))

TEST(ArrayCreation, ResourceIsNamedWithItsExtensionAndTakesTheReceivingClass) {
    rt::AutoreleasePool pool;
    Scratch dir;
    // Two resources that both parse: one has an array at its root, the other a dictionary. The
    // second reaches the check on the kind of the root object.
    std::string root = makeBundle(
        {dir.path(),
         "Items.bundle",
         "com.example.items",
         "",
         {{"Items.plist", "<plist version=\"1.0\"><array><string>a</string><string>b</string></array></plist>"},
          {"Table.plist", "<plist version=\"1.0\"><dict><key>k</key><string>v</string></dict></plist>"}}});
    auto bundle = rt::owned(NSBundle::alloc()->initWithPath(NSString::stringWithUTF8(root)));
    ASSERT_TRUE(bundle);

    NSArray *plain = XArrayCreation::arrayWithResource(NSArray::class_(), XSTR("Items.plist"), bundle.get());
    ASSERT_TRUE(plain);
    EXPECT_EQ(letters(plain), "ab");
    EXPECT_FALSE(plain->isKindOfClass(NSMutableArray::class_()));

    NSArray *mutableOne =
        XArrayCreation::arrayWithResource(NSMutableArray::class_(), XSTR("Items.plist"), bundle.get());
    ASSERT_TRUE(mutableOne);
    EXPECT_TRUE(mutableOne->isKindOfClass(NSMutableArray::class_()));

    // Three ways to get nothing: a name without its extension, a resource whose root is a
    // dictionary, and no name at all.
    EXPECT_FALSE(XArrayCreation::arrayWithResource(NSArray::class_(), XSTR("Items"), bundle.get()));
    EXPECT_FALSE(XArrayCreation::arrayWithResource(NSArray::class_(), XSTR("Table.plist"), bundle.get()));
    EXPECT_FALSE(XArrayCreation::arrayWithResource(NSArray::class_(), nil, bundle.get()));
}

TEST(ArrayCreation, XMLDataOfTheWrongKindOrBrokenGivesNil) {
    rt::AutoreleasePool pool;
    // strlen leaves out the terminating zero, so the parser is given the markup alone.
    auto data = [](const char *s) { return NSData::dataWithBytes(s, strlen(s)); };
    NSArray *a = XArrayCreation::arrayWithXMLData(
        NSMutableArray::class_(), data("<plist version=\"1.0\"><array><integer>1</integer></array></plist>"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isKindOfClass(NSMutableArray::class_()));
    EXPECT_EQ(ints(a), std::vector<int>{1});
    EXPECT_FALSE(XArrayCreation::arrayWithXMLData(
        NSArray::class_(), data("<plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>")));
    // The parser's reason is written with NSLog, under the method's name.
    testing::internal::CaptureStderr();
    // The markup breaks off inside a string element, so this is a parse error and not a wrong root
    // kind. Capturing starts just before it and ends just after, which ties the logged text to
    // this one call.
    EXPECT_FALSE(XArrayCreation::arrayWithXMLData(NSArray::class_(), data("<plist><array><string>")));
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("-[NSArray(XArrayCreation) initWithXMLData:] error:"), std::string::npos) << logged;
    EXPECT_FALSE(XArrayCreation::arrayWithXMLData(NSArray::class_(), nil));
}

TEST(ArrayAnalyzing, ContainsObjectComparesBySelector) {
    rt::AutoreleasePool pool;
    // The elements are in ascending order under the selector used for the lookup. Keep them so
    // when adding cases.
    NSArray *numbers = NSArray::arrayWithObjects({num(1), num(3), num(5)});
    SEL compare = X_SEL("compare:");
    // A double 3.0 matches the integer 3 because compare: looks at the numeric value; the two need
    // not be the same object.
    EXPECT_TRUE(XArrayAnalyzing::containsObject(numbers, NSNumber::numberWithDouble(3.0), compare));
    EXPECT_FALSE(XArrayAnalyzing::containsObject(numbers, num(4), compare));
    EXPECT_FALSE(XArrayAnalyzing::containsObject(NSArray::array(), num(1), compare));
    // Without an object or without a selector there is nothing to compare, and the answer is
    // false.
    EXPECT_FALSE(XArrayAnalyzing::containsObject(numbers, nil, compare));
    EXPECT_FALSE(XArrayAnalyzing::containsObject(numbers, num(1), nullptr));
}

TEST(ArrayEditing, SortedInsertKeepsAscendingOrder) {
    rt::AutoreleasePool pool;
    const struct {
        int value;
        uint32_t index;
        std::vector<int> after;
    } cases[] = {
        {4, 2, {1, 3, 4, 5}},
        {0, 0, {0, 1, 3, 5}},
        {9, 3, {1, 3, 5, 9}},
        {3, 1, {1, 3, 3, 5}}, // before the equal element
    };
    for (const auto &c : cases) {
        NSMutableArray *a = NSMutableArray::arrayWithObjects({num(1), num(3), num(5)});
        // With a null selector the insert still finds the ascending place: 4 goes between 3 and 5,
        // at index 2 of the original three elements.
        EXPECT_EQ(XMutableArrayEditing::insertObjectAtIndexUsingSelector(a, num(c.value), nullptr), c.index) << c.value;
        EXPECT_EQ(ints(a), c.after) << c.value;
    }
    NSMutableArray *a = NSMutableArray::arrayWithObjects({num(1), num(3), num(5)});
    // Zero is also the answer for a real insert at the front, so the return value alone does not
    // show that nil was ignored. The contents have to be checked as well.
    EXPECT_EQ(XMutableArrayEditing::insertObjectAtIndexUsingSelector(a, nil, nullptr), 0u);
    EXPECT_EQ(ints(a), (std::vector<int>{1, 3, 5}));
}

TEST(ArrayEditing, InsertReplaceAndRemove) {
    rt::AutoreleasePool pool;
    NSMutableArray *a = lettersArray("ab");
    // The answer tells whether the index was used. Index 1 lies inside "ab" and gives "axb"; index
    // 3 then equals the count, so "y" is appended and the answer is false.
    EXPECT_TRUE(XMutableArrayEditing::insertOrAddObject(a, XSTR("x"), 1));
    EXPECT_FALSE(XMutableArrayEditing::insertOrAddObject(a, XSTR("y"), 3));
    EXPECT_EQ(letters(a), "axby");
    // Index 0 exists and is replaced. Index 9 is past the end, so "z" is appended with a false
    // answer. A nil object changes nothing.
    EXPECT_TRUE(XMutableArrayEditing::replaceOrAddObjectAtIndex(a, 0, XSTR("A")));
    EXPECT_FALSE(XMutableArrayEditing::replaceOrAddObjectAtIndex(a, 9, XSTR("z")));
    EXPECT_FALSE(XMutableArrayEditing::replaceOrAddObjectAtIndex(a, 0, nil));
    EXPECT_EQ(letters(a), "Axbyz");

    // The block keeps its own order at the insertion point, and an index past the end, such as 40
    // below, appends it.
    XMutableArrayEditing::insertObjectsFromArray(a, lettersArray("12"), 1);
    EXPECT_EQ(letters(a), "A12xbyz");
    XMutableArrayEditing::insertObjectsFromArray(a, lettersArray("34"), 40);
    EXPECT_EQ(letters(a), "A12xbyz34");

    auto element = rt::owned(NSString::alloc()->initWithUTF8String("heap"));
    a->replaceObjectAtIndex(0, element.get());
    // Drops the test's reference so that the array is the only owner. Otherwise the count checked
    // below would be 2.
    element.reset();
    // The removed element comes back with a reference the caller must release, and the Owned
    // wrapper takes that over without retaining again.
    rt::Owned<NSObject *> removed(XMutableArrayEditing::copyRemoveObjectAtIndex(a, 0));
    EXPECT_EQ(static_cast<NSString *>(removed.get())->utf8(), "heap");
    EXPECT_EQ(removed->retainCount(), 1u); // only the caller's reference is left
}

TEST(ArrayEditing, MoveObjects) {
    rt::AutoreleasePool pool;
    // Targets count positions in the array before the move, and the result is the target less the
    // moved elements in front of it. For {0, 2} and target 4, taking out a and c leaves "bde", the
    // target becomes 4 - 2 = 2, and inserting there gives "bdace". Indices must be strictly
    // ascending and inside the array.
    const struct {
        std::vector<uint32_t> indices;
        uint32_t target;
        uint32_t result;
        const char *after;
    } cases[] = {
        {{0, 2}, 4, 2, "bdace"},
        {{3}, 0, 0, "dabce"},
        {{1, 2}, 9, 7, "adebc"}, // past the end: appended in order, the adjusted target answered
        {{0, 1}, 5, 3, "cdeab"}, // at the end
        {{4}, 4, 4, "abcde"},
        // Refused whole: the array stays as it was.
        {{2, 2}, 0, XNotFound, "abcde"},
        {{3, 1}, 0, XNotFound, "abcde"},
        {{0, 5}, 0, XNotFound, "abcde"},
    };
    for (const auto &c : cases) {
        NSMutableArray *a = lettersArray("abcde");
        EXPECT_EQ(XMutableArrayEditing::moveObjects(a, indexData(c.indices), c.target), c.result) << c.after;
        EXPECT_EQ(letters(a), c.after);
    }
    NSMutableArray *a = lettersArray("abcde");
    // Two bytes are not a whole 32-bit index, so the data is refused, as is nil, and the array
    // keeps its order.
    uint16_t shortData = 1;
    EXPECT_EQ(XMutableArrayEditing::moveObjects(a, NSData::dataWithBytes(&shortData, 2), 0), XNotFound);
    EXPECT_EQ(XMutableArrayEditing::moveObjects(a, nil, 0), XNotFound);
    EXPECT_EQ(letters(a), "abcde");
}

TEST(ArrayAnalyzing, TreeWalkIsBreadthFirstAndStops) {
    rt::AutoreleasePool pool;
    // Two roots of unequal depth: a depth-first walk would reach A1 before B, so the order of
    // visits tells the two kinds of walk apart.
    NSArray *roots =
        NSArray::arrayWithObjects({Node::named("A", {Node::named("A1", {Node::named("A1x")}), Node::named("A2")}),
                                   Node::named("B", {Node::named("B1")})});
    SEL visit = X_SEL("visit:node:stop:depth:userData:");
    auto visitor = Visitor::make();
    int marker = 0;
    // The address of marker is passed only to be compared afterwards; the walk hands it on to the
    // processor unchanged.
    EXPECT_TRUE(XArrayAnalyzing::searchObjectTree(roots, visitor.get(), visit, &marker));
    EXPECT_EQ(visitor->visits, (std::vector<std::string>{"A@0", "B@0", "A1@1", "A2@1", "B1@1", "A1x@2"}));
    EXPECT_EQ(visitor->rootsSeen, roots);
    EXPECT_EQ(visitor->userDataSeen, &marker);

    auto stopper = Visitor::make();
    // A has both children and a sibling still waiting, so a single visit shows that stopping drops
    // the next level as well as the rest of the current one.
    stopper->stopAt = "A";
    EXPECT_TRUE(XArrayAnalyzing::searchObjectTree(roots, stopper.get(), visit, nullptr));
    EXPECT_EQ(stopper->visits, std::vector<std::string>{"A@0"});

    auto unused = Visitor::make();
    EXPECT_FALSE(XArrayAnalyzing::searchObjectTree(roots, unused.get(), X_SEL("missing:"), nullptr));
    // Refused before any argument is read (the sanitizer build sees a read
    // past the walk's five variables).
    for (const char *form : {"wrongForm:", "six:node:stop:depth:userData:extra:", "wide:node:stop:depth:userData:"})
        EXPECT_FALSE(XArrayAnalyzing::searchObjectTree(roots, unused.get(), X_SEL(form), nullptr)) << form;
    EXPECT_FALSE(XArrayAnalyzing::searchObjectTree(roots, nil, visit, nullptr));
    // The same visitor went through all the refused calls, and each five- or six-argument
    // processor records itself when run, so an empty list covers them together.
    EXPECT_TRUE(unused->visits.empty());
}

TEST(ArrayAnalyzing, TreeWalkEndsWithFalseOnAnExceptionAndLogsIt) {
    rt::AutoreleasePool pool;
    NSArray *roots = NSArray::arrayWithObjects({Node::named("A", {Node::named("A1")}), Node::named("B")});
    auto visitor = Visitor::make();
    // B comes after A but before A1. When it raises, A1 is still queued, and its absence from the
    // visits shows the walk did not go on.
    visitor->stopAt = "B";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(XArrayAnalyzing::searchObjectTree(roots, visitor.get(), X_SEL("raising:node:stop:depth:userData:"),
                                                   nullptr));
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(visitor->visits, (std::vector<std::string>{"A@0", "B@0"})) << "the nodes before it stay processed";
    EXPECT_NE(logged.find("__________-[NSArray(XArrayAnalyzing) searchObjectTree:nodeProcessor:userData:] "),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("unexpected exception: name[NSGenericException] reason[bad node]"), std::string::npos)
        << logged;
}

TEST(ArrayAnalyzing, TreeWalkProcessesEveryNodeInItsOwnPool) {
    rt::AutoreleasePool pool;
    NSArray *roots = NSArray::arrayWithObjects({Node::named("A", {Node::named("A1")}), Node::named("B")});
    auto littering = Littering::make();
    // Taken as a baseline because the counter may already have moved in other tests.
    const int start = Scrap::freed;
    EXPECT_TRUE(XArrayAnalyzing::searchObjectTree(roots, littering.get(), X_SEL("visit:node:stop:depth:userData:"),
                                                  nullptr));
    // The visits run A, B, A1. A sees the baseline, B sees A's Scrap gone, and A1 sees two gone,
    // so each pool is drained before the next node is processed.
    EXPECT_EQ(littering->freedBefore, (std::vector<int>{start, start + 1, start + 2}));
    // The test's own pool is still open here, so objects left in it would not have been counted
    // yet.
    EXPECT_EQ(Scrap::freed, start + 3) << "the last node's pool is gone too";
}
