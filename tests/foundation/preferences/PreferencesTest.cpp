// Preferences on a private home folder: the file of a domain, atomic
// rewrites, and values crossing between processes.

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSUserDefaults.h>
#include <Runtime/Runtime.h>
#include <TestSupport/CFText.h>
#include <TestSupport/Environment.h>
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

using xtest::EnvScope;
using xtest::shell;
using xtest::shellQuoted;
using xtest::str;
using xtest::TempDir;
using xtest::text;
using xtest::writeFile;

namespace {

// Exercises the preference store through the CFPreferences calls and through NSUserDefaults, with
// a home folder made for each test. The helpers set, value and synchronize act inside this
// process, while readElsewhere and writeElsewhere start a separate probe program on the same
// domains. Most tests follow one path: change a value here, look at it before it reaches the file,
// synchronize, then compare the file and the other process's answer with what this process sees.
// The later tests cover refused input, fallback between domains, registered defaults and use from
// several threads.
class Preferences : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test and runs this before the body, so HOME already
    // names this test's folder when the first preference call is made.
    void SetUp() override { env.set("HOME", home.path()); }

    // Only forms the path and creates nothing, so tests can also use it to check that a file is
    // absent.
    std::string file(const std::string &domain) const { return home / ("Library/Preferences/" + domain + ".plist"); }

    // What the other process reads from the domain.
    std::string readElsewhere(const std::string &domain, const std::string &k) const {
        // Each argument is quoted by itself, so an odd character in a key cannot split it. The
        // output keeps its line end, which is why callers compare with "blue\n"; "(failed)" has
        // none and so cannot pass for "(none)\n".
        auto out = shell(shellQuoted(probe) + " get " + shellQuoted(domain) + " " + shellQuoted(k));
        return out ? *out : "(failed)";
    }
    // Success means only that the command gave a result; its output is dropped. Tests that need
    // the written value read it back.
    bool writeElsewhere(const std::string &domain, const std::string &k, const std::string &v) const {
        return shell(shellQuoted(probe) + " set " + shellQuoted(domain) + " " + shellQuoted(k) + " " + shellQuoted(v))
            .has_value();
    }

    // This process's value as text ("(none)" when absent).
    std::string value(const std::string &domain, const std::string &k) const {
        // The Copy call hands over ownership, and the holder releases the value on each of the
        // three returns. The strings made by str last until the end of this statement, long enough
        // for the call.
        rt::Owned<CFPropertyListRef> v(
            CFPreferencesCopyValue(str(k).get(), str(domain).get(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
        if (!v) return "(none)";
        // The type is compared first because the static_cast below it checks nothing.
        if (CFGetTypeID(v.get()) == CFStringGetTypeID()) return text(static_cast<CFStringRef>(v.get()));
        return "(not a string)";
    }
    // A null v removes the key. The change is seen by this process at once but reaches the file
    // only with synchronize.
    void set(const std::string &domain, const std::string &k, CFPropertyListRef v) const {
        CFPreferencesSetValue(str(k).get(), v, str(domain).get(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    }
    bool synchronize(const std::string &domain) const {
        return CFPreferencesSynchronize(str(domain).get(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    }

    // The iterator throws when the folder does not exist, so call this only after something has
    // been written there.
    std::vector<std::string> folderContents() const {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(home / "Library/Preferences"))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting makes the result comparable with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order: the pool drains first, then the environment scope
    // ends, and the folder goes last. Keep home above the others so that it outlives them.
    TempDir home;
    EnvScope env;
    std::string probe = X_PREFS_PROBE_APP "/Contents/MacOS/PrefsProbe";
    rt::AutoreleasePool pool;
};

// The mask drops the file type bits, so a regular file's 0100600 becomes 0600. A failed stat gives
// 0, which matches none of the modes expected here.
mode_t modeOf(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST_F(Preferences, WrittenValueIsReadByAnotherProcess) {
    const std::string domain = "org.example.crossing";
    set(domain, "Colour", str("blue").get());
    EXPECT_EQ(value(domain, "Colour"), "blue"); // seen here before it is written
    // Setting a value must not touch the disk; the file may appear only after the synchronize
    // below.
    EXPECT_FALSE(std::filesystem::exists(file(domain)));
    EXPECT_EQ(readElsewhere(domain, "Colour"), "(none)\n");

    ASSERT_TRUE(synchronize(domain));
    EXPECT_EQ(readElsewhere(domain, "Colour"), "blue\n");
    // A new file is the user's alone, and no temporary file is left.
    EXPECT_EQ(modeOf(file(domain)), 0600u);
    EXPECT_EQ(modeOf(home / "Library/Preferences"), 0700u);
    // The whole folder is compared, so a leftover under any name would show up as an extra entry.
    EXPECT_EQ(folderContents(), std::vector<std::string>{domain + ".plist"});

    // The other way round: this process has the value cached and still sees
    // what the other one wrote afterwards.
    ASSERT_TRUE(writeElsewhere(domain, "Colour", "green"));
    EXPECT_EQ(value(domain, "Colour"), "green");
}

TEST_F(Preferences, SynchronizeMergesAndKeepsTheMode) {
    const std::string domain = "org.example.merge";
    writeFile(file(domain), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "<key>Old</key><string>kept</string>\n<key>Gone</key><string>x</string>\n"
                            "</dict>\n</plist>\n");
    // 0644 differs from the 0600 a new file gets, so the check after the rewrite can tell a kept
    // mode from a fresh one.
    ASSERT_EQ(::chmod(file(domain).c_str(), 0644), 0);
    // Reading here makes this process know the old contents before the other one writes. A
    // synchronize that simply wrote back that earlier view would then lose "Theirs".
    EXPECT_EQ(value(domain, "Old"), "kept");

    set(domain, "Mine", str("here").get());
    set(domain, "Gone", nullptr);
    // A pending removal hides the value still present in the file.
    EXPECT_EQ(value(domain, "Gone"), "(none)");
    ASSERT_TRUE(writeElsewhere(domain, "Theirs", "there")); // written while this process has changes
    ASSERT_TRUE(synchronize(domain));

    EXPECT_EQ(modeOf(file(domain)), 0644u);
    EXPECT_EQ(folderContents(), std::vector<std::string>{domain + ".plist"});
    // The first element is spelled as a std::pair to fix the list's type; the others follow it.
    // "Gone" expects the probe's text for an absent key, so the removal must have reached the
    // file.
    for (auto [k, expected] : {std::pair{"Old", "kept"}, {"Mine", "here"}, {"Theirs", "there"}, {"Gone", "(none)"}})
        EXPECT_EQ(readElsewhere(domain, k), std::string(expected) + "\n") << k;

    rt::Owned<CFArrayRef> keys(
        CFPreferencesCopyKeyList(str(domain).get(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    ASSERT_TRUE(keys);
    // Old, Mine and Theirs remain; Gone must not be listed with an empty value.
    EXPECT_EQ(CFArrayGetCount(keys.get()), 3);
}

TEST_F(Preferences, DockDomainFileAndValues) {
    // The Dock's domain, current user and any host, lands in its plist; the
    // current-host domain is the same file.
    NSArray *apps = NSArray::arrayWithObjects({XSTR("a"), XSTR("b")});
    CFPreferencesSetValue(CFSTR("persistent-apps"), XToCF<CFPropertyListRef>(apps), CFSTR("com.apple.dock"),
                          kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    ASSERT_TRUE(CFPreferencesSynchronize(CFSTR("com.apple.dock"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    ASSERT_TRUE(std::filesystem::exists(home / "Library/Preferences/com.apple.dock.plist"));

    // Written for any host and read for the current host, so this succeeds only if both names lead
    // to the same data.
    rt::Owned<CFPropertyListRef> back(CFPreferencesCopyValue(CFSTR("persistent-apps"), CFSTR("com.apple.dock"),
                                                             kCFPreferencesCurrentUser, kCFPreferencesCurrentHost));
    ASSERT_TRUE(back);
    // Compares contents, not pointers: the store may return a different array object.
    EXPECT_TRUE(CFEqual(back.get(), XToCF<CFPropertyListRef>(apps)));
    rt::Owned<CFDataRef> bytes(CFPropertyListCreateXMLData(kCFAllocatorDefault, back.get()));
    EXPECT_TRUE(bytes);
}

TEST_F(Preferences, ValuesAreCopiedAndChecked) {
    const std::string domain = "org.example.values";
    auto d = NSMutableDictionary::make();
    d->setObject(XSTR("one"), XSTR("k"));
    set(domain, "Dict", XToCF<CFPropertyListRef>(d.get()));
    d->setObject(XSTR("two"), XSTR("k")); // the stored value is a copy
    rt::Owned<CFPropertyListRef> stored(
        CFPreferencesCopyValue(CFSTR("Dict"), str(domain).get(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    ASSERT_TRUE(stored);
    // The dictionary keeps ownership of the string it returns, so stored must stay alive while the
    // text is read.
    EXPECT_EQ(
        text(static_cast<CFStringRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(stored.get()), CFSTR("k")))),
        "one");

    // Something that is not a property list is not taken.
    set(domain, "Bundle", CFBundleGetMainBundle());
    // "(none)" and not "(not a string)" shows that the bundle was never stored, rather than stored
    // and then rejected by the helper.
    EXPECT_EQ(value(domain, "Bundle"), "(none)");
    // The refused value must not spoil the domain: the dictionary set earlier can still be
    // written.
    EXPECT_TRUE(synchronize(domain));
}

TEST_F(Preferences, OnlyTheCurrentUsersDomainsAreWritable) {
    // Setting returns no result, so the refusal can be seen only when synchronize answers false.
    CFPreferencesSetValue(CFSTR("k"), CFSTR("v"), CFSTR("org.example.shared"), kCFPreferencesAnyUser,
                          kCFPreferencesAnyHost);
    EXPECT_FALSE(CFPreferencesSynchronize(CFSTR("org.example.shared"), kCFPreferencesAnyUser, kCFPreferencesAnyHost));

    // Domain names that would leave the folder name no domain.
    for (const char *bad : {"../escape", "a/b", "..", ""}) {
        // Names the failing input in the message, since all four names run through the same lines.
        SCOPED_TRACE(bad);
        set(bad, "k", str("v").get());
        EXPECT_EQ(value(bad, "k"), "(none)");
        EXPECT_FALSE(synchronize(bad));
    }
    // "../escape" put into the usual path would give Library/Preferences/../escape.plist, which is
    // this file.
    EXPECT_FALSE(std::filesystem::exists(home / "Library/escape.plist"));
    // Nothing valid was written in this test, so even the folder must not have been created.
    EXPECT_FALSE(std::filesystem::exists(home / "Library/Preferences"));
}

TEST_F(Preferences, AppValuesFallBackToTheGlobalDomain) {
    CFPreferencesSetAppValue(CFSTR("Shared"), CFSTR("global"), kCFPreferencesAnyApplication);
    CFPreferencesSetAppValue(CFSTR("Flag"), kCFBooleanTrue, CFSTR("org.example.app"));
    // Stored as a string on purpose: the integer getter below has to convert "12" to 12.
    CFPreferencesSetAppValue(CFSTR("Count"), CFSTR("12"), CFSTR("org.example.app"));
    // The application's own domain has no "Shared", so the value must come from the domain for any
    // application.
    rt::Owned<CFPropertyListRef> shared(CFPreferencesCopyAppValue(CFSTR("Shared"), CFSTR("org.example.app")));
    EXPECT_EQ(text(static_cast<CFStringRef>(shared.get())), "global");
    Boolean valid = false;
    EXPECT_TRUE(CFPreferencesGetAppBooleanValue(CFSTR("Flag"), CFSTR("org.example.app"), &valid));
    EXPECT_TRUE(valid);
    EXPECT_EQ(CFPreferencesGetAppIntegerValue(CFSTR("Count"), CFSTR("org.example.app"), &valid), 12);
    EXPECT_TRUE(valid);
    // The fallback finds "global", which is no number. The result 0 could also be a real value, so
    // only valid, which was true before this call, tells them apart.
    EXPECT_EQ(CFPreferencesGetAppIntegerValue(CFSTR("Shared"), CFSTR("org.example.app"), &valid), 0);
    EXPECT_FALSE(valid);
    EXPECT_TRUE(CFPreferencesAppSynchronize(CFSTR("org.example.app")));
    // The global value belongs to a domain of its own and is synchronized by its own call.
    EXPECT_TRUE(CFPreferencesAppSynchronize(kCFPreferencesAnyApplication));
    EXPECT_TRUE(std::filesystem::exists(file(".GlobalPreferences")));
}

TEST_F(Preferences, UserDefaultsOnTheSameStore) {
    // A program outside a bundle is known by its executable's name.
    NSUserDefaults *defaults = NSUserDefaults::standardUserDefaults();
    ASSERT_NE(defaults->domain(), nullptr);
    EXPECT_EQ(defaults->domain()->utf8(), "test_foundation_preferences");

    // The arguments run value first, then key, and end with nil. Registered values answer only
    // while the domain stores nothing under the key.
    defaults->registerDefaults(NSDictionary::dictionaryWithObjectsAndKeys(
        XSTR("fallback"), XSTR("Name"), NSNumber::numberWithInt(5), XSTR("Level"), nil));
    EXPECT_EQ(defaults->stringForKey(XSTR("Name"))->utf8(), "fallback");
    EXPECT_EQ(defaults->integerForKey(XSTR("Level")), 5);

    defaults->setObject(XSTR("stored"), XSTR("Name"));
    defaults->setBool(YES, XSTR("Enabled"));
    defaults->setInteger(42, XSTR("Level"));
    defaults->setObject(NSArray::arrayWithObject(XSTR("x")), XSTR("List"));
    EXPECT_EQ(defaults->stringForKey(XSTR("Name"))->utf8(), "stored");
    EXPECT_TRUE(defaults->boolForKey(XSTR("Enabled")));
    EXPECT_EQ(defaults->integerForKey(XSTR("Level")), 42);
    // The stored number 42 is converted when asked for as a string.
    EXPECT_EQ(defaults->stringForKey(XSTR("Level"))->utf8(), "42");
    EXPECT_NE(defaults->arrayForKey(XSTR("List")), nullptr);
    // A value of the wrong kind gives null instead of the array under another type.
    EXPECT_EQ(defaults->dictionaryForKey(XSTR("List")), nullptr);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(readElsewhere("test_foundation_preferences", "Name"), "stored\n");

    defaults->removeObjectForKey(XSTR("Name"));
    // Removing the stored value uncovers the registered one again.
    EXPECT_EQ(defaults->stringForKey(XSTR("Name"))->utf8(), "fallback");
    ASSERT_TRUE(defaults->synchronize());
    // The other process sees nothing, because registered defaults stay in this process and are not
    // written to the file.
    EXPECT_EQ(readElsewhere("test_foundation_preferences", "Name"), "(none)\n");

    // Whole domains.
    NSString *other = XSTR("org.example.persistent");
    EXPECT_EQ(defaults->persistentDomainForName(other), nullptr);
    // Puts a key there first, so that the next call can be seen to replace the domain instead of
    // merging into it.
    ASSERT_TRUE(writeElsewhere("org.example.persistent", "Old", "x"));
    defaults->setPersistentDomain(NSDictionary::dictionaryWithObject(XSTR("y"), XSTR("New")), other);
    NSDictionary *domain = defaults->persistentDomainForName(other);
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->count(), 1u);
    // No synchronize comes between, so replacing a whole domain must reach the file by itself.
    EXPECT_EQ(readElsewhere("org.example.persistent", "Old"), "(none)\n");
    EXPECT_EQ(readElsewhere("org.example.persistent", "New"), "y\n");
    defaults->removePersistentDomainForName(other);
    EXPECT_EQ(defaults->persistentDomainForName(other), nullptr);
    EXPECT_EQ(readElsewhere("org.example.persistent", "New"), "(none)\n");
}

TEST_F(Preferences, UserDefaultsOfAnApplicationUseItsIdentifier) {
    ASSERT_TRUE(writeElsewhere("org.example.PrefsProbe", "Greeting", "hi"));
    // Here the probe uses its own standard defaults and prints the domain name before the value,
    // which shows both which domain was chosen and that it was read.
    auto out = shell(shellQuoted(probe) + " defaults Greeting");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "org.example.PrefsProbe\nhi\n");
}

TEST_F(Preferences, UserDefaultsFromSeveralThreads) {
    // Registered defaults grow on some threads while others read them and
    // the store: nothing is lost and nothing crashes.
    auto defaults = NSUserDefaults::make(XSTR("org.example.threads"));
    constexpr int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is by reference,
        // which holds because the threads are joined before these locals end.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Autorelease pools belong to a thread, so the fixture's pool does not serve this
                // one. A pool for each round also keeps temporary objects from piling up over 2000
                // rounds.
                rt::AutoreleasePool inner;
                defaults->registerDefaults(NSDictionary::dictionaryWithObject(
                    NSNumber::numberWithInt(i), NSString::stringWithFormat("k%d.%d", t, i)));
                // Looks up a key of the next thread, with thread 3 wrapping round to 0. That
                // thread may not have registered it yet, so the result is ignored.
                defaults->integerForKey(NSString::stringWithFormat("k%d.%d", (t + 1) % kThreads, i / 2));
                // True for i = 0, 400, 800, 1200 and 1600, so each thread writes the shared key
                // and lists everything five times amid the other threads' work.
                if (i % 400 == 0) {
                    defaults->setInteger(i, XSTR("Shared"));
                    defaults->dictionaryRepresentation();
                }
            }
        });
    }
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(defaults->integerForKey(NSString::stringWithFormat("k%d.%d", t, kRounds - 1)), kRounds - 1);
    // 4 * 2000 registered keys plus the one stored key "Shared" make 8001; a lost registration
    // would lower the count.
    EXPECT_EQ(defaults->dictionaryRepresentation()->count(), size_t(kThreads * kRounds + 1));
}
