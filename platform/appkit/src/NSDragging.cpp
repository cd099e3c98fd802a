// Drag and drop: Qt's drag events dispatched to the registered views as the
// destination methods, and drags started from a pasteboard's contents.
#include "AppKitPrivate.h"

#include <AppKit/NSDragging.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSPasteboard.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSArray.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/NSInvocation.h>

#include <QAbstractScrollArea>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>

X_IMPLEMENT_CLASS(NSDraggingInfo, NSObject, X_METHOD("draggingPasteboard", &NSDraggingInfo::draggingPasteboard),
                  X_METHOD("draggingSourceOperationMask", &NSDraggingInfo::draggingSourceOperationMask),
                  X_METHOD("draggingSource", &NSDraggingInfo::draggingSource),
                  X_METHOD("draggingDestinationWindow", &NSDraggingInfo::draggingDestinationWindow))

void NSDraggingInfo::setDrag(NSPasteboard *pasteboard, NSDragOperation mask, NSPoint location, id source,
                             NSWindow *window) {
    // Overwrites every value, so the info object made when the drag enters can be refilled for
    // each later move and for the drop.
    pasteboard_.assign(pasteboard);
    mask_ = mask;
    location_ = location;
    source_.assign(source);
    window_ = window;
}

namespace {

// The source of the drag this process runs now, for its destinations here.
rt::Owned<id> gDragSource;

// Copy and move offered together give copy, move, delete, generic and private.
NSDragOperation operationsOf(Qt::DropActions actions) {
    NSDragOperation mask = NSDragOperationNone;
    if (actions & Qt::CopyAction) mask |= NSDragOperationCopy;
    if (actions & Qt::MoveAction) mask |= NSDragOperationMove | NSDragOperationDelete;
    if (actions & Qt::LinkAction) mask |= NSDragOperationLink;
    // Generic and private have no Qt action of their own. They are offered as soon as anything is,
    // and actionsOf() turns them into a copy on the way back.
    if (mask) mask |= NSDragOperationGeneric | NSDragOperationPrivate;
    return mask;
}

Qt::DropActions actionsOf(NSDragOperation mask) {
    Qt::DropActions actions;
    if (mask & (NSDragOperationCopy | NSDragOperationGeneric | NSDragOperationPrivate)) actions |= Qt::CopyAction;
    if (mask & (NSDragOperationMove | NSDragOperationDelete)) actions |= Qt::MoveAction;
    if (mask & NSDragOperationLink) actions |= Qt::LinkAction;
    return actions;
}

// The one Qt action that an operation the destination chose stands for,
// among those the drag offers.
Qt::DropAction actionOf(NSDragOperation op, Qt::DropActions offered) {
    // The order of the list decides when several fit: copy, then move, then link. An answer of
    // copy and move gives a move if the drag offers only that. A generic answer to the same drag
    // counts as a copy, which is not offered, so the result is IgnoreAction.
    for (Qt::DropAction a : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
        if ((actionsOf(op) & a) && (offered & a)) return a;
    return Qt::IgnoreAction;
}

// Hands a registered view the drag events of its widget (or, for a scroll
// area, of its viewport, which Qt sends them to).
class DropHandler : public QObject {
  public:
    // The target widget is the parent, so Qt deletes the handler together with it. view_ is a
    // plain pointer and does not keep the view alive.
    DropHandler(NSView *view, QWidget *target) : QObject(target), view_(view) { target->setAcceptDrops(true); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            // Qt's enter and move events derive from QDropEvent, so one cast serves the three
            // kinds.
            return handle(static_cast<QWidget *>(watched), static_cast<QDropEvent *>(event));
        case QEvent::DragLeave:
            // The view hears of an exit only while it takes part. After a refused enter or a
            // finished drop inside_ is false, and the event goes on to the widget.
            if (inside_) {
                inside_ = false;
                // Collects what the destination methods autorelease during this one event.
                rt::AutoreleasePool pool;
                view_->draggingExited(info_.get());
                return true;
            }
            return false;
        default:
            return false;
        }
    }

  private:
    // True means that the event was dealt with here, whether accepted or ignored; false passes it
    // on to the widget. An enter decides by type whether the view takes part at all. After that,
    // each event first refreshes the info object and then asks the view.
    bool handle(QWidget *target, QDropEvent *event) {
        rt::AutoreleasePool pool;
        const bool entering = event->type() == QEvent::DragEnter;
        if (entering) {
            NSPasteboard *pb = NSPasteboard::pasteboardWithName(NSDragPboard);
            // Has to come before the type check, which reads this pasteboard. It is filled on
            // enter only; the moves and the drop that follow use the same contents.
            pb->takeContents(event->mimeData());
            if (!pb->availableTypeFromArray(view_->registeredDraggedTypes())) {
                inside_ = false;
                return false; // the widget's own handling, if any
            }
            inside_ = true;
            info_ = NSDraggingInfo::make();
        }
        // Moves and drops of a drag that was turned down on enter end here.
        if (!inside_) return false;
        // The place in the window's base coordinates.
        const QPointF at = target->mapTo(view_->widget()->window(), event->position());
        const QPointF local = view_->widget()->mapFrom(view_->widget()->window(), at.toPoint());
        const NSRect b = view_->bounds();
        // Qt counts y downward. In an unflipped view 100 high, a local y of 30 becomes 70.
        const NSPoint inView = NSMakePoint(local.x(), view_->isFlipped() ? local.y() : b.size.height - local.y());
        info_->setDrag(NSPasteboard::pasteboardWithName(NSDragPboard), operationsOf(event->possibleActions()),
                       view_->convertPointToView(inView, nullptr), gDragSource.get(), view_->window());

        if (event->type() == QEvent::Drop) {
            inside_ = false;
            // If prepareForDragOperation() refuses, performDragOperation() is not called.
            const bool done = view_->prepareForDragOperation(info_.get()) && view_->performDragOperation(info_.get());
            // A drop does not ask the view for an operation again; it uses the answer to the last
            // enter or move.
            const Qt::DropAction action = actionOf(chosen_, event->possibleActions());
            if (done && action != Qt::IgnoreAction) {
                // The action set here is what the drag's source gets back from exec().
                // concludeDragOperation() follows only when the view took the data and its
                // operation maps to an action on offer.
                event->setDropAction(action);
                event->accept();
                view_->concludeDragOperation(info_.get());
            } else {
                event->ignore();
            }
            return true;
        }
        // Kept in chosen_ for the drop. An answer that maps to no offered action refuses the drag
        // at this position, though a refused move leaves inside_ set, so a later move can still be
        // accepted.
        chosen_ = entering ? view_->draggingEntered(info_.get()) : view_->draggingUpdated(info_.get());
        const Qt::DropAction action = actionOf(chosen_, event->possibleActions());
        if (action != Qt::IgnoreAction) {
            event->setDropAction(action);
            event->accept();
        } else {
            event->ignore();
            // Qt sends a refused drag nothing more; neither does the view hear
            // more of it.
            if (entering) inside_ = false;
        }
        return true;
    }

    NSView *view_;
    rt::Owned<NSDraggingInfo *> info_;
    NSDragOperation chosen_ = NSDragOperationNone;
    bool inside_ = false;
};

QWidget *dropTarget(const NSView *view) {
    QWidget *w = view->widget();
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) return area->viewport();
    return w;
}

// The object name by which registerForDraggedTypes() recognises a handler that it installed
// before.
constexpr const char *kHandlerName = "x_drop_handler";

} // namespace

namespace xappkit {

// Reduces a mask to one operation by the order of the list: move and link together give move, and
// a mask with copy in it gives copy.
NSDragOperation preferredOperation(NSDragOperation mask) {
    for (NSDragOperation op : {NSDragOperationCopy, NSDragOperationMove, NSDragOperationLink, NSDragOperationGeneric,
                               NSDragOperationPrivate})
        if (mask & op) return op;
    return NSDragOperationNone;
}

// Blocks until the drag ends and returns the one operation carried out. It is NSDragOperationNone
// when the drag was refused or cancelled, and also when there is no widget, no pasteboard or no
// operation that Qt can express. The image is optional.
NSDragOperation runDrag(NSView *view, NSPasteboard *pasteboard, id source, NSDragOperation mask, const NSImage *image) {
    QWidget *w = view ? view->widget() : nullptr;
    const Qt::DropActions actions = actionsOf(mask);
    if (!w || !pasteboard || !actions) return NSDragOperationNone;
    auto *drag = new QDrag(w); // Qt deletes it when the drag ends
    // The drag takes ownership of the mime data.
    drag->setMimeData(pasteboard->copyContents());
    if (image && image->isValid()) drag->setPixmap(QPixmap::fromImage(image->image()));
    // exec() runs an event loop of its own, and DropHandler reads gDragSource from inside it when
    // the drop is in this process. The earlier value is put back afterwards, so that a drag begun
    // within another leaves the outer one its source.
    rt::Owned<id> previous = std::move(gDragSource);
    gDragSource.assign(source);
    const Qt::DropAction done = drag->exec(actions, actionOf(preferredOperation(mask), actions));
    gDragSource = std::move(previous);
    switch (done) {
    case Qt::CopyAction:
        return NSDragOperationCopy;
    case Qt::MoveAction:
        return NSDragOperationMove;
    case Qt::LinkAction:
        return NSDragOperationLink;
    default:
        return NSDragOperationNone;
    }
}

} // namespace xappkit

// Adds to the types registered earlier and skips those already there. A null array changes no
// types but still installs the handler if the view has a widget.
void NSView::registerForDraggedTypes(const NSArray *types) {
    NSMutableArray *all = NSMutableArray::arrayWithArray(registeredDraggedTypes());
    for (NSUInteger i = 0; types && i < types->count(); ++i)
        if (!all->containsObject(types->objectAtIndex(i))) all->addObject(types->objectAtIndex(i));
    draggedTypes_ = rt::copyAs<NSArray>(all);
    QWidget *target = dropTarget(this);
    // One handler for each widget is enough, as it asks the view for its types on every enter. A
    // second filter would send the view each event twice.
    if (target && !target->findChild<QObject *>(QLatin1String(kHandlerName), Qt::FindDirectChildrenOnly)) {
        auto *handler = new DropHandler(this, target); // a child of the widget
        handler->setObjectName(QLatin1String(kHandlerName));
        target->installEventFilter(handler);
    }
}

// The handler stays installed and from then on checks drags against an empty list; registering
// again reuses it.
void NSView::unregisterDraggedTypes() { draggedTypes_.reset(); }

NSArray *NSView::registeredDraggedTypes() const { return draggedTypes_ ? draggedTypes_.get() : NSArray::array(); }

// Unless overridden, takes the operation that preferredOperation() picks from what the source
// allows.
NSDragOperation NSView::draggingEntered(NSDraggingInfo *sender) {
    return sender ? xappkit::preferredOperation(sender->draggingSourceOperationMask()) : NSDragOperationNone;
}

NSDragOperation NSView::draggingUpdated(NSDraggingInfo *sender) { return draggingEntered(sender); }

void NSView::draggingExited(NSDraggingInfo *) {}

BOOL NSView::prepareForDragOperation(NSDraggingInfo *) { return YES; }

// The default refuses the data, and the handler then ignores the drop. A view that registers types
// has to override this to receive anything.
BOOL NSView::performDragOperation(NSDraggingInfo *) { return NO; }

void NSView::concludeDragOperation(NSDraggingInfo *) {}

// Asks the source which operations it allows, if it has the method for that, and otherwise allows
// every one. The call goes through an invocation because the source can be of any class.
void NSView::dragImage(NSImage *image, NSPoint, NSSize, NSEvent *, NSPasteboard *pasteboard, id source, BOOL) {
    NSDragOperation mask = NSDragOperationEvery;
    SEL sel = X_SEL("draggingSourceOperationMaskForLocal:");
    NSMethodSignature *sig = source ? source->methodSignatureForSelector(sel) : nullptr;
    // Three arguments are the receiver, the selector and one BOOL, which has index 2. The return
    // value must exist and be no larger than answer, because getReturnValue() writes that many
    // bytes into it.
    if (sig && sig->numberOfArguments() == 3 && sig->argumentSize(2) == sizeof(BOOL) &&
        sig->methodReturnLength() <= sizeof(NSDragOperation) && sig->methodReturnLength() > 0) {
        NSInvocation *call = NSInvocation::invocationWithMethodSignature(sig);
        call->setTarget(source);
        call->setSelector(sel);
        BOOL local = NO; // Qt cannot tell where the drop will be
        call->setArgument(&local, 2);
        call->invoke();
        // Starts at 0 because the method may return a narrower type, which fills only part of the
        // variable.
        NSDragOperation answer = 0;
        call->getReturnValue(&answer);
        mask = answer;
    }
    xappkit::runDrag(this, pasteboard, source, mask, image);
}
