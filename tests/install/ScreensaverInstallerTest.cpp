#include <gtest/gtest.h>

#include <ostream>

#include <chrono>

#include "install/InstallError.h"
#include "install/ScreensaverInstaller.h"
#include "install/XScreenSaverPreferences.h"
#include "install/InstallTestSupport.h"

namespace umbrascope {
namespace {

using namespace testing;
using nlohmann::json;

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

template <typename F>
InstallError errorOf(F&& f) {
    try {
        f();
    } catch (const InstallError& e) {
        return e;
    }
    ADD_FAILURE() << "no InstallError thrown";
    return {"", 0, ""};
}

fs::path copyStore(const std::string& fixture) {
    const fs::path store = ScreensaverInstaller::wallpaperStorePath();
    fs::create_directories(store.parent_path());
    fs::copy_file(fixtures / fixture, store, fs::copy_options::overwrite_existing);
    return store;
}

// ---- Wallpaper store patching, checked through python3's plistlib ----

struct PatchCase {
    const char* name;
    const char* fixture;
    std::vector<std::string> patchedSections;  // JSON pointers into the store
};
void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

class StorePatchingTable : public ::testing::TestWithParam<PatchCase> {};

TEST_P(StorePatchingTable, PatchesFirstIdleChoiceOfEachSectionAndKeepsTheRest) {
    const PatchCase& c = GetParam();
    TempHome home;
    FakeApplication app(home.root(), FakeApplication::Place::besideApplication);
    CapturedRuns runs;
    const fs::path store = copyStore(c.fixture);
    json before = plistlibView(fixtures / c.fixture);
    ASSERT_FALSE(before.is_null());

    const double t0 = nowSeconds();
    ScreensaverInstaller::setAsDefaultScreensaver();
    const double t1 = nowSeconds();

    json after = plistlibView(store);
    ASSERT_FALSE(after.is_null()) << "plistlib cannot read the rewritten store";
    EXPECT_EQ(after["format"], "binary");
    const json expectedConfiguration = {{"module", {{"relative", ScreensaverInstaller::moduleURLString()}}}};

    for (const std::string& section : c.patchedSections) {
        SCOPED_TRACE(section);
        const json::json_pointer idle("/root" + section + "/Idle");
        const json& choice = after.at(idle / "Content" / "Choices" / 0);
        EXPECT_EQ(choice.at("Provider"), "com.apple.wallpaper.choice.screen-saver");
        EXPECT_EQ(choice.at("Configuration").at("$plist"), expectedConfiguration);
        EXPECT_TRUE(choice.at("Configuration").at("$data").get<std::string>().starts_with("62706c6973743030"))
            << "the configuration is a binary property list";
        for (const char* stamp : {"LastSet", "LastUse"}) {
            const double t = after.at(idle / stamp).at("$date");
            EXPECT_GE(t, t0 - 1) << stamp;
            EXPECT_LE(t, t1 + 1) << stamp;
        }
        // Take away what the patch may change; the rest must be as it was.
        for (json* doc : {&before, &after}) {
            json& d = doc->at(idle);
            if (d.contains("Content") && !d["Content"]["Choices"].empty()) {
                d["Content"]["Choices"][0].erase("Provider");
                d["Content"]["Choices"][0].erase("Configuration");
            }
            d.erase("LastSet");
            d.erase("LastUse");
        }
    }
    EXPECT_EQ(after["root"], before["root"]) << "keys and sections outside the patch changed";
    EXPECT_EQ(runs.runs.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    , StorePatchingTable,
    ::testing::Values(
        PatchCase{"SevenSectionsXml", "store-sections.xml",
                  {"/AllSpacesAndDisplays", "/SystemDefault", "/Displays/display-1", "/Displays/display-2",
                   "/Spaces/space-1/Default", "/Spaces/space-1/Displays/display-1", "/Spaces/space-2/Default",
                   "/Spaces/space-2/Displays/display-2"}},
        PatchCase{"SevenSectionsBinary", "store-sections.bplist",
                  {"/AllSpacesAndDisplays", "/SystemDefault", "/Displays/display-1", "/Displays/display-2",
                   "/Spaces/space-1/Default", "/Spaces/space-1/Displays/display-1", "/Spaces/space-2/Default",
                   "/Spaces/space-2/Displays/display-2"}},
        // Empty choices and a section without "Idle" stay; a display map holding a string is
        // skipped whole; the space's sections are still patched.
        PatchCase{"EmptyChoicesMissingIdleAndBadDisplayMap", "store-mixed.bplist",
                  {"/Spaces/space-1/Default", "/Spaces/space-1/Displays/display-1"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StorePatching, OnlyTheFirstChoiceChanges) {
    TempHome home;
    FakeApplication app(home.root(), FakeApplication::Place::besideApplication);
    CapturedRuns runs;
    const fs::path store = copyStore("store-sections.xml");
    const json before = plistlibView(fixtures / "store-sections.xml");
    ScreensaverInstaller::setAsDefaultScreensaver();
    const json after = plistlibView(store);
    const json::json_pointer choices("/root/AllSpacesAndDisplays/Idle/Content/Choices");
    ASSERT_EQ(after.at(choices).size(), 2u);
    EXPECT_EQ(after.at(choices / 1), before.at(choices / 1));
    EXPECT_EQ(after.at(choices / 0 / "Keep"), before.at(choices / 0 / "Keep"));
    EXPECT_EQ(after.at(choices / 0 / "Files"), before.at(choices / 0 / "Files"));
}

struct FailureCase {
    const char* name;
    const char* fixture;
    const char* domain;
    int code;
    const char* description;  // exact, when the text is ours to fix
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class StoreFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StoreFailure, FailsBeforeAnyToolRunsAndLeavesTheStore) {
    const FailureCase& c = GetParam();
    TempHome home;
    FakeApplication app(home.root(), FakeApplication::Place::besideApplication);
    CapturedRuns runs;
    const fs::path store = copyStore(c.fixture);
    const std::string original = readText(store);

    const InstallError e = errorOf([] { ScreensaverInstaller::setAsDefaultScreensaver(); });
    EXPECT_EQ(e.domain(), c.domain);
    EXPECT_EQ(e.code(), c.code);
    if (c.description) {
        EXPECT_EQ(e.description(), c.description);
    }
    EXPECT_FALSE(e.description().empty());
    EXPECT_TRUE(runs.runs.empty());
    EXPECT_EQ(readText(store), original);
    EXPECT_FALSE(fs::exists(ScreensaverInstaller::xscreensaverPreferencesPath()));
    // The install step before it stays done.
    EXPECT_TRUE(fs::is_directory(ScreensaverInstaller::installedModulePath()));
}

INSTANTIATE_TEST_SUITE_P(, StoreFailure,
                         ::testing::Values(
                             FailureCase{"RootIsArray", "store-root-array.bplist", "Umbrascope", 2,
                                         "Could not parse macOS wallpaper Index.plist."},
                             FailureCase{"NotAPropertyList", "store-not-plist.bplist", "PropertyList", 1, nullptr}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DefaultRegistration, MissingStoreIsSkippedAndToolsRunWithExactArguments) {
    TempHome home("Users/some one");
    FakeApplication app(home.root(), FakeApplication::Place::besideApplication);
    CapturedRuns runs;
    ScreensaverInstaller::setAsDefaultScreensaver();

    const std::string modulePath = (home.home() / "Library/Screen Savers/Umbrascope.saver").string();
    const std::vector<CapturedRuns::Run> expected{
        {"/usr/bin/defaults",
         {"-currentHost", "write", "com.apple.screensaver", "moduleDict", "-dict", "moduleName", "Umbrascope",
          "path", modulePath, "type", "0"}},
        {"/usr/bin/killall", {"WallpaperAgent"}},
        {"/usr/bin/killall", {"legacyScreenSaver"}},
    };
    EXPECT_EQ(runs.runs, expected);
    EXPECT_FALSE(fs::exists(ScreensaverInstaller::wallpaperStorePath()));
}

TEST(DefaultRegistration, MissingToolsDoNotFailTheCall) {
    // The real runner: those tools do not exist on this system and report -1.
    TempHome home;
    FakeApplication app(home.root(), FakeApplication::Place::besideApplication);
    ASSERT_FALSE(fs::exists("/usr/bin/defaults"));
    EXPECT_NO_THROW(ScreensaverInstaller::setAsDefaultScreensaver());
    EXPECT_TRUE(fs::is_directory(ScreensaverInstaller::installedModulePath()));
}

TEST(DefaultRegistration, KeepsAnInstalledModule) {
    TempHome home;
    FakeApplication app(home.root(), FakeApplication::Place::besideApplication);
    CapturedRuns runs;
    writeText(ScreensaverInstaller::installedModulePath() / "mine.txt", "already here");
    ScreensaverInstaller::setAsDefaultScreensaver();
    EXPECT_EQ(filesBelow(ScreensaverInstaller::installedModulePath()), std::vector<std::string>{"mine.txt"});
}

TEST(DefaultRegistration, NoModuleAnywhereFailsWithCodeOneAndRunsNothing) {
    TempHome home;
    ScreensaverInstaller::overrideBundleLocations(
        ScreensaverInstaller::BundleLocations{home.root() / "none/share", home.root() / "none/bin"});
    CapturedRuns runs;
    const InstallError e = errorOf([] { ScreensaverInstaller::setAsDefaultScreensaver(); });
    ScreensaverInstaller::overrideBundleLocations(std::nullopt);
    EXPECT_EQ(e.domain(), "Umbrascope");
    EXPECT_EQ(e.code(), 1);
    EXPECT_EQ(e.description(), "Could not find Umbrascope.saver inside the app bundle.");
    EXPECT_TRUE(runs.runs.empty());
}

// ---- Install ----

TEST(Install, FindsTheModuleInResourcesFirstThenBesideTheApplication) {
    TempHome home;
    {
        FakeApplication app(home.root() / "a", FakeApplication::Place::besideApplication);
        EXPECT_EQ(ScreensaverInstaller::bundledSaverURL(), app.module);
    }
    {
        FakeApplication app(home.root() / "b", FakeApplication::Place::resources);
        // A second copy beside the application loses to the one in the resources.
        fs::create_directories(home.root() / "b/app/Umbrascope.saver");
        EXPECT_EQ(ScreensaverInstaller::bundledSaverURL(), app.module);
    }
}

TEST(Install, CopiesTheModuleFromBesideTheApplication) {
    TempHome home;
    FakeApplication app(home.root(), FakeApplication::Place::besideApplication);
    ScreensaverInstaller::installBundledSaver();
    const fs::path installed = home.home() / "Library/Screen Savers/Umbrascope.saver";
    EXPECT_EQ(filesBelow(installed), filesBelow(app.module));
    EXPECT_EQ(readText(installed / "Contents/Resources/vyrn-meta.json"), "{}");
    EXPECT_TRUE(ScreensaverInstaller::currentStatus().isInstalled);
}

TEST(Install, ReplacesAnOldModuleCompletely) {
    TempHome home;
    FakeApplication app(home.root(), FakeApplication::Place::resources);
    const fs::path installed = ScreensaverInstaller::installedModulePath();
    writeText(installed / "Contents/Resources/old-only.txt", "old");
    writeText(installed / "Contents/MacOS/umbrascope-saver", "old program");
    ScreensaverInstaller::installBundledSaver();
    EXPECT_EQ(filesBelow(installed), filesBelow(app.module));
    EXPECT_EQ(readText(installed / "Contents/MacOS/umbrascope-saver"), "#!/bin/sh\n");
    // No staging folder is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(installed.parent_path()), fs::directory_iterator()), 1);
}

TEST(Install, ReplacesALinkedModuleWithoutTouchingWhatItPointsTo) {
    TempHome home;
    FakeApplication app(home.root(), FakeApplication::Place::resources);
    const fs::path elsewhere = home.root() / "my-own-saver";
    writeText(elsewhere / "precious.txt", "keep me");
    fs::create_directories(ScreensaverInstaller::installFolder());
    fs::create_directory_symlink(elsewhere, ScreensaverInstaller::installedModulePath());

    ScreensaverInstaller::installBundledSaver();
    EXPECT_FALSE(fs::is_symlink(ScreensaverInstaller::installedModulePath()));
    EXPECT_EQ(filesBelow(ScreensaverInstaller::installedModulePath()), filesBelow(app.module));
    EXPECT_EQ(readText(elsewhere / "precious.txt"), "keep me");
    EXPECT_EQ(filesBelow(elsewhere), std::vector<std::string>{"precious.txt"});
}

TEST(Install, ReplacesADanglingLink) {
    TempHome home;
    FakeApplication app(home.root(), FakeApplication::Place::resources);
    fs::create_directories(ScreensaverInstaller::installFolder());
    fs::create_directory_symlink(home.root() / "gone", ScreensaverInstaller::installedModulePath());
    ScreensaverInstaller::installBundledSaver();
    EXPECT_EQ(filesBelow(ScreensaverInstaller::installedModulePath()), filesBelow(app.module));
}

TEST(Install, MissingModuleGivesCodeOneWithTheExactText) {
    TempHome home;
    ScreensaverInstaller::overrideBundleLocations(
        ScreensaverInstaller::BundleLocations{home.root() / "share", home.root() / "bin"});
    const InstallError e = errorOf([] { ScreensaverInstaller::installBundledSaver(); });
    ScreensaverInstaller::overrideBundleLocations(std::nullopt);
    EXPECT_EQ(e.domain(), "Umbrascope");
    EXPECT_EQ(e.code(), 1);
    EXPECT_EQ(e.description(), "Could not find Umbrascope.saver inside the app bundle.");
    EXPECT_STREQ(e.what(), "Could not find Umbrascope.saver inside the app bundle.");
    EXPECT_FALSE(fs::exists(ScreensaverInstaller::installFolder()));
}

TEST(Install, InstallFolderThatIsAFileFailsWithTheSystemError) {
    TempHome home;
    FakeApplication app(home.root(), FakeApplication::Place::resources);
    writeText(home.home() / "Library", "a file, not a folder");
    const InstallError e = errorOf([] { ScreensaverInstaller::installBundledSaver(); });
    EXPECT_NE(e.domain(), "Umbrascope");
    EXPECT_NE(e.code(), 0);
    EXPECT_NE(e.description().find("Screen Savers"), std::string::npos) << e.description();
}

// ---- Status ----

TEST(Status, ModuleUrlIsThePercentEncodedFileUrlWithoutTrailingSlash) {
    TempHome home("Zoë Q/50%");
    EXPECT_EQ(ScreensaverInstaller::moduleURLString(),
              "file://" + home.root().string() + "/Zo%C3%AB%20Q/50%25/Library/Screen%20Savers/Umbrascope.saver");
    EXPECT_EQ(ScreensaverInstaller::currentStatus().installedPath,
              (home.home() / "Library/Screen Savers/Umbrascope.saver").string());
}

struct StatusCase {
    const char* name;
    const char* store;          // fixture, or none
    bool installed;
    const char* xscreensaver;   // ~/.xscreensaver text, or none
    bool isDefault;
    std::optional<std::string> current;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusTable : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTable, ReadsInstallationAndIdleChoice) {
    const StatusCase& c = GetParam();
    TempHome home;
    if (c.store) copyStore(c.store);
    if (c.installed) fs::create_directories(ScreensaverInstaller::installedModulePath() / "Contents");
    if (c.xscreensaver) writeText(ScreensaverInstaller::xscreensaverPreferencesPath(), c.xscreensaver);

    const ScreensaverStatus expected{c.installed, c.isDefault,
                                     (home.home() / "Library/Screen Savers/Umbrascope.saver").string(), c.current};
    EXPECT_EQ(ScreensaverInstaller::currentStatus(), expected);
}

const std::string ours = "/Library/Screen Savers/Umbrascope.saver/Contents/MacOS/umbrascope-saver";
const std::string selectsOurs = "mode: one\nselected: 1\nprograms: \\\n  maze --root \\n\\\n  \"Umbrascope\" '/h" +
                                ours + "' --root \\n\\\n\n";
const std::string selectsMaze = "mode: one\nselected: 0\nprograms: \\\n  maze --root \\n\\\n  \"Umbrascope\" '/h" +
                                ours + "' --root \\n\\\n\n";
const std::string randomMode = "mode: random\nselected: 1\nprograms: \\\n  maze --root \\n\\\n  \"Umbrascope\" '/h" +
                               ours + "' --root \\n\\\n\n";

INSTANTIATE_TEST_SUITE_P(
    , StatusTable,
    ::testing::Values(
        StatusCase{"TrailingSlashTrimmed", "status-trailing-slash.bplist", true, nullptr, true,
                   "file:///Users/someone/Library/Screen%20Savers/Umbrascope.saver/"},
        StatusCase{"UpperCaseNameElsewhere", "status-upper-case-elsewhere.xml", true, nullptr, true,
                   "file:///opt/Shared%20Savers/UMBRASCOPE.SAVER"},
        StatusCase{"AnotherSaver", "status-other-saver.bplist", true, nullptr, false,
                   "file:///Users/someone/Library/Screen%20Savers/Drift.saver"},
        StatusCase{"EmptyChoices", "status-empty-choices.bplist", true, nullptr, false, std::nullopt},
        StatusCase{"PointsAtItButNotInstalled", "status-trailing-slash.bplist", false, nullptr, false,
                   "file:///Users/someone/Library/Screen%20Savers/Umbrascope.saver/"},
        StatusCase{"NoStore", nullptr, true, nullptr, false, std::nullopt},
        StatusCase{"StoreNotAPropertyList", "store-not-plist.bplist", true, nullptr, false, std::nullopt},
        StatusCase{"StoreRootArray", "store-root-array.bplist", true, nullptr, false, std::nullopt},
        StatusCase{"XScreenSaverSelectsIt", nullptr, true, selectsOurs.c_str(), true, std::nullopt},
        StatusCase{"XScreenSaverSelectsItNotInstalled", nullptr, false, selectsOurs.c_str(), false, std::nullopt},
        StatusCase{"XScreenSaverSelectsAnother", nullptr, true, selectsMaze.c_str(), false, std::nullopt},
        StatusCase{"XScreenSaverRandomMode", nullptr, true, randomMode.c_str(), false, std::nullopt},
        StatusCase{"StoreElsewhereButXScreenSaverSelectsIt", "status-other-saver.bplist", true, selectsOurs.c_str(),
                   true, "file:///Users/someone/Library/Screen%20Savers/Drift.saver"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- XScreenSaver registration as part of the call ----

struct RegistrationCase {
    const char* name;
    const char* home;
    const char* command;  // the entry's command, $DATA standing for the data folder
};
void PrintTo(const RegistrationCase& c, std::ostream* os) { *os << c.name; }

class XScreenSaverRegistrationTable : public ::testing::TestWithParam<RegistrationCase> {};

// The daemon's way of starting a program: /bin/sh -c when the command holds shell characters,
// else straight; both go through the shell here, which runs a plain command the same way.
TEST_P(XScreenSaverRegistrationTable, SelectsARunnableEntryOnceInTheUsersFile) {
    const auto& c = GetParam();
    TempHome home(c.home);
    FakeApplication app(home.root(), FakeApplication::Place::besideApplication,
                        {{"Contents/MacOS/umbrascope-saver", "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$HOME/ran\"\n"}});
    fs::permissions(app.module / "Contents/MacOS/umbrascope-saver", fs::perms::owner_all);
    CapturedRuns runs;
    const std::string original = readText(fixtures / "xscreensaver-debian-default");
    writeText(ScreensaverInstaller::xscreensaverPreferencesPath(), original);

    ScreensaverInstaller::setAsDefaultScreensaver();
    const std::string once = readText(ScreensaverInstaller::xscreensaverPreferencesPath());
    ScreensaverInstaller::setAsDefaultScreensaver();
    ScreensaverInstaller::setAsDefaultScreensaver();
    EXPECT_EQ(readText(ScreensaverInstaller::xscreensaverPreferencesPath()), once);
    EXPECT_TRUE(ScreensaverInstaller::currentStatus().isDefault);

    const auto selected = xscreensaver::selectedProgram(once);
    ASSERT_TRUE(selected);
    std::string command = c.command;
    const std::string data = (home.home() / ".local/share").string();
    if (const auto at = command.find("$DATA"); at != std::string::npos) command.replace(at, 5, data);
    EXPECT_EQ(*selected, "\"Umbrascope\" " + command);

    ASSERT_EQ(platform::runProcess("/bin/sh", {"-c", command}), 0);
    EXPECT_EQ(readText(home.home() / "ran"),
              ScreensaverInstaller::xscreensaverLauncherPath().string() + "|--root|");
    EXPECT_EQ(fs::canonical(ScreensaverInstaller::xscreensaverLauncherPath()),
              fs::canonical(ScreensaverInstaller::installedModulePath() / "Contents/MacOS/umbrascope-saver"));
}

INSTANTIATE_TEST_SUITE_P(
    , XScreenSaverRegistrationTable,
    ::testing::Values(
        RegistrationCase{"PlainHome", "home", "$DATA/Umbrascope/umbrascope-saver --root"},
        RegistrationCase{"HomeWithBlanks", "Users/some one", "\"$HOME\"/.local/share/Umbrascope/umbrascope-saver --root"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(XScreenSaverRegistration, EditsALinkedFileWhereItLives) {
    TempHome home;
    FakeApplication app(home.root(), FakeApplication::Place::besideApplication);
    CapturedRuns runs;
    const fs::path dotfiles = home.root() / "dotfiles" / "xscreensaver";
    writeText(dotfiles, readText(fixtures / "xscreensaver-debian-default"));
    fs::create_symlink(dotfiles, ScreensaverInstaller::xscreensaverPreferencesPath());

    ScreensaverInstaller::setAsDefaultScreensaver();
    EXPECT_TRUE(fs::is_symlink(ScreensaverInstaller::xscreensaverPreferencesPath()));
    EXPECT_TRUE(xscreensaver::selectedProgram(readText(dotfiles)));
}

}  // namespace
}  // namespace umbrascope
