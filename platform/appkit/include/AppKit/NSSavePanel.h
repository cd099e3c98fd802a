// The save and open panels, on Qt's own (non-native) file dialog. Run
// application-modally or as a sheet, which is modal to its window only.
#pragma once

#include <AppKit/NSWindow.h>

class NSArray;
class NSString;
class NSURL;
class QFileDialog;

enum : NSInteger { NSFileHandlingPanelCancelButton = 0, NSFileHandlingPanelOKButton = 1 };

class X_EXPORT NSSavePanel : public NSPanel {
    X_OBJECT(NSSavePanel, NSPanel)
  public:
    // Autoreleased; a new panel each time.
    static NSSavePanel *savePanel();

    void setPrompt(const NSString *prompt);
    NSString *prompt() const;
    void setTitle(const NSString *title) { NSWindow::setTitle(title); }
    void setNameFieldLabel(const NSString *label);
    NSString *nameFieldLabel() const;
    void setMessage(const NSString *message);
    NSString *message() const;
    // The extension the chosen name gets (without a dot); nil or "" allows
    // any.
    void setRequiredFileType(const NSString *type);
    NSString *requiredFileType() const;
    void setCanCreateDirectories(BOOL flag);
    BOOL canCreateDirectories() const { return canCreateDirectories_; }
    void setCanSelectHiddenExtension(BOOL flag) { canSelectHiddenExtension_ = flag; }
    BOOL canSelectHiddenExtension() const { return canSelectHiddenExtension_; }
    void setExtensionHidden(BOOL flag) { extensionHidden_ = flag; }
    BOOL isExtensionHidden() const { return extensionHidden_; }
    // When NO, a folder whose name has an extension (a package) is chosen
    // as one item rather than entered.
    void setTreatsFilePackagesAsDirectories(BOOL flag) { treatsPackagesAsDirectories_ = flag; }
    BOOL treatsFilePackagesAsDirectories() const { return treatsPackagesAsDirectories_; }
    void setDirectory(const NSString *path);
    NSString *directory() const;

    // The chosen path, with the required extension; nil before a choice.
    NSString *filename() const;
    NSURL *URL() const;

    NSInteger runModal();
    NSInteger runModalForDirectory(const NSString *path, const NSString *name);
    // The delegate's didEndSelector gets (panel, returnCode, contextInfo).
    void beginSheetForDirectory(const NSString *path, const NSString *name, NSWindow *docWindow, id delegate,
                                SEL didEndSelector, void *contextInfo);

    QFileDialog *dialog() const;

  protected:
    NSSavePanel();
    ~NSSavePanel() override = default;
    // Sets the dialog up for a run.
    virtual void prepare(const NSString *path, const NSString *name);
    virtual void takeResult(bool accepted);
    void finished(int result);
    rt::Owned<NSString *> filename_;

  private:
    void updateMessage();
    rt::Owned<NSString *> requiredType_;
    rt::Owned<NSString *> message_;
    id delegate_ = nullptr;
    SEL didEnd_ = nullptr;
    void *context_ = nullptr;
    bool inSheet_ = false;
    bool canCreateDirectories_ = true;
    bool canSelectHiddenExtension_ = false;
    bool extensionHidden_ = false;
    bool treatsPackagesAsDirectories_ = false;

  protected:
    rt::Owned<NSArray *> types_;
};

class X_EXPORT NSOpenPanel : public NSSavePanel {
    X_OBJECT(NSOpenPanel, NSSavePanel)
  public:
    static NSOpenPanel *openPanel();
    void setCanChooseFiles(BOOL flag) { canChooseFiles_ = flag; }
    BOOL canChooseFiles() const { return canChooseFiles_; }
    void setCanChooseDirectories(BOOL flag) { canChooseDirectories_ = flag; }
    BOOL canChooseDirectories() const { return canChooseDirectories_; }
    void setAllowsMultipleSelection(BOOL flag) { multiple_ = flag; }
    BOOL allowsMultipleSelection() const { return multiple_; }
    void setResolvesAliases(BOOL flag) { resolvesAliases_ = flag; }
    // Autoreleased paths of the chosen items.
    NSArray *filenames() const;
    NSInteger runModalForDirectory(const NSString *path, const NSString *name, NSArray *types);
    // types: extensions (without dots) the items may have; nil allows any.
    void beginSheetForDirectory(const NSString *path, const NSString *name, NSArray *types, NSWindow *docWindow,
                                id delegate, SEL didEndSelector, void *contextInfo);

  protected:
    NSOpenPanel();
    ~NSOpenPanel() override = default;
    void prepare(const NSString *path, const NSString *name) override;
    void takeResult(bool accepted) override;

  private:
    rt::Owned<NSArray *> filenames_;
    bool canChooseFiles_ = true;
    bool canChooseDirectories_ = false;
    bool multiple_ = false;
    bool resolvesAliases_ = true;
};
