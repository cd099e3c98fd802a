// Table views and columns on a QTableView with a model that asks the data
// source. The index set of selected rows is the truth; the Qt selection
// follows it, and a selection the user makes comes back into it.
#include "AppKitPrivate.h"

#include <AppKit/NSPasteboard.h>
#include <AppKit/NSTableView.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSNumber.h>
#include <Runtime/NSException.h>
#include <Runtime/NSInvocation.h>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <Runtime/NSAutoreleasePool.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>

// Shows rows and columns that a data source supplies on demand: Qt asks the model, the model asks
// the table, and the table calls the source by selector. Cell values are not stored here; only the
// row count is cached, until the next reload. A call that alters the selection changes the index
// set first and then pushes it to Qt with a flag raised, so that Qt's echo is ignored. Edits come
// back through the model to the source, and reloading or removing a column ends an open editor
// first. Without a widget, the selection and data calls still work, minus the Qt side.
X_IMPLEMENT_CLASS(NSTableColumn, NSObject, X_METHOD("title", &NSTableColumn::title),
                  X_METHOD("setTitle:", &NSTableColumn::setTitle))
X_IMPLEMENT_CLASS(NSTableView, NSControl, X_METHOD("reloadData", &NSTableView::reloadData),
                  X_METHOD("deselectAll:", &NSTableView::deselectAll),
                  X_METHOD("selectRow:byExtendingSelection:", &NSTableView::selectRowByExtendingSelection),
                  X_METHOD("selectRowIndexes:byExtendingSelection:", &NSTableView::selectRowIndexes),
                  X_METHOD("isRowSelected:", &NSTableView::isRowSelected),
                  X_METHOD("numberOfRows", &NSTableView::numberOfRows),
                  X_METHOD("scrollRowToVisible:", &NSTableView::scrollRowToVisible),
                  X_METHOD("editColumn:row:withEvent:select:", &NSTableView::editColumn),
                  X_METHOD("draggingSourceOperationMaskForLocal:", &NSTableView::draggingSourceOperationMaskForLocal))

namespace {

// One argument of a data source method: an object or an integer (a row),
// passed in the width the method declares.
struct Arg {
    id object = nullptr;
    NSInteger integer = 0;
    // Decides which of the two fields above counts, so a null object is still passed as an object
    // and not taken for a number.
    bool isObject = true;
};
Arg obj(id o) { return Arg{o, 0, true}; }
Arg num(NSInteger i) { return Arg{nullptr, i, false}; }

// Stores the value in a variable of exactly the declared width, because the invocation works on
// raw bytes of the argument's size. Widths other than 4 and 8 bytes are refused, which makes
// callSource fail before anything is invoked.
bool setInteger(NSInvocation *inv, NSInteger value, NSUInteger size, NSInteger index) {
    if (size == 4) {
        const int32_t v = int32_t(value);
        inv->setArgument(&v, index);
    } else if (size == 8) {
        const int64_t v = value;
        inv->setArgument(&v, index);
    } else {
        return false;
    }
    return true;
}

// Calls a data source method; false when the source has no such method,
// its arguments are of other kinds, or it raised. An object result goes to
// *object, an integer result to *integer.
bool callSource(id source, const char *selector, std::initializer_list<Arg> args, id *object = nullptr,
                NSInteger *integer = nullptr) {
    if (!source) return false;
    SEL sel = sel_registerName(selector);
    NSMethodSignature *sig = source->methodSignatureForSelector(sel);
    // The signature also counts the receiver and the selector. For "numberOfRowsInTableView:" one
    // argument is given, so the method must declare three; the loop below starts at index 2 for
    // the same reason.
    if (!sig || sig->numberOfArguments() != args.size() + 2) return false;
    try {
        NSInvocation *inv = NSInvocation::invocationWithMethodSignature(sig);
        inv->setTarget(source);
        inv->setSelector(sel);
        NSInteger index = 2;
        for (const Arg &a : args) {
            const char *type = sig->getArgumentTypeAtIndex(NSUInteger(index));
            if (a.isObject) {
                // The type must be exactly an object. Storing a pointer where the method declares
                // a number would hand it meaningless bits.
                if (std::strcmp(type, "@") != 0) return false;
                inv->setArgument(&a.object, index);
            } else if (!setInteger(inv, a.integer, sig->argumentSize(NSUInteger(index)), index)) {
                return false;
            }
            ++index;
        }
        inv->invoke();
        const char *ret = sig->methodReturnType();
        // When the method returns something other than an object, *object keeps what the caller
        // put there and the call still counts as a success. Callers therefore start with null.
        if (object && std::strcmp(ret, "@") == 0) inv->getReturnValue(object);
        // The result is read into a variable of the returned size and then widened with its sign.
        // One byte covers a BOOL answer, eight or four an integer count. A void method gives
        // length 0 and so fails, but only if the caller asked for an integer.
        if (integer) {
            if (sig->methodReturnLength() == 1) {
                int8_t v = 0;
                inv->getReturnValue(&v);
                *integer = v;
            } else if (sig->methodReturnLength() == 8) {
                int64_t v = 0;
                inv->getReturnValue(&v);
                *integer = NSInteger(v);
            } else if (sig->methodReturnLength() == 4) {
                int32_t v = 0;
                inv->getReturnValue(&v);
                *integer = v;
            } else {
                return false;
            }
        }
        return true;
    } catch (const rt::Raised &) {
        return false;
    }
}

// Strings are shown as they are and other objects by their description; null gives an empty cell.
QString displayText(id value) {
    if (!value) return {};
    if (auto *s = XCast<NSString>(value)) return xappkit::toQString(s);
    return xappkit::toQString(value->description());
}

// Qt counts rows and columns in int. A count of 3000000000 becomes 2147483647 here, where a bare
// conversion would turn it negative.
int qtCount(NSInteger n) { return int(std::min<NSInteger>(n, INT_MAX)); }

class TableModel : public QAbstractTableModel {
  public:
    explicit TableModel(NSTableView *table, QObject *parent) : QAbstractTableModel(parent), table_(table) {}
    // After this the model reports no rows or columns, returns no data and refuses writes, so Qt
    // may go on using it while the table is being destroyed.
    void detach() { table_ = nullptr; }
    // The change must run between the two Qt calls, so that views drop their indexes before it and
    // count again after it. The view's selection is lost in a reset, which is why callers push it
    // again afterwards.
    void reset(const std::function<void()> &change) {
        beginResetModel();
        change();
        endResetModel();
    }
    // A valid parent is a cell, and cells of a flat table have no children, so the answer there is
    // 0.
    int rowCount(const QModelIndex &parent) const override {
        return (parent.isValid() || !table_) ? 0 : qtCount(table_->numberOfRows());
    }
    int columnCount(const QModelIndex &parent) const override {
        return (parent.isValid() || !table_) ? 0 : qtCount(table_->numberOfColumns());
    }
    // The same text serves for display and for editing, so an editor opens with what the cell
    // showed. Other roles are left to Qt's defaults.
    QVariant data(const QModelIndex &index, int role) const override {
        if (!table_ || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        // Qt asks once per cell and role while painting. The pool frees what the source creates
        // for each answer at once, after the text has been copied into a QString.
        rt::AutoreleasePool pool;
        return displayText(table_->objectValue(index.column(), index.row()));
    }
    // The source receives the edited text as a string, whatever kind of object it supplied for the
    // cell. The view is told of a change only if the source took the value.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override {
        if (!table_ || !index.isValid() || role != Qt::EditRole) return false;
        rt::AutoreleasePool pool;
        if (!table_->setObjectValue(xappkit::fromQString(value.toString()), index.column(), index.row())) return false;
        emit dataChanged(index, index);
        return true;
    }
    // Asked per cell: editing depends on the column, dragging on whether the source can write rows
    // at all.
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (table_ && index.isValid() && table_->canEdit(index.column())) f |= Qt::ItemIsEditable;
        if (table_ && index.isValid() && table_->dataSourceWritesRows()) f |= Qt::ItemIsDragEnabled;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (!table_ || orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        auto *column = XCast<NSTableColumn>(table_->tableColumns()->objectAtIndex(NSUInteger(section)));
        return column ? xappkit::toQString(column->title()) : QVariant();
    }

  private:
    // Not owned; the table clears it through detach in its destructor.
    NSTableView *table_;
};

// Remembers the one open editor, so that it can be ended.
class TableDelegate : public QStyledItemDelegate {
  public:
    explicit TableDelegate(NSTableView *table, QObject *parent) : QStyledItemDelegate(parent), table_(table) {}
    void detach() { table_ = nullptr; }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = w;
        return w;
    }
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override {
        // Only the editor remembered here resets the table's edited cell. The pointer is cleared
        // before the table is told, so editor() already answers null by then.
        if (editor == editor_) {
            editor_ = nullptr;
            if (table_) table_->editorClosed();
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    QWidget *editor() const { return editor_; }

  private:
    NSTableView *table_;
    // Mutable because Qt declares createEditor and destroyEditor const. As a QPointer it also
    // turns null if the widget is deleted by another path.
    mutable QPointer<QWidget> editor_;
};

class TableWidget : public QTableView {
  public:
    void setTable(NSTableView *table) { table_ = table; }
    // A drag of the selected rows goes through the table's data source.
    void startDrag(Qt::DropActions) override {
        if (table_) table_->dragSelectedRows();
    }
    // Commits what the open editor holds and closes it.
    void endEditing(TableDelegate *delegate) {
        if (QWidget *editor = delegate->editor()) {
            // Commit comes first, since closing destroys the editor together with its text. NoHint
            // keeps Qt from opening an editor on a neighbouring cell.
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    // Makes Qt's protected geometry update callable from the table.
    void refreshGeometries() { updateGeometries(); }

  private:
    NSTableView *table_ = nullptr;
};

} // namespace

// Both are children of the view, which deletes them. They stay null when there is no widget, so a
// null check here also answers whether the Qt side exists.
struct NSTableView::QtParts {
    TableModel *model = nullptr;
    TableDelegate *delegate = nullptr;
};

NSTableColumn::NSTableColumn() : headerCell_(NSCell::make()) {}

NSTableColumn *NSTableColumn::initWithIdentifier(id identifier) {
    identifier_.assign(identifier);
    return this;
}

// Null is ignored, because title and setTitle use the header cell without a check.
void NSTableColumn::setHeaderCell(NSCell *cell) {
    if (cell) headerCell_.assign(cell);
}

NSString *NSTableColumn::title() const { return headerCell_->stringValue(); }

void NSTableColumn::setTitle(const NSString *title) { headerCell_->setStringValue(title); }

void NSTableColumn::setWidth(double width) {
    // A negative width or NaN fails this test and leaves the old width in place.
    if (width >= 0) width_ = width;
}

// Without widgets the Qt set-up is skipped, yet the parts struct and the index set are still made,
// so later code may use both without a check.
NSTableView::NSTableView()
    : NSControl(xappkit::haveWidgets() ? new TableWidget : nullptr), qt_(std::make_unique<QtParts>()),
      selection_(rt::retained(NSMutableIndexSet::indexSet())) {
    auto *view = static_cast<TableWidget *>(tableWidget());
    if (!view) return;
    view->setTable(this);
    qt_->model = new TableModel(this, view);
    qt_->delegate = new TableDelegate(this, view);
    view->setModel(qt_->model);
    view->setItemDelegate(qt_->delegate);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Scroll bar values are then pixels, as the row geometry below assumes when it adds or
    // subtracts them.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setShowGrid(false);
    view->verticalHeader()->hide();
    // Qt's own minimum could be larger than a small row height; rows drawn taller than rowHeight_
    // would no longer match rectOfRow and rowAtPoint.
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(int(rowHeight_));
    view->horizontalHeader()->setFixedHeight(int(headerHeight_));
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                     [this] { selectionChangedByUser(); });
}

NSTableView::~NSTableView() {
    // The widget (and with it the model and the delegate) outlives this
    // part of the object: cut them off first.
    if (TableWidget *view = static_cast<TableWidget *>(tableWidget())) {
        // An open editor is closed without writing to the data source,
        // which may be gone already.
        view->setTable(nullptr);
        // The connected lambda holds a bare pointer to this table, so it must be gone before the
        // object is.
        view->selectionModel()->disconnect(view);
        qt_->model->detach();
        qt_->delegate->detach();
        // Must follow the detaching: the commit then reaches a model without a table, and setData
        // refuses it.
        view->endEditing(qt_->delegate);
    }
}

NSTableView *NSTableView::initWithFrame(NSRect frame) {
    NSView::initWithFrame(frame);
    return this;
}

QTableView *NSTableView::tableWidget() const { return qobject_cast<QTableView *>(widget()); }

void NSTableView::setDataSource(id source) {
    dataSource_ = source;
    if (QTableView *view = tableWidget()) {
        // The source is asked here for the view's drag mode, and again by the model for the flags
        // of each cell.
        view->setDragEnabled(dataSourceWritesRows());
        view->setDragDropMode(dataSourceWritesRows() ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
    }
    reloadData();
}

void NSTableView::addTableColumn(NSTableColumn *column) {
    // A column that already belongs to a table, this one included, is ignored, so a column is
    // never listed twice.
    if (!column || column->tableView()) return;
    columns_.push_back(rt::retained(column));
    column->setTableView(this);
    columnsChanged();
}

void NSTableView::removeTableColumn(NSTableColumn *column) {
    for (auto it = columns_.begin(); it != columns_.end(); ++it)
        if (it->get() == column) {
            // The editor commits while the column indexes still match, so its text goes to the
            // column it was opened on.
            endEditing();
            // Has to come before the erase, which gives up the table's reference and may free the
            // column.
            column->setTableView(nullptr);
            columns_.erase(it);
            columnsChanged();
            return;
        }
}

void NSTableView::columnsChanged() {
    // Nothing needs changing inside the reset, as columns_ is already up to date. It makes the
    // header count its sections again, and only then can they be sized below.
    if (qt_->model) qt_->model->reset([] {});
    if (QTableView *view = tableWidget())
        for (size_t i = 0; i < columns_.size(); ++i)
            view->horizontalHeader()->resizeSection(int(i), int(std::lround(columns_[i]->width())));
    pushSelection();
}

NSArray *NSTableView::tableColumns() const {
    NSMutableArray *a = NSMutableArray::array();
    for (const rt::Owned<NSTableColumn *> &c : columns_)
        a->addObject(c.get());
    return a;
}

// Compares by identity before isEqual, so a null identifier finds the first column that has none.
// With duplicates the leftmost column wins; no match gives -1.
NSInteger NSTableView::columnWithIdentifier(id identifier) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        id own = columns_[i]->identifier();
        if (own == identifier || (own && identifier && own->isEqual(identifier))) return NSInteger(i);
    }
    return -1;
}

NSTableColumn *NSTableView::tableColumnWithIdentifier(id identifier) const {
    const NSInteger i = columnWithIdentifier(identifier);
    return i < 0 ? nullptr : columns_[size_t(i)].get();
}

NSInteger NSTableView::numberOfRows() const {
    // Qt asks for the count very often, so the source is asked once and the answer kept until
    // reloadData clears it. A failed call or a negative count is kept as 0.
    if (!rows_) {
        NSInteger n = 0;
        if (!callSource(dataSource_, "numberOfRowsInTableView:", {obj(const_cast<NSTableView *>(this))}, nullptr, &n) ||
            n < 0)
            n = 0;
        rows_ = n;
    }
    return *rows_;
}

// The order matters: an open editor commits against the old rows, then the count is dropped inside
// the model reset, then the selection is cut to the new count.
void NSTableView::reloadData() {
    endEditing();
    auto recount = [this] { rows_.reset(); };
    if (qt_->model)
        qt_->model->reset(recount);
    else
        recount();
    const NSInteger rows = numberOfRows();
    // Removes every index from the new count upwards. With 3 rows left, a selection of 1 and 4
    // becomes 1; if 4 was the last selected row, the next line moves that to 1.
    selection_->removeIndexesInRange(NSMakeRange(NSUInteger(rows), NSUInteger(NSNotFound) - NSUInteger(rows)));
    if (lastSelected_ >= rows) lastSelected_ = selection_->count() ? NSInteger(selection_->lastIndex()) : -1;
    pushSelection();
}

id NSTableView::objectValue(NSInteger column, NSInteger row) const {
    if (column < 0 || size_t(column) >= columns_.size() || row < 0 || row >= numberOfRows()) return nullptr;
    id value = nullptr;
    if (!callSource(dataSource_, "tableView:objectValueForTableColumn:row:",
                    {obj(const_cast<NSTableView *>(this)), obj(columns_[size_t(column)].get()), num(row)}, &value))
        return nullptr;
    return value;
}

bool NSTableView::setObjectValue(id value, NSInteger column, NSInteger row) {
    // canEdit also checks the column's range, so the column lookup below relies on it.
    if (!canEdit(column) || row < 0 || row >= numberOfRows()) return false;
    return callSource(dataSource_, "tableView:setObjectValue:forTableColumn:row:",
                      {obj(this), obj(value), obj(columns_[size_t(column)].get()), num(row)});
}

bool NSTableView::canEdit(NSInteger column) const {
    return column >= 0 && size_t(column) < columns_.size() && columns_[size_t(column)]->isEditable();
}

// Selection.

void NSTableView::selectRow(NSInteger row, BOOL extend) {
    if (row < 0 || row >= numberOfRows()) return;
    // With single selection the extend flag has no effect: if row 5 is selected, adding row 2
    // leaves only row 2.
    if (!extend || !multiple_) selection_->removeAllIndexes();
    selection_->addIndex(NSUInteger(row));
    lastSelected_ = row;
    pushSelection();
}

// A null set without extend just clears the selection. The caller's set is copied before it is
// trimmed, so it stays unchanged.
void NSTableView::selectRowIndexes(const NSIndexSet *indexes, BOOL extend) {
    if (!extend) selection_->removeAllIndexes();
    const NSUInteger rows = NSUInteger(numberOfRows());
    if (indexes) {
        rt::Owned<NSMutableIndexSet *> wanted = rt::mutableCopyAs<NSMutableIndexSet>(indexes);
        wanted->removeIndexesInRange(NSMakeRange(rows, NSUInteger(NSNotFound) - rows));
        // Only the highest valid row is kept in single selection. With 6 rows, a request for 1, 4
        // and 9 is cut to 1 and 4, and then to 4, which replaces the old selection.
        if (!multiple_ && wanted->count() > 1) {
            const NSUInteger last = wanted->lastIndex();
            wanted->removeAllIndexes();
            wanted->addIndex(last);
            selection_->removeAllIndexes();
        }
        selection_->addIndexes(wanted.get());
        if (wanted->count()) lastSelected_ = NSInteger(wanted->lastIndex());
    }
    // Keeps the rule that the last selected row is itself selected, or -1 when nothing is.
    if (lastSelected_ >= 0 && !selection_->containsIndex(NSUInteger(lastSelected_)))
        lastSelected_ = selection_->count() ? NSInteger(selection_->lastIndex()) : -1;
    pushSelection();
}

void NSTableView::deselectRow(NSInteger row) {
    if (row < 0) return;
    selection_->removeIndex(NSUInteger(row));
    // Falls back to the highest row still selected: with 1 and 3 selected, deselecting 3 makes 1
    // the last selected row.
    if (lastSelected_ == row) lastSelected_ = selection_->count() ? NSInteger(selection_->lastIndex()) : -1;
    pushSelection();
}

void NSTableView::deselectAll(id) {
    selection_->removeAllIndexes();
    lastSelected_ = -1;
    pushSelection();
}

BOOL NSTableView::isRowSelected(NSInteger row) const {
    return row >= 0 && selection_->containsIndex(NSUInteger(row)) ? YES : NO;
}

// The row chosen last, not the lowest one; -1 when no row is selected.
NSInteger NSTableView::selectedRow() const { return lastSelected_; }

NSInteger NSTableView::numberOfSelectedRows() const { return NSInteger(selection_->count()); }

// A copy, so the caller's set does not change when the selection does.
NSIndexSet *NSTableView::selectedRowIndexes() const { return rt::copyAs<NSIndexSet>(selection_.get()).autorelease(); }

void NSTableView::setAllowsMultipleSelection(BOOL flag) {
    multiple_ = flag;
    if (QTableView *view = tableWidget())
        view->setSelectionMode(flag ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    if (!flag && selection_->count() > 1) {
        // Prefers the row chosen last, so that selectedRow gives the same answer before and after
        // the switch.
        const NSUInteger keep = lastSelected_ >= 0 ? NSUInteger(lastSelected_) : selection_->lastIndex();
        selection_->removeAllIndexes();
        selection_->addIndex(keep);
        lastSelected_ = NSInteger(keep);
        pushSelection();
    }
}

// Rebuilds the whole Qt selection from the index set. Each range becomes one block across all
// columns, which costs far less than selecting row by row.
void NSTableView::pushSelection() {
    QTableView *view = tableWidget();
    if (!view || !qt_->model || columns_.empty()) return;
    const int rows = qtCount(numberOfRows());
    const int lastColumn = int(columns_.size()) - 1;
    QItemSelection wanted;
    for (const NSRange &r : selection_->ranges()) {
        // Ranges come in ascending order, so once one starts past the end the rest do too.
        if (r.location >= NSUInteger(rows)) break;
        const int top = int(r.location);
        // The bottom row is inclusive in Qt. A range of 3 rows from row 2 in a table of 4 gives
        // min(5, 4) - 1 = 3.
        const int bottom = int(std::min<NSUInteger>(NSMaxRange(r), NSUInteger(rows)) - 1);
        wanted.select(qt_->model->index(top, 0), qt_->model->index(bottom, lastColumn));
    }
    // Qt reports the selection change while select is still running. Without the flag,
    // selectionChangedByUser would rebuild the index set in the middle of the push.
    pushing_ = true;
    view->selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    // Moves the keyboard position to the last selected row; NoUpdate keeps this from altering the
    // selection just made.
    if (lastSelected_ >= 0 && lastSelected_ < rows)
        view->selectionModel()->setCurrentIndex(qt_->model->index(int(lastSelected_), 0),
                                                QItemSelectionModel::NoUpdate);
    pushing_ = false;
}

void NSTableView::selectionChangedByUser() {
    QTableView *view = tableWidget();
    if (pushing_ || !view) return;
    selection_->removeAllIndexes();
    for (const QModelIndex &i : view->selectionModel()->selectedRows())
        selection_->addIndex(NSUInteger(i.row()));
    // Qt's current row counts as the last selected one only if it is selected. It may not be, for
    // instance after the user toggles that row off.
    const QModelIndex current = view->selectionModel()->currentIndex();
    if (current.isValid() && selection_->containsIndex(NSUInteger(current.row())))
        lastSelected_ = current.row();
    else
        lastSelected_ = selection_->count() ? NSInteger(selection_->lastIndex()) : -1;
}

// Geometry.

void NSTableView::setRowHeight(double height) {
    // Written as a negation so that NaN is refused along with heights below 1. The height is
    // rounded because Qt's rows are whole pixels, and the row arithmetic must agree with them.
    if (!(height >= 1)) return;
    rowHeight_ = std::round(height);
    if (QTableView *view = tableWidget()) view->verticalHeader()->setDefaultSectionSize(int(rowHeight_));
}

double NSTableView::headerHeight() const { return headerHidden_ ? 0 : headerHeight_; }

void NSTableView::setHeaderHidden(BOOL hidden) {
    headerHidden_ = hidden;
    if (QTableView *view = tableWidget()) view->horizontalHeader()->setVisible(!hidden);
}

namespace {
double scrolledAway(const QTableView *view) { return view ? view->verticalScrollBar()->value() : 0; }
} // namespace

// Gives the row's place as scrolled at the moment. With a header of 20, rows of 16 and 8 pixels
// scrolled away, row 2 starts at 20 + 32 - 8 = 44. An invalid row gives an empty rectangle.
NSRect NSTableView::rectOfRow(NSInteger row) const {
    if (row < 0 || row >= numberOfRows()) return NSZeroRect;
    const double top = headerHeight() + double(row) * rowHeight_ - scrolledAway(tableWidget());
    return NSMakeRect(0, top, frame().size.width, rowHeight_);
}

// The inverse of rectOfRow, with -1 for the header, the space below the last row and points
// outside the width. With the same numbers, y = 50 gives (30 + 8) / 16 = 2.375, so row 2.
NSInteger NSTableView::rowAtPoint(NSPoint point) const {
    if (!(point.x >= 0 && point.x < frame().size.width)) return -1;
    const double y = point.y - headerHeight();
    if (!(y >= 0)) return -1;
    // Rows hidden under a scroll bar are not under the point.
    QTableView *view = tableWidget();
    // The viewport's height is used only for a visible view, since one not yet shown may not have
    // been laid out.
    if (view && view->isVisible() && y >= view->viewport()->height()) return -1;
    const double row = std::floor((y + scrolledAway(view)) / rowHeight_);
    if (!(row < double(numberOfRows()))) return -1;
    return NSInteger(row);
}

void NSTableView::scrollRowToVisible(NSInteger row) {
    auto *view = static_cast<TableWidget *>(tableWidget());
    if (!view || row < 0 || row >= numberOfRows()) return;
    // Qt may put off its layout, and the scroll bar clamps to its range. With an outdated range,
    // the setValue calls below could stop short.
    view->refreshGeometries();
    QScrollBar *bar = view->verticalScrollBar();
    // Scrolls by the least amount needed. With rows of 16 and a viewport of 100, row 10 spans 160
    // to 176, so from the top the bar moves to 76. A row already in full view moves nothing.
    const int top = int(double(row) * rowHeight_);
    const int bottom = top + int(rowHeight_);
    const int visible = view->viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + visible)
        bar->setValue(bottom - visible);
}

// Editing.

void NSTableView::editColumn(NSInteger column, NSInteger row, NSEvent *, BOOL select) {
    if (!canEdit(column) || row < 0 || row >= numberOfRows()) return;
    // Ends the previous edit before the new cell is recorded, because ending it resets both fields
    // to -1.
    endEditing();
    editedColumn_ = column;
    editedRow_ = row;
    auto *view = static_cast<TableWidget *>(tableWidget());
    if (!view || !qt_->model) return;
    if (row > INT_MAX) return;
    view->edit(qt_->model->index(int(row), int(column)));
    QWidget *editor = qt_->delegate->editor();
    // Qt may refuse to open an editor, and then no cell may be left marked as edited.
    if (!editor) {
        editedColumn_ = editedRow_ = -1;
        return;
    }
    // Sets the text selection explicitly either way, since Qt may open a line editor with its text
    // already selected.
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (select)
            line->selectAll();
        else
            line->deselect();
    }
}

// Commits through the model to the data source, so call it while the edited row and column still
// exist. The reset afterwards also covers a table without a widget.
void NSTableView::endEditing() {
    if (auto *view = static_cast<TableWidget *>(tableWidget()); view && qt_->delegate) view->endEditing(qt_->delegate);
    editedColumn_ = editedRow_ = -1;
}

// Called by the delegate when Qt closes the editor itself, such as on Return or Escape.
void NSTableView::editorClosed() { editedColumn_ = editedRow_ = -1; }

// Dragging.

NSDragOperation NSTableView::draggingSourceOperationMaskForLocal(BOOL isLocal) {
    return isLocal ? localMask_ : remoteMask_;
}

void NSTableView::setDraggingSourceOperationMask(NSDragOperation mask, BOOL isLocal) {
    (isLocal ? localMask_ : remoteMask_) = mask;
}

BOOL NSTableView::dataSourceWritesRows() const {
    return dataSource_ && (dataSource_->respondsToSelector(X_SEL("tableView:writeRowsWithIndexes:toPasteboard:")) ||
                           dataSource_->respondsToSelector(X_SEL("tableView:writeRows:toPasteboard:")))
               ? YES
               : NO;
}

BOOL NSTableView::writeRowsToPasteboard(const NSIndexSet *rows, NSPasteboard *pasteboard) {
    if (!rows || !rows->count() || !pasteboard) return NO;
    NSInteger written = 0;
    // The index set form is preferred, and its refusal is final: the older form is not tried after
    // it. Both the call and the source's own answer must succeed.
    if (dataSource_ && dataSource_->respondsToSelector(X_SEL("tableView:writeRowsWithIndexes:toPasteboard:")))
        return callSource(dataSource_, "tableView:writeRowsWithIndexes:toPasteboard:",
                          {obj(this), obj(const_cast<NSIndexSet *>(rows)), obj(pasteboard)}, nullptr, &written) &&
                       written
                   ? YES
                   : NO;
    // The older form takes the rows as an array of numbers.
    NSMutableArray *numbers = NSMutableArray::array();
    // Ranges are expanded row by row: 3 rows from row 2 become the numbers 2, 3 and 4.
    for (const NSRange &r : rows->ranges())
        for (NSUInteger i = r.location; i < NSMaxRange(r); ++i)
            numbers->addObject(NSNumber::numberWithInteger(NSInteger(i)));
    return callSource(dataSource_, "tableView:writeRows:toPasteboard:", {obj(this), obj(numbers), obj(pasteboard)},
                      nullptr, &written) &&
                   written
               ? YES
               : NO;
}

// The rows are written to the pasteboard before the drag starts, and no drag begins if the source
// refuses. The rows are a copy, so the source may change the selection meanwhile.
void NSTableView::dragSelectedRows() {
    rt::AutoreleasePool pool;
    NSIndexSet *rows = selectedRowIndexes();
    if (!rows->count()) return;
    NSPasteboard *pasteboard = NSPasteboard::pasteboardWithName(NSDragPboard);
    if (!writeRowsToPasteboard(rows, pasteboard)) return;
    rt::Owned<NSTableView *> keep = rt::retained(this); // the drop may let go of the window
    dragImage(nullptr, NSZeroPoint, NSZeroSize, nullptr, pasteboard, this, YES);
}
