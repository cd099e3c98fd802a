// The save and open panels on Qt's own file dialog.
#include "AppKitPrivate.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSSavePanel.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSURL.h>

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

// Runs save and open panels on a QFileDialog that each panel creates once and reuses. A run calls
// prepare to clear the old result and set up the dialog, shows it, and ends in finished, where
// takeResult stores the chosen path. Modal runs return a code, while sheets keep the delegate,
// selector and context in members until finished reports to them. NSOpenPanel supplies its own
// prepare and takeResult for file types and several files. Without widgets there is no dialog, and
// runs answer with cancel.
X_IMPLEMENT_CLASS(NSSavePanel, NSPanel, X_METHOD("setCanCreateDirectories:", &NSSavePanel::setCanCreateDirectories),
                  X_METHOD("setMessage:", &NSSavePanel::setMessage),
                  X_METHOD("setNameFieldLabel:", &NSSavePanel::setNameFieldLabel),
                  X_METHOD("setPrompt:", &NSSavePanel::setPrompt),
                  X_METHOD("setRequiredFileType:", &NSSavePanel::setRequiredFileType))
X_IMPLEMENT_CLASS(NSOpenPanel, NSSavePanel)

namespace {

QFileDialog *makeDialog(const char *name) {
    if (!xappkit::haveWidgets()) return nullptr;
    auto *d = new QFileDialog;
    d->setObjectName(QString::fromUtf8(name));
    // updateMessage adds a label to the dialog's own grid, which a native dialog would not show.
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    return d;
}

// The comparison ignores case, so "Report.TXT" already has the extension "txt".
bool hasExtension(const QString &path, const QString &ext) {
    return QFileInfo(path).suffix().compare(ext, Qt::CaseInsensitive) == 0;
}

} // namespace

NSSavePanel::NSSavePanel() : NSPanel(makeDialog("savePanel")) {
    if (QFileDialog *d = dialog()) {
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        // Modal runs and sheets both end here. Qt emits finished before exec() returns, so the
        // result is stored by the time a modal run gets its code.
        QObject::connect(d, &QDialog::finished, d, [this](int r) { finished(r); });
    }
}

NSSavePanel *NSSavePanel::savePanel() { return XAutorelease(NSSavePanel::alloc()); }

QFileDialog *NSSavePanel::dialog() const { return qobject_cast<QFileDialog *>(widget()); }

void NSSavePanel::setPrompt(const NSString *prompt) {
    if (QFileDialog *d = dialog()) d->setLabelText(QFileDialog::Accept, xappkit::toQString(prompt));
}

NSString *NSSavePanel::prompt() const {
    QFileDialog *d = dialog();
    return d ? xappkit::fromQString(d->labelText(QFileDialog::Accept)) : NSString::string();
}

void NSSavePanel::setNameFieldLabel(const NSString *label) {
    if (QFileDialog *d = dialog()) d->setLabelText(QFileDialog::FileName, xappkit::toQString(label));
}

NSString *NSSavePanel::nameFieldLabel() const {
    QFileDialog *d = dialog();
    return d ? xappkit::fromQString(d->labelText(QFileDialog::FileName)) : NSString::string();
}

void NSSavePanel::setMessage(const NSString *message) {
    // Stored even without a dialog, so message() still returns it.
    message_ = rt::copyAs<NSString>(message);
    updateMessage();
}

NSString *NSSavePanel::message() const { return message_ ? message_.get() : NSString::string(); }

void NSSavePanel::updateMessage() {
    QFileDialog *d = dialog();
    if (!d) return;
    // The label is found by its object name, so later messages reuse the one made for the first.
    auto *label = d->findChild<QLabel *>(QStringLiteral("message"));
    if (!label) {
        auto *grid = qobject_cast<QGridLayout *>(d->layout());
        if (!grid) return;
        label = new QLabel(d);
        label->setObjectName(QStringLiteral("message"));
        label->setWordWrap(true);
        // Placed in a new row below the existing ones, across all columns.
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
    label->setText(xappkit::toQString(message_.get()));
    label->setVisible(message_ && message_->length() > 0);
}

void NSSavePanel::setRequiredFileType(const NSString *type) {
    requiredType_ = rt::copyAs<NSString>(type);
    if (QFileDialog *d = dialog()) {
        const QString t = xappkit::toQString(type);
        d->setDefaultSuffix(t);
        // Type "txt" gives the filter "*.txt"; an empty type removes the filter.
        d->setNameFilter(t.isEmpty() ? QString() : QStringLiteral("*.") + t);
    }
}

NSString *NSSavePanel::requiredFileType() const { return requiredType_ ? requiredType_.get() : nullptr; }

void NSSavePanel::setCanCreateDirectories(BOOL flag) {
    canCreateDirectories_ = flag;
    // Qt's ReadOnly turns off the new folder button, and renaming and deleting in the dialog along
    // with it.
    if (QFileDialog *d = dialog()) d->setOption(QFileDialog::ReadOnly, !flag);
}

void NSSavePanel::setDirectory(const NSString *path) {
    if (QFileDialog *d = dialog(); d && path) d->setDirectory(xappkit::toQString(path));
}

NSString *NSSavePanel::directory() const {
    QFileDialog *d = dialog();
    return d ? xappkit::fromQString(d->directory().absolutePath()) : NSString::string();
}

// Null until a run is accepted, and null again after a cancelled one.
NSString *NSSavePanel::filename() const { return filename_.get(); }

NSURL *NSSavePanel::URL() const { return filename_ ? NSURL::fileURLWithPath(filename_.get()) : nullptr; }

void NSSavePanel::prepare(const NSString *path, const NSString *name) {
    filename_.reset();
    QFileDialog *d = dialog();
    if (!d) return;
    // A null or empty path leaves the dialog in the directory it last showed.
    if (path && path->length() > 0) d->setDirectory(xappkit::toQString(path));
    if (name && name->length() > 0) d->selectFile(xappkit::toQString(name));
}

void NSSavePanel::takeResult(bool accepted) {
    filename_.reset();
    QFileDialog *d = dialog();
    if (!accepted || !d || d->selectedFiles().isEmpty()) return;
    QString chosen = d->selectedFiles().first();
    const QString type = xappkit::toQString(requiredType_.get());
    // With type "txt", "notes.md" becomes "notes.md.txt", while "notes.TXT" is kept as it is.
    if (!type.isEmpty() && !hasExtension(chosen, type)) chosen += QLatin1Char('.') + type;
    filename_.assign(xappkit::fromQString(chosen));
}

void NSSavePanel::finished(int result) {
    // The result is stored first, so the delegate can ask for filename() inside its callback.
    takeResult(result == QDialog::Accepted);
    if (!inSheet_) return;
    // Cleared before the callback, because beginSheetForDirectory refuses to start while it is
    // set.
    inSheet_ = false;
    // Takes over the count added by retain() without adding another, so the two balance.
    rt::Owned<NSSavePanel *> keep(this); // the reference the sheet took
    const NSInteger code = result == QDialog::Accepted ? NSFileHandlingPanelOKButton : NSFileHandlingPanelCancelButton;
    xappkit::sendDidEnd(delegate_, didEnd_, this, code, context_);
    // Let go after the dialog has finished its own signal.
    if (QFileDialog *d = dialog())
        QMetaObject::invokeMethod(
            d, [k = std::move(keep)] {}, Qt::QueuedConnection);
}

NSInteger NSSavePanel::runModal() { return runModalForDirectory(nullptr, nullptr); }

NSInteger NSSavePanel::runModalForDirectory(const NSString *path, const NSString *name) {
    QFileDialog *d = dialog();
    if (!d) return NSFileHandlingPanelCancelButton;
    // The nested event loop may drop outside references to the panel, so one is held until exec()
    // returns.
    rt::Owned<NSSavePanel *> keep = rt::retained(this);
    prepare(path, name);
    d->setWindowModality(Qt::ApplicationModal);
    return d->exec() == QDialog::Accepted ? NSFileHandlingPanelOKButton : NSFileHandlingPanelCancelButton;
}

void NSSavePanel::beginSheetForDirectory(const NSString *path, const NSString *name, NSWindow *docWindow, id delegate,
                                         SEL didEndSelector, void *contextInfo) {
    QFileDialog *d = dialog();
    // A second sheet on a busy panel is answered with cancel at once, and the state of the running
    // sheet stays untouched.
    if (!d || inSheet_) {
        xappkit::sendDidEnd(delegate, didEndSelector, this, NSFileHandlingPanelCancelButton, contextInfo);
        return;
    }
    prepare(path, name);
    delegate_ = delegate;
    didEnd_ = didEndSelector;
    context_ = contextInfo;
    // Must be set before open(), since finished uses it to tell a sheet from a modal run.
    inSheet_ = true;
    retain(); // kept until the sheet ends
    if (docWindow && docWindow->widget()) {
        // The Qt::Dialog flag keeps it a window of its own; without it, the new parent would embed
        // it as a child widget.
        d->setParent(docWindow->widget(), Qt::Dialog);
        d->setWindowModality(Qt::WindowModal);
    } else {
        d->setWindowModality(Qt::ApplicationModal);
    }
    d->open();
}

// Open panels.

NSOpenPanel::NSOpenPanel() {
    // The base constructor has already set the dialog up for saving, so its name and modes are
    // replaced here.
    if (QFileDialog *d = dialog()) {
        d->setObjectName(QStringLiteral("openPanel"));
        d->setAcceptMode(QFileDialog::AcceptOpen);
        d->setFileMode(QFileDialog::ExistingFile);
    }
}

NSOpenPanel *NSOpenPanel::openPanel() { return XAutorelease(NSOpenPanel::alloc()); }

NSArray *NSOpenPanel::filenames() const { return filenames_ ? filenames_.get() : NSArray::array(); }

void NSOpenPanel::prepare(const NSString *path, const NSString *name) {
    NSSavePanel::prepare(path, name);
    filenames_.reset();
    QFileDialog *d = dialog();
    if (!d) return;
    // Set again for each run, as the flags may have changed since the last. Directories can be
    // picked only when files are ruled out; with both allowed, the dialog picks files.
    if (canChooseDirectories_ && !canChooseFiles_) {
        d->setFileMode(QFileDialog::Directory);
        d->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        d->setFileMode(multiple_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        d->setOption(QFileDialog::ShowDirsOnly, false);
    }
    QStringList patterns;
    if (types_)
        for (NSUInteger i = 0; i < types_->count(); ++i)
            if (NSString *t = XCast<NSString>(types_->objectAtIndex(i)))
                patterns << QStringLiteral("*.") + xappkit::toQString(t);
    // Types "txt" and "md" give "*.txt *.md". Entries that are not strings are skipped, and no
    // types means no filter.
    d->setNameFilter(patterns.isEmpty() ? QString() : patterns.join(QLatin1Char(' ')));
}

// Does not go through the base version, so no extension is added to an opened file. filename_ is
// the first entry of filenames_.
void NSOpenPanel::takeResult(bool accepted) {
    filenames_.reset();
    filename_.reset();
    QFileDialog *d = dialog();
    if (!accepted || !d) return;
    NSMutableArray *all = NSMutableArray::array();
    for (const QString &f : d->selectedFiles())
        all->addObject(xappkit::fromQString(f));
    filenames_.assign(all);
    if (all->count() > 0) filename_.assign(XCast<NSString>(all->objectAtIndex(0)));
}

NSInteger NSOpenPanel::runModalForDirectory(const NSString *path, const NSString *name, NSArray *types) {
    // Stored before the base run starts, because prepare builds the name filter from it.
    types_.assign(types);
    return NSSavePanel::runModalForDirectory(path, name);
}

void NSOpenPanel::beginSheetForDirectory(const NSString *path, const NSString *name, NSArray *types,
                                         NSWindow *docWindow, id delegate, SEL didEndSelector, void *contextInfo) {
    types_.assign(types);
    NSSavePanel::beginSheetForDirectory(path, name, docWindow, delegate, didEndSelector, contextInfo);
}
