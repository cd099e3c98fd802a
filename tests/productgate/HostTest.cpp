// ProductGate through the real bundle in a test installer: what each
// comparison mode does with each state of the registry, the messages the
// configuration attaches, the record after the installation, and the
// inputs that cannot be used.
#include "Support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace pgtest;

namespace {

// Each test gives a TestInstaller a configuration and usually a prepared registry, runs chosen
// steps of the plug-in in a host process, and judges the run by its exit status, step results,
// variables, log and quit request. The three outcomes sum up a check step: Go passes and sets
// SkipInstall to "false", Skip passes and sets it to "true", and Stop fails the step, leaves the
// variable unset and makes the installer quit. The registry has to be prepared before the run that
// reads it, and it persists between runs of one installer, which some tests rely on and others
// undo with prepare().
enum class Outcome { Go, Skip, Stop };

// Registry states, as the tool's "add" arguments; {"corrupt"} makes a
// damaged database.
using State = std::vector<std::vector<std::string>>;

// The defaults agree with kJapan, so a row that names no locale differs from the installer in
// product or version alone.
std::vector<std::string> installed(const std::string &name, const std::string &version,
                                   const std::string &language = "ja", const std::string &region = "JP") {
    return {"add", "Travun", name, version, "--language", language, "--region", region};
}

struct Row {
    const char *what;
    State registry;
    Outcome outcome;
};

// Passed as the environment of the host. The expected "ja" and "JP" columns in the listings come
// from here, so a change must be carried over to them and to the defaults of installed().
const std::map<std::string, std::string> kJapan = {{"Zv_language", "ja"}, {"Zv_region", "JP"}};

// Starts from an empty registry each time, so rows do not depend on their order. An empty state
// leaves no database file at all, which is how "nothing installed" is expressed.
void prepare(TestInstaller &installer, const State &state) {
    unlink(installer.database().c_str());
    for (const auto &args : state) {
        // The marker is compared as a whole argument list, so it cannot be mistaken for a tool
        // command. The 2048 '#' bytes take the place of the database, and commands after the
        // marker would work on that damaged file.
        if (args == std::vector<std::string>{"corrupt"}) {
            writeFile(installer.database(), std::string(2048, '#'));
            continue;
        }
        RunResult r = tessaly(installer.database(), args);
        ASSERT_EQ(r.status, 0) << r.output;
    }
}

// Meant for runs of exactly one check step; the size is asserted first because the code below
// reads stepResults[0].
void expectOutcome(const HostRun &run, Outcome outcome) {
    ASSERT_EQ(run.stepResults.size(), 1u) << run.output;
    if (outcome == Outcome::Stop) {
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.stepResults[0], "0x00000001  failed") << run.output;
        // A stopped check must leave SkipInstall unset, which is not the same as "false".
        EXPECT_EQ(run.variables.count("SkipInstall"), 0u) << run.output;
        EXPECT_TRUE(run.quitReceived) << run.output;
        EXPECT_TRUE(run.has("XCodMain : ProductInfoController::CompareInstallerPInfoWithCurrentPInfo()\n"))
            << run.output;
    } else {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.stepResults[0], "0x00000000  passed") << run.output;
        // The "(unset)" fallback keeps at() from throwing and makes a missing variable fail for
        // both Go and Skip, with a readable message.
        EXPECT_EQ(run.variables.count("SkipInstall") ? run.variables.at("SkipInstall") : "(unset)",
                  outcome == Outcome::Skip ? "true" : "false")
            << run.output;
        EXPECT_FALSE(run.quitReceived) << run.output;
    }
}

// The configuration is written once and stays the same for the table; only the registry changes
// from row to row. `related` is the other product that ADDIN and EX_INSTALLER look for, and
// `lower` gives the oldest version that UPDATER accepts.
void runTable(const std::string &mode, const Product &installerProduct, const std::optional<Product> &related,
              const std::optional<Product> &lower, const std::vector<Row> &rows) {
    TestInstaller installer;
    installer.setConfiguration(configuration(mode, installerProduct, related, lower));
    for (const Row &row : rows) {
        SCOPED_TRACE(mode + ": " + row.what);
        prepare(installer, row.registry);
        expectOutcome(installer.run({0}, {"--no-window"}, kJapan), row.outcome);
    }
}

const Product kViewer{"Travun", "Viewer", "2.1"};
const Product kSuite{"Travun", "Suite", "3.0"};

} // namespace

// The installer is 2.1 for ja/JP. An equal or newer installed version goes on, while 1.9 stops, as
// does 2.1 under another language or region. The related Suite is configured too, but an installed
// Suite 1.0 does not affect the result.
TEST(ProductGateDecisionTable, Installer) {
    runTable("INSTALLER", kViewer, kSuite, std::nullopt,
             {
                 {"nothing installed", {}, Outcome::Go},
                 {"another product installed", {installed("Suite", "1.0")}, Outcome::Go},
                 {"the same version installed", {installed("Viewer", "2.1")}, Outcome::Go},
                 {"a newer version installed", {installed("Viewer", "3.0")}, Outcome::Go},
                 {"an older version installed", {installed("Viewer", "1.9")}, Outcome::Stop},
                 {"installed in another language", {installed("Viewer", "2.1", "en", "JP")}, Outcome::Stop},
                 {"installed for another region", {installed("Viewer", "2.1", "ja", "US")}, Outcome::Stop},
                 {"a damaged registry", {{"corrupt"}}, Outcome::Stop},
             });
}

// The accepted range includes its lower end and excludes its upper one: with 1.0 as the lowest
// version and 2.1 as the update, 1.0 and 1.5 go on, while 0.9, 2.1 and 3.0 stop. The lower record
// holds a version only, without vendor or name.
TEST(ProductGateDecisionTable, Updater) {
    runTable("UPDATER", kViewer, std::nullopt, Product{{}, {}, "1.0"},
             {
                 {"nothing installed", {}, Outcome::Stop},
                 {"an older version within the range", {installed("Viewer", "1.5")}, Outcome::Go},
                 {"the lowest version the update accepts", {installed("Viewer", "1.0")}, Outcome::Go},
                 {"below the lowest version", {installed("Viewer", "0.9")}, Outcome::Stop},
                 {"the same version", {installed("Viewer", "2.1")}, Outcome::Stop},
                 {"a newer version", {installed("Viewer", "3.0")}, Outcome::Stop},
                 {"installed in another language", {installed("Viewer", "1.5", "en", "JP")}, Outcome::Stop},
                 {"a damaged registry", {{"corrupt"}}, Outcome::Stop},
             });
}

// Two conditions must hold together. The base product must be there at 3.0 or newer in the
// installer's locale, and an add-in that is already installed must not be older than 1.0: Suite
// 3.0 beside Viewer Plug 0.5 stops.
TEST(ProductGateDecisionTable, AddIn) {
    runTable("ADDIN", Product{"Travun", "Viewer Plug", "1.0"}, kSuite, std::nullopt,
             {
                 {"the base product at its version", {installed("Suite", "3.0")}, Outcome::Go},
                 {"the base product newer", {installed("Suite", "3.5")}, Outcome::Go},
                 {"the base product older", {installed("Suite", "2.0")}, Outcome::Stop},
                 {"no base product", {}, Outcome::Stop},
                 {"the base product in another language", {installed("Suite", "3.0", "en", "US")}, Outcome::Stop},
                 {"the add-in older, the base product there",
                  {installed("Suite", "3.0"), installed("Viewer Plug", "0.5")},
                  Outcome::Stop},
                 {"the add-in in its version, the base product there",
                  {installed("Suite", "3.0"), installed("Viewer Plug", "1.0")},
                  Outcome::Go},
                 {"a damaged registry", {{"corrupt"}}, Outcome::Stop},
             });
}

// This mode never stops in these rows. It skips when the related product is there at 3.0 or newer
// in the same language, and goes on otherwise, even with a damaged registry, which stops the other
// three modes. The installed version of the product itself makes no difference.
TEST(ProductGateDecisionTable, ExtensionInstaller) {
    runTable("EX_INSTALLER", kViewer, kSuite, std::nullopt,
             {
                 {"the related product at its version", {installed("Suite", "3.0")}, Outcome::Skip},
                 {"the related product newer", {installed("Suite", "3.1")}, Outcome::Skip},
                 {"the related product older", {installed("Suite", "2.0")}, Outcome::Go},
                 {"no related product", {}, Outcome::Go},
                 {"the related product in another language", {installed("Suite", "3.0", "en", "JP")}, Outcome::Go},
                 {"the product itself older", {installed("Viewer", "1.0")}, Outcome::Go},
                 {"the product itself newer", {installed("Viewer", "3.0")}, Outcome::Go},
                 {"a damaged registry", {{"corrupt"}}, Outcome::Go},
             });
    // A related record without version is not fully described: never skipped.
    runTable("EX_INSTALLER", kViewer, Product{"Travun", "Suite"}, std::nullopt,
             {{"the related product there", {installed("Suite", "3.0")}, Outcome::Go}});
}

TEST(ProductGateDecisionTable, MissingOrUnknownMode) {
    TestInstaller installer;
    // The three values are no mode at all, a known mode in the wrong case, and an empty string.
    // The last two are present but match no mode, so the comparison of names is exact.
    for (const std::optional<std::string> &mode :
         {std::optional<std::string>(), std::optional<std::string>("installer"), std::optional<std::string>("")}) {
        SCOPED_TRACE(mode ? "\"" + *mode + "\"" : "no ComparisonMode");
        installer.setConfiguration(configuration(mode, kViewer));
        const HostRun run = installer.run({0}, {"--no-window"}, kJapan);
        expectOutcome(run, Outcome::Stop);
        // The log tells the two failures apart: a missing mode fails the first dictionary lookup,
        // while an unknown one is found and then gives ULONG_MAX. An empty string is still an
        // engaged optional and so belongs to the second kind.
        EXPECT_TRUE(run.has(mode ? "CompareInstallerPInfoWithCurrentPInfo : compareResult == ULONG_MAX"
                                 : "CompareInstallerPInfoWithCurrentPInfo : CFDictionaryGetValueIfPresent(1)\n"))
            << run.output;
    }
    // A mode that is not a string counts as missing.
    installer.setConfiguration(plDocument(
        plDict({{"ProductInfo", plDict({{"Installer", kViewer.plist()}})}, {"ComparisonMode", plInteger(1)}})));
    // The integer 1 is found in the dictionary but has the wrong type, and the check stops as it
    // does without a mode.
    expectOutcome(installer.run({0}, {"--no-window"}, kJapan), Outcome::Stop);
}

// ---- Messages

TEST(ProductGateMessages, DisplayedMessageAnsweredByTheDefaultButton) {
    TestInstaller installer;
    installer.writeSampleStrings();
    // Both codes share one text, so the different titles and buttons expected below come from the
    // answer being true or false, not from the message key.
    const std::vector<Message> messages = {{"0x00000200", "IDS_MSG"}, {"0x00001000", "IDS_MSG"}};
    installer.setConfiguration(configuration("INSTALLER", kViewer, {}, {}, {}, messages));

    // A true answer with a message asks; the default button is Yes.
    prepare(installer, {installed("Viewer", "3.0")});
    HostRun run = installer.run({0}, {"--answer-after", "100"}, kJapan);
    expectOutcome(run, Outcome::Go);
    EXPECT_TRUE(run.has("answered \"Viewer Installer\" with \"Yes\"")) << run.output;

    // A false answer explains and stops; its only button is OK.
    prepare(installer, {installed("Viewer", "1.0")});
    run = installer.run({0}, {"--answer-after", "100"}, kJapan);
    expectOutcome(run, Outcome::Stop);
    EXPECT_TRUE(run.has("answered \"Viewer cannot be installed\" with \"OK\"")) << run.output;

    // In Japanese, from Zv_lproj.
    prepare(installer, {installed("Viewer", "3.0")});
    // A copy, since kJapan is shared. Language and region stay ja/JP, so the comparison gives the
    // same result as before; Zv_lproj alone changes the language of the texts, which were English
    // in the runs above.
    std::map<std::string, std::string> env = kJapan;
    env["Zv_lproj"] = "Japanese";
    run = installer.run({0}, {"--answer-after", "100"}, env);
    expectOutcome(run, Outcome::Go);
    EXPECT_TRUE(run.has("answered \"Viewer インストーラ\" with \"はい\"")) << run.output;
}

TEST(ProductGateMessages, DueMessageWithoutAWindowStops) {
    TestInstaller installer;
    installer.writeSampleStrings();
    // The same registry without a message gives Go, as the Installer table shows. Here the
    // question is due and cannot be asked, so the check counts as refused.
    installer.setConfiguration(configuration("INSTALLER", kViewer, {}, {}, {}, {{"0x00000200", "IDS_MSG"}}));
    prepare(installer, {installed("Viewer", "3.0")});
    expectOutcome(installer.run({0}, {"--no-window"}, kJapan), Outcome::Stop);
}

TEST(ProductGateMessages, EntriesThatDoNotDisplayChangeNothing) {
    TestInstaller installer;
    installer.writeSampleStrings();
    struct Case {
        const char *what;
        std::string results; // the "ComparisonResult" value
        const char *message;
    };
    // Both arguments are property list values already written out, not plain text, so that a case
    // can put a number or a string where another type belongs.
    const auto entry = [](const std::string &key, const std::string &display) {
        return plDict({{"Key", key}, {"Display", display}});
    };
    // The numbers in the log follow the depth of the lookup: 2 is the ComparisonResult dictionary,
    // 3 the entry for the code, 4 its Key and 5 its Display. A value of the wrong type fails at
    // the same number as a missing one.
    const Case cases[] = {
        {"Display false", plDict({{"0x00000200", entry(plString("IDS_MSG"), plBool(false))}}), nullptr},
        {"no entry for the code", plDict({{"0x00000010", entry(plString("IDS_MSG"), plBool(true))}}),
         "CFDictionaryGetValueIfPresent(3)\n"},
        {"an entry that is a string", plDict({{"0x00000200", plString("IDS_MSG")}}),
         "CFDictionaryGetValueIfPresent(3)\n"},
        {"a Key that is a number", plDict({{"0x00000200", entry(plInteger(7), plBool(true))}}),
         "CFDictionaryGetValueIfPresent(4)\n"},
        {"no Display", plDict({{"0x00000200", plDict({{"Key", plString("IDS_MSG")}})}}),
         "CFDictionaryGetValueIfPresent(5)\n"},
        {"a Display that is a string", plDict({{"0x00000200", entry(plString("IDS_MSG"), plString("YES"))}}),
         "CFDictionaryGetValueIfPresent(5)\n"},
        {"a ComparisonResult that is an array", plArray({plString("0x00000200")}),
         "CFDictionaryGetValueIfPresent(2)\n"},
    };
    // Once is enough for all cases: they run step 0 only, which compares and records nothing, so
    // Viewer 3.0 stays installed throughout.
    prepare(installer, {installed("Viewer", "3.0")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        installer.setConfiguration(plDocument(plDict({{"ProductInfo", plDict({{"Installer", kViewer.plist()}})},
                                                      {"ComparisonMode", plString("INSTALLER")},
                                                      {"ComparisonResult", c.results}})));
        // Without a window: a message that were shown would stop the installer.
        const HostRun run = installer.run({0}, {"--no-window"}, kJapan);
        expectOutcome(run, Outcome::Go);
        // Null means that the case expects no particular log line: an entry with Display false is
        // well formed.
        if (c.message) {
            EXPECT_TRUE(run.has(std::string("CompareInstallerPInfoWithCurrentPInfo : ") + c.message)) << run.output;
        }
    }
}

TEST(ProductGateMessages, CodesThatProductGateFolds) {
    TestInstaller installer;
    installer.writeSampleStrings();
    // Found under the folded code, the message is due: without a window the
    // installer stops either way, but no lookup fails.
    struct Case {
        const char *what, *mode;
        State registry;
        const char *code;
    };
    // Each registry produces a condition that is looked up under a shared code. For example,
    // Viewer 2.1 installed as en/US and as ja/US differs from ja/JP once in language and region
    // and once in region alone, and both are found under 0x00000010.
    const Case cases[] = {
        {"another language and another region fold into 0x00000010",
         "INSTALLER",
         {installed("Viewer", "2.1", "en", "US"), installed("Viewer", "2.1", "ja", "US")},
         "0x00000010"},
        {"an update with nothing installed becomes 0x80000000", "UPDATER", {}, "0x80000000"},
        {"an update of the same version becomes 0x80000000", "UPDATER", {installed("Viewer", "2.1")}, "0x80000000"},
        {"a base product older than the add-in needs becomes 0x80000000",
         "ADDIN",
         {installed("Suite", "2.0")},
         "0x80000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prepare(installer, c.registry);
        // One configuration serves the three modes: Suite 3.0 is the base product for ADDIN, where
        // Viewer acts as the add-in, and 1.0 is the lowest version for UPDATER.
        installer.setConfiguration(
            configuration(c.mode, kViewer, kSuite, Product{{}, {}, "1.0"}, {}, {{c.code, "IDS_MSG", false}}));
        HostRun run = installer.run({0}, {"--no-window"}, kJapan);
        expectOutcome(run, Outcome::Stop);
        // The outcome is Stop with or without an entry, so only the absence of lookup failure 3
        // shows that the code was the right one. The second run proves that this line does appear
        // when the entry sits under another code, 0x00000002.
        EXPECT_FALSE(run.has("CFDictionaryGetValueIfPresent(3)")) << run.output;
        // The same configuration without that entry: the lookup fails.
        installer.setConfiguration(
            configuration(c.mode, kViewer, kSuite, Product{{}, {}, "1.0"}, {}, {{"0x00000002", "IDS_MSG", false}}));
        run = installer.run({0}, {"--no-window"}, kJapan);
        EXPECT_TRUE(run.has("CFDictionaryGetValueIfPresent(3)")) << run.output;
    }
}

TEST(ProductGateMessages, StringsThatDoNotParseGiveAnAlertThatStops) {
    TestInstaller installer;
    // The value has no closing quote, so the whole file fails to parse and no text can be taken
    // from it.
    installer.write("English.lproj/Localizable.strings", "\"IDS_MSG\" = \"unterminated");
    installer.setConfiguration(configuration("INSTALLER", kViewer, {}, {}, {}, {{"0x00000200", "IDS_MSG"}}));
    // Viewer 3.0 alone would let the installer go on, so the Stop below comes from the strings and
    // not from the comparison.
    prepare(installer, {installed("Viewer", "3.0")});
    const HostRun run = installer.run({0}, {"--answer-after", "100"}, kJapan);
    expectOutcome(run, Outcome::Stop);
    EXPECT_TRUE(run.has("StringsContainer : GetLocalizedStrings()")) << run.output;
}

// ---- The steps

TEST(ProductGateSteps, NotReadyDoesNothing) {
    TestInstaller installer;
    struct Case {
        const char *what;
        std::optional<std::string> configuration;
    };
    // The three cases fail at different depths: no file, a file that does not parse, and a valid
    // property list without any product.
    const Case cases[] = {
        {"no configuration", std::nullopt},
        {"a configuration that is not a property list", std::string("{ \"ProductInfo\" = ")},
        {"no product information", configuration("INSTALLER", {})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.configuration)
            installer.setConfiguration(*c.configuration);
        else
            installer.removeConfiguration();
        // All three steps run, so the recording step is covered as well as the check. Each one
        // passes, because an installer without usable product information is not held up.
        const HostRun run = installer.run({0, 1, 2}, {"--no-window"}, kJapan);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.stepResults, (std::vector<std::string>(3, "0x00000000  passed"))) << run.output;
        // SkipInstall stays unset here, whereas a check that ran and allowed the installation
        // would have set it to "false".
        EXPECT_EQ(run.variables.count("SkipInstall"), 0u);
        EXPECT_FALSE(run.quitReceived);
        EXPECT_TRUE(run.has("XCodMain : ProductInfoController::IsReady()\n")) << run.output;
        // This test never calls prepare(), so a database file could only come from the steps
        // themselves.
        EXPECT_FALSE(exists(installer.database()));
    }
}

TEST(ProductGateSteps, MessageSixAndAWrongHeaderRunNoCheck) {
    TestInstaller installer;
    installer.setConfiguration(configuration("INSTALLER", kViewer));
    // An older version installed: a check that ran would stop the installer.
    prepare(installer, {installed("Viewer", "1.0")});

    // Message 6 does nothing, before or after the installation.
    HostRun run = installer.runSteps({TestInstaller::Step{0, 6}, TestInstaller::Step{1, 6}}, {"--no-window"}, kJapan);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.stepResults, (std::vector<std::string>(2, "0x00000000  passed"))) << run.output;
    EXPECT_EQ(run.variables.count("SkipInstall"), 0u) << run.output;
    EXPECT_FALSE(run.quitReceived) << run.output;
    EXPECT_FALSE(run.has("Travun Installer")) << run.output;
    // The record still says 1.0. Had step 1 recorded anything under message 6, the version would
    // now be 2.1.
    EXPECT_EQ(listing(installer.database()), (std::vector<std::string>{"Travun\tViewer\tja\tJP\t1.0\t0x00\t-\t-"}));

    // Another header version fails the step and asks the installer to quit.
    run = installer.runSteps({TestInstaller::Step{0, 0, 999}}, {"--answer-after", "100"}, kJapan);
    ASSERT_EQ(run.stepResults.size(), 1u) << run.output;
    // The step result and the quit request are the same as for a failed comparison, so the result
    // alone does not tell a wrong header from an older installed version.
    EXPECT_EQ(run.stepResults[0], "0x00000001  failed") << run.output;
    EXPECT_TRUE(run.quitReceived) << run.output;
    EXPECT_EQ(run.variables.count("SkipInstall"), 0u) << run.output;
    EXPECT_FALSE(run.has("Travun Installer")) << run.output;
}

TEST(ProductGateSteps, BeforeAndAfterTheInstallation) {
    TestInstaller installer;
    const std::string app = installer.path("Viewer.app");
    makeFolder(app);
    makeFolder(app + "/Contents");
    // The signature written here is what the listing below shows as the creator, "TRVN".
    writePlist(app + "/Contents/Info.plist",
               plDict({{"CFBundlePackageType", plString("APPL")}, {"CFBundleSignature", plString("TRVN")}}));
    installer.setConfiguration(configuration(
        "INSTALLER", Product{"Travun", "Viewer", "2.1", {{"charged", true}, {"registration", true}}}, {}, {}, app));

    // 0 checks, 2 does nothing, 1 records: installer, locale, flags, application, creator.
    HostRun run = installer.run({0, 2, 1}, {"--no-window"}, kJapan);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.stepResults, (std::vector<std::string>(3, "0x00000000  passed"))) << run.output;
    EXPECT_EQ(run.variables["SkipInstall"], "false");
    // The columns are vendor, name, language, region, version, flags, creator and application
    // path. With both "charged" and "registration" set, the flags read 0x60.
    EXPECT_EQ(listing(installer.database()),
              (std::vector<std::string>{"Travun\tViewer\tja\tJP\t2.1\t0x60\tTRVN\t" + app}));
    EXPECT_FALSE(run.has("WriteInstallerPInfo :")) << run.output;

    // The next installer of the same version goes on; one of a newer
    // version finds an older one installed, which is its updater's to update.
    expectOutcome(installer.run({0}, {"--no-window"}, kJapan), Outcome::Go);
    // The registry is deliberately not reset: both checks read the 2.1 that the first run
    // recorded. An installer of 2.1 finds its own version and goes on, while one of 3.0 finds an
    // older version and stops.
    installer.setConfiguration(configuration("INSTALLER", Product{"Travun", "Viewer", "3.0"}));
    expectOutcome(installer.run({0}, {"--no-window"}, kJapan), Outcome::Stop);
}

TEST(ProductGateSteps, RecordWithAnApplicationThatCannotBeUsed) {
    TestInstaller installer;
    const std::string plainFile = installer.path("Viewer");
    writeFile(plainFile, "not a bundle");
    struct Case {
        const char *what;
        std::string appInfo;
        const char *message;
    };
    const Case cases[] = {
        {"a missing application", installer.path("Missing.app"), "WriteInstallerPInfo : CFURLGetFSRef()\n"},
        {"a file that is not a bundle", plainFile, "WriteInstallerPInfo : CFBundleGetPackageInfoInDirectory()\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the record of the previous case, so that the single row listed below was written
        // by this one.
        unlink(installer.database().c_str());
        installer.setConfiguration(configuration("INSTALLER", kViewer, {}, {}, c.appInfo));
        const HostRun run = installer.run({1}, {"--no-window"}, kJapan);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.stepResults, std::vector<std::string>{"0x00000000  passed"}) << run.output;
        EXPECT_TRUE(run.has(c.message)) << run.output;
        // The product is recorded all the same, without an application.
        EXPECT_EQ(listing(installer.database()), (std::vector<std::string>{"Travun\tViewer\tja\tJP\t2.1\t0x00\t-\t-"}));
        // An unusable application is logged inside WriteInstallerPInfo, but the write as a whole
        // still counts as successful, so its caller reports no failure. The next test shows the
        // opposite case, where both lines appear.
        EXPECT_FALSE(run.has("XCodMain : ProductInfoController::WriteInstallerPInfo()")) << run.output;
    }
}

TEST(ProductGateSteps, RecordThatTheRegistryRefuses) {
    TestInstaller installer;
    // No installer record: nothing to record.
    installer.setConfiguration(configuration("INSTALLER", {}, {}, {}, "/Applications/Viewer.app"));
    HostRun run = installer.run({1}, {"--no-window"}, kJapan);
    // A record that cannot be written is reported in the log only; the step passes and the
    // installation is not turned into a failure.
    EXPECT_EQ(run.stepResults, std::vector<std::string>{"0x00000000  passed"}) << run.output;
    EXPECT_TRUE(run.has("WriteInstallerPInfo : WriteProductInfo()\n")) << run.output;
    EXPECT_TRUE(run.has("XCodMain : ProductInfoController::WriteInstallerPInfo()\n")) << run.output;
    // A damaged registry.
    installer.setConfiguration(configuration("INSTALLER", kViewer));
    writeFile(installer.database(), std::string(2048, '#'));
    run = installer.run({1}, {"--no-window"}, kJapan);
    EXPECT_EQ(run.stepResults, std::vector<std::string>{"0x00000000  passed"}) << run.output;
    EXPECT_TRUE(run.has("WriteInstallerPInfo : WriteProductInfo()\n")) << run.output;
    // The damaged file must be left byte for byte as it was, neither repaired nor replaced by a
    // new registry.
    EXPECT_EQ(readFile(installer.database()), std::string(2048, '#'));
}

TEST(ProductGateSteps, RegistryLibrariesComeFromTheInstallersFrameworks) {
    TestInstaller installer;
    installer.setConfiguration(configuration("INSTALLER", kViewer));
    // Asserted, because with the library still in place the run would pass normally and the checks
    // below would say nothing about where it is loaded from.
    ASSERT_EQ(unlink((installer.app() + "/Contents/Frameworks/libWendrik.so").c_str()), 0);
    const HostRun run = installer.run({0}, {"--no-window"}, kJapan);
    // Status 2 is the plug-in failing to load. A check that ran and refused would end with 1, so
    // the two cannot be confused.
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_TRUE(run.has("Installer: plug-in ProductGate")) << run.output;
}

// ---- The sample installer's configuration and texts

TEST(ProductGateSample, GoesOnOnAFreshMachineAndRecords) {
    TestInstaller installer;
    // Replaces the test's own configuration and texts with those of the sample, so that a mistake
    // in the sample's files shows up here.
    for (const char *file :
         {"Configuration/ProductInfoController.plist", "Constant.strings", "English.lproj/Localizable.strings",
          "German.lproj/Localizable.strings", "Japanese.lproj/Localizable.strings"})
        installer.write(file, readFile(std::string(X_HOST_RESOURCES) + "/" + file));
    // No registry has been prepared, so the check finds nothing installed and goes on, and step 1
    // then writes the first record.
    HostRun run = installer.run({0, 1}, {"--no-window"}, kJapan);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.variables["SkipInstall"], "false");
    EXPECT_EQ(listing(installer.database()),
              (std::vector<std::string>{"Travun\tSample Viewer\tja\tJP\t1.0\t0x20\t-\t-"}));

    // Its questions and explanations, in each of its languages.
    struct Case {
        const char *lproj, *installedVersion, *answered;
    };
    // The sample is version 1.0. An installed 2.0 is newer and leads to a question answered with
    // the default button, while 0.9 is older and leads to an explanation with a single OK button.
    const Case cases[] = {
        {"English", "2.0", "answered \"Sample Viewer 1.0 Installer\" with \"Yes\""},
        {"German", "2.0", "answered \"Installation von Sample Viewer 1.0\" with \"Ja\""},
        {"Japanese", "2.0", "answered \"Sample Viewer 1.0 インストーラ\" with \"はい\""},
        {"English", "0.9", "answered \"Sample Viewer 1.0 cannot be installed\" with \"OK\""},
        {"Japanese", "0.9", "answered \"Sample Viewer 1.0 をインストールできません\" with \"OK\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lproj) + " " + c.installedVersion);
        // Also clears the 1.0 record written by the run above, which would otherwise stand beside
        // the version under test.
        prepare(installer,
                {{"add", "Travun", "Sample Viewer", c.installedVersion, "--language", "ja", "--region", "JP"}});
        std::map<std::string, std::string> env = kJapan;
        env["Zv_lproj"] = c.lproj;
        run = installer.run({0}, {"--answer-after", "100"}, env);
        EXPECT_TRUE(run.has(c.answered)) << run.output;
        // The expected outcome follows from the installed version alone and not from the language,
        // so a new case with another version must be fitted into this condition.
        expectOutcome(run, std::string(c.installedVersion) == "2.0" ? Outcome::Go : Outcome::Stop);
    }
}
