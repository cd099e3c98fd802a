// Drag destinations: Qt's drag events reach the views registered for the
// drag's types as the destination methods, with the drag's contents on the
// drag pasteboard; text views take dropped strings.
#include <AppKit/AppKit.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Records what the drop handling calls and answers as it is told.
class XTestDropView : public NSView {
    X_OBJECT(XTestDropView, NSView)
  public:
    std::vector<std::string> calls;
    std::string dropped;
    NSDragOperation mask = 0;
    NSPoint location = NSZeroPoint;
    NSDragOperation answer = NSDragOperationCopy;
    BOOL performs = YES;

    NSDragOperation draggingEntered(NSDraggingInfo *sender) override {
        record("entered", sender);
        return answer;
    }
    NSDragOperation draggingUpdated(NSDraggingInfo *sender) override {
        record("updated", sender);
        return answer;
    }
    void draggingExited(NSDraggingInfo *sender) override { record("exited", sender); }
    BOOL performDragOperation(NSDraggingInfo *sender) override {
        record("perform", sender);
        NSString *s = sender->draggingPasteboard()->stringForType(XSTR("XTestRowsPboardType"));
        dropped = s ? s->utf8() : "<nil>";
        return performs;
    }
    void concludeDragOperation(NSDraggingInfo *sender) override { record("conclude", sender); }

  protected:
    XTestDropView() = default;
    ~XTestDropView() override = default;

  private:
    void record(const char *what, NSDraggingInfo *sender) {
        calls.push_back(what);
        mask = sender->draggingSourceOperationMask();
        location = sender->draggingLocation();
    }
};

X_IMPLEMENT_CLASS(XTestDropView, NSView)

namespace {

class Dragging : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(NSApplicationLoad());
        window = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask,
                                                                  NSBackingStoreBuffered, NO));
        view = XTestDropView::make();
        view->initWithFrame(NSMakeRect(20, 30, 200, 100));
        window->contentView()->addSubview(view.get());
        view->registerForDraggedTypes(NSArray::arrayWithObject(XSTR("XTestRowsPboardType")));
        rows.setData(QStringLiteral("application/x-nspasteboard-XTestRowsPboardType"), QByteArray("2,5"));
        text.setText(QStringLiteral("just text"));
    }

    // Sends one of the drag events to the widget at the point (in the
    // widget's coordinates); answers whether it was accepted.
    bool send(QWidget *w, QEvent::Type type, QPoint at, const QMimeData &data,
              Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction, Qt::DropAction *chosen = nullptr) {
        bool accepted = false;
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(w, &leave);
            return false;
        }
        if (type == QEvent::Drop) {
            QDropEvent e(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
            accepted = e.isAccepted();
            if (chosen) *chosen = e.dropAction();
        } else if (type == QEvent::DragEnter) {
            QDragEnterEvent e(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
            accepted = e.isAccepted();
            if (chosen) *chosen = e.dropAction();
        } else {
            QDragMoveEvent e(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
            accepted = e.isAccepted();
            if (chosen) *chosen = e.dropAction();
        }
        return accepted;
    }

    rt::AutoreleasePool pool;
    rt::Owned<NSWindow *> window;
    rt::Owned<XTestDropView *> view;
    QMimeData rows, text;
};

TEST_F(Dragging, ARegisteredTypeReachesTheDestinationMethods) {
    QWidget *w = view->widget();
    Qt::DropAction chosen = Qt::IgnoreAction;
    ASSERT_TRUE(send(w, QEvent::DragEnter, QPoint(10, 20), rows, Qt::CopyAction | Qt::MoveAction, &chosen));
    EXPECT_EQ(chosen, Qt::CopyAction);
    EXPECT_TRUE(view->mask & NSDragOperationCopy);
    EXPECT_TRUE(view->mask & NSDragOperationMove);
    EXPECT_FALSE(view->mask & NSDragOperationLink);
    // (10, 20) from the widget's top-left is (30, 30 + 100 - 20) in the
    // window's base coordinates.
    EXPECT_EQ(view->location.x, 30);
    EXPECT_EQ(view->location.y, 110);
    EXPECT_TRUE(send(w, QEvent::DragMove, QPoint(11, 20), rows));
    send(w, QEvent::DragLeave, QPoint(), rows);
    ASSERT_TRUE(send(w, QEvent::DragEnter, QPoint(11, 20), rows));
    ASSERT_TRUE(send(w, QEvent::Drop, QPoint(11, 20), rows, Qt::CopyAction | Qt::MoveAction, &chosen));
    EXPECT_EQ(chosen, Qt::CopyAction);
    EXPECT_EQ(view->calls,
              (std::vector<std::string>{"entered", "updated", "exited", "entered", "perform", "conclude"}));
    EXPECT_EQ(view->dropped, "2,5");
    NSPasteboard *drag = NSPasteboard::pasteboardWithName(NSDragPboard);
    EXPECT_TRUE(drag->types()->containsObject(XSTR("XTestRowsPboardType")));
}

TEST_F(Dragging, RefusalsAndTypesNotRegistered) {
    QWidget *w = view->widget();
    // A drag without a registered type never reaches the view.
    EXPECT_FALSE(send(w, QEvent::DragEnter, QPoint(5, 5), text));
    EXPECT_FALSE(send(w, QEvent::Drop, QPoint(5, 5), text));
    EXPECT_TRUE(view->calls.empty());

    // A destination that answers no operation refuses the drag, and hears no
    // more of it; one whose operation the drag does not offer refuses too.
    view->answer = NSDragOperationNone;
    EXPECT_FALSE(send(w, QEvent::DragEnter, QPoint(5, 5), rows));
    send(w, QEvent::DragLeave, QPoint(), rows);
    EXPECT_FALSE(send(w, QEvent::Drop, QPoint(5, 5), rows));
    view->answer = NSDragOperationLink;
    EXPECT_FALSE(send(w, QEvent::DragEnter, QPoint(5, 5), rows, Qt::CopyAction));
    EXPECT_EQ(view->calls, (std::vector<std::string>{"entered", "entered"}));

    // A drop that the view does not perform is not accepted and not concluded.
    view->calls.clear();
    view->answer = NSDragOperationMove;
    view->performs = NO;
    Qt::DropAction chosen = Qt::IgnoreAction;
    EXPECT_TRUE(send(w, QEvent::DragEnter, QPoint(5, 5), rows, Qt::CopyAction | Qt::MoveAction, &chosen));
    EXPECT_EQ(chosen, Qt::MoveAction);
    EXPECT_FALSE(send(w, QEvent::Drop, QPoint(5, 5), rows));
    EXPECT_EQ(view->calls, (std::vector<std::string>{"entered", "perform"}));

    // Unregistered, the view takes nothing.
    view->calls.clear();
    view->unregisterDraggedTypes();
    EXPECT_FALSE(send(w, QEvent::DragEnter, QPoint(5, 5), rows));
    EXPECT_TRUE(view->calls.empty());
    EXPECT_EQ(view->registeredDraggedTypes()->count(), 0u);
}

TEST_F(Dragging, TheDefaultOperationIsTheSourcesPreferredOne) {
    struct Case {
        NSDragOperation mask, preferred;
    };
    const Case cases[] = {
        {NSDragOperationEvery, NSDragOperationCopy}, {NSDragOperationMove | NSDragOperationLink, NSDragOperationMove},
        {NSDragOperationLink, NSDragOperationLink},  {NSDragOperationPrivate, NSDragOperationPrivate},
        {NSDragOperationNone, NSDragOperationNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(xappkit::preferredOperation(c.mask), c.preferred) << c.mask;
}

TEST_F(Dragging, TextViewsTakeDroppedStrings) {
    rt::Owned<NSTextView *> tv = rt::owned(NSTextView::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 80)));
    window->contentView()->addSubview(tv.get());
    tv->setString(XSTR("ab"));
    auto *edit = qobject_cast<QTextEdit *>(tv->widget());
    ASSERT_NE(edit, nullptr);
    QWidget *viewport = edit->viewport();
    // A drop past the end of the text inserts at the end.
    ASSERT_TRUE(send(viewport, QEvent::DragEnter, QPoint(150, 60), text));
    ASSERT_TRUE(send(viewport, QEvent::Drop, QPoint(150, 60), text));
    EXPECT_EQ(tv->string()->utf8(), "abjust text");

    // Not editable: refused, the text stays.
    tv->setEditable(NO);
    EXPECT_FALSE(send(viewport, QEvent::DragEnter, QPoint(150, 60), text));
    EXPECT_EQ(tv->string()->utf8(), "abjust text");
    // Rows are no string.
    tv->setEditable(YES);
    EXPECT_FALSE(send(viewport, QEvent::DragEnter, QPoint(150, 60), rows));
}

} // namespace
