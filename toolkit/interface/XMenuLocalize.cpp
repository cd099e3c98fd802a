#include <Toolkit/XArrayAnalyzing.h>
#include <Toolkit/XMenuLocalize.h>
#include <Toolkit/XObjectControlLocalize.h>

#include <AppKit/NSMenu.h>
#include <Foundation/NSArray.h>

namespace {

// The walk calls its processor by selector: this object stands for the
// menu and hands each step to XMenuLocalize.
class XMenuLocalizeWalker : public NSObject {
    X_OBJECT_NOALLOC(XMenuLocalizeWalker, NSObject)
  public:
    explicit XMenuLocalizeWalker(NSMenu *menu) : menu_(menu) {}
    NSArray *step(NSArray *roots, id node, BOOL *stop, uint32_t depth, void *userData) {
        return XMenuLocalize::localizeItemTitleTree(menu_, roots, XCast<NSMenuItem>(node), stop, depth, userData);
    }

  protected:
    ~XMenuLocalizeWalker() override = default;

  private:
    NSMenu *menu_;
};

} // namespace

X_IMPLEMENT_CLASS(XMenuLocalizeWalker, NSObject,
                  X_METHOD("localizeItemTitleTree:subItemsOfItem:orStop:depth:userData:", &XMenuLocalizeWalker::step))

namespace XMenuLocalize {

void localizeItemTitles(NSMenu *receiver, const NSString *value, const NSString *table, NSBundle *bundle) {
    if (!receiver) return;
    XObjectControlLocalize::localizeTitle(receiver, value, table, bundle);
    Arguments arguments{value, table, bundle};
    auto walker = XMenuLocalizeWalker::make(receiver);
    XArrayAnalyzing::searchObjectTree(receiver->itemArray(), walker.get(),
                                      X_SEL("localizeItemTitleTree:subItemsOfItem:orStop:depth:userData:"), &arguments);
}

void localizeItemTitles(NSMenu *receiver) { localizeItemTitles(receiver, nullptr, nullptr, nullptr); }

NSArray *localizeItemTitleTree(NSMenu *, NSArray *, NSMenuItem *item, BOOL *, uint32_t, void *userData) {
    const auto *arguments = static_cast<const Arguments *>(userData);
    if (!item || item->isSeparatorItem() || !arguments) return nullptr;
    NSMenu *submenu = item->submenu();
    if (submenu) XObjectControlLocalize::localizeTitle(submenu, arguments->value, arguments->table, arguments->bundle);
    XObjectControlLocalize::localizeTitle(item, arguments->value, arguments->table, arguments->bundle);
    return submenu ? submenu->itemArray() : nullptr;
}

} // namespace XMenuLocalize
