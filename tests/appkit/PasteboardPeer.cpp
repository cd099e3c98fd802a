// The other program of the clipboard tests:
//   pasteboard_peer copy TEXT   puts TEXT and a row list of its own type on
//                               the general pasteboard, says "ready" and
//                               serves them until its standard input closes;
//   pasteboard_peer paste       prints the pasteboard's string and row list,
//                               one a line ("<none>" for what is missing).
#include <AppKit/AppKit.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

NSString *const kRowsType = XSTR("XTestRowsPboardType");

int copy(const char *text) {
    NSPasteboard *pb = NSPasteboard::generalPasteboard();
    pb->declareTypes(NSArray::arrayWithObjects({NSStringPboardType, kRowsType}), nullptr);
    if (!pb->setString(NSString::stringWithUTF8String(text), NSStringPboardType) ||
        !pb->setPropertyList(NSArray::arrayWithObjects({XSTR("2"), XSTR("5")}), kRowsType))
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

int paste() {
    NSPasteboard *pb = NSPasteboard::generalPasteboard();
    NSString *text = pb->stringForType(NSStringPboardType);
    NSArray *rows = XCast<NSArray>(pb->propertyListForType(kRowsType));
    std::printf("%s\n", text ? text->UTF8String() : "<none>");
    if (!rows) {
        std::printf("<none>\n");
        return 0;
    }
    for (NSUInteger i = 0; i < rows->count(); ++i) {
        NSString *row = XCast<NSString>(rows->objectAtIndex(i));
        std::printf("%s%s", i ? "," : "", row ? row->UTF8String() : "?");
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    rt::AutoreleasePool pool;
    if (!NSApplicationLoad()) return 3;
    if (argc == 3 && std::strcmp(argv[1], "copy") == 0) return copy(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "paste") == 0) return paste();
    std::fprintf(stderr, "usage: pasteboard_peer copy TEXT | paste\n");
    return 64;
}
