/*
 * Tests the installer against real files in a temporary home, with a fake application as the
 * source and scripts in place of XScreenSaver. The tests follow an install through its life: where
 * the saver is placed, how it is registered in the user's preferences, what removal restores, and
 * how a broken registration is repaired. Most build the home first, then the application, then the
 * session, and compare file contents byte for byte. The last ones cover the Exec lines of desktop
 * entries and the stored idle delay.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "install/DesktopEntry.h"
#include "install/InstallError.h"
#include "install/InstallTestSupport.h"
#include "install/ScreensaverInstaller.h"
#include "install/XScreenSaverPreferences.h"

using umbrascope::install::ScreensaverInstaller;
using umbrascope::install::ScreensaverStatus;

namespace umbrascope {
namespace {

using namespace testing;

// ---- Where the saver goes ----

struct LayoutCase {
    const char* name;
    FakeApplication::Layout layout;
    // True puts the fake application inside the user's home folder, false beside it under the
    // temporary root.
    bool prefixInHome;
    bool copied;  // else used in place
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class InstallLayout : public ::testing::TestWithParam<LayoutCase> {};

// The launcher is a symbolic link at a fixed place in the data folder, and the test reads where it
// points: straight at the application's saver for a system install, at our own copy otherwise.
TEST_P(InstallLayout, UsesASystemInstallInPlaceAndCopiesEverythingElse) {
    const auto& c = GetParam();
    TempHome home;
    const fs::path prefix = (c.prefixInHome ? home.home() / "apps/umbrascope" : home.root() / "usr");
    FakeApplication app(prefix, c.layout);
    ASSERT_TRUE(ScreensaverInstaller::installBundledSaver());

    const fs::path data = home.home() / ".local/share/umbrascope";
    // The expected target of the launcher link.
    const fs::path runs = c.copied ? data / "bin/umbrascope-saver" : app.saver;
    EXPECT_EQ(fs::read_symlink(ScreensaverInstaller::launcherPath()), runs);
    if (c.copied) {
        // The entry umbrascope-saver at the top is the launcher link, listed because it leads to
        // an existing file; the one below bin is the copied program.
        EXPECT_EQ(filesBelow(data), (std::vector<std::string>{"bin/umbrascope-idle", "bin/umbrascope-saver",
                                                              "share/umbrascope/vyrn-meta.json",
                                                              "share/umbrascope/vyrn.bin", "umbrascope-saver", "version"}));
        EXPECT_EQ(readText(data / "share/umbrascope/vyrn.bin"), "bin");
    } else {
        // Just the link may be here. A copy would go stale when the system's package is updated.
        EXPECT_EQ(filesBelow(data), std::vector<std::string>{"umbrascope-saver"}) << "copied a system install";
    }
    EXPECT_FALSE(fs::exists(home.home() / "Library")) << "a macOS folder in a Linux home";
}

// An application is used in place only if it is both laid out as an install and outside the home
// folder. The second and third rows each break one of these two conditions.
INSTANTIATE_TEST_SUITE_P(, InstallLayout,
                         ::testing::Values(LayoutCase{"SystemInstall", FakeApplication::Layout::installed, false, false},
                                LayoutCase{"InstallUnpackedInHome", FakeApplication::Layout::installed, true, true},
                                LayoutCase{"BuildTree", FakeApplication::Layout::buildTree, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// The copy is marked by hand so that each step can tell whether it was overwritten: the marker
// survives while the recorded version matches and disappears when the installer copies again.
TEST(Install, ACopyIsRefreshedWhenItsVersionDiffersAndOnReinstall) {
    TempHome home;
    FakeApplication app(home.root() / "build", FakeApplication::Layout::buildTree);
    StandInSession session(home.root(), true);
    ASSERT_TRUE(ScreensaverInstaller::setAsDefaultScreensaver());
    const fs::path copy = home.home() / ".local/share/umbrascope/bin/umbrascope-saver";
    writeText(copy, "#!/bin/sh\n# touched\n");
    fs::permissions(copy, fs::perms::owner_all);

    // Same version: the copy stays as it is.
    ASSERT_TRUE(ScreensaverInstaller::setAsDefaultScreensaver());
    EXPECT_EQ(readText(copy), "#!/bin/sh\n# touched\n");
    // Another version: replaced.
    writeText(home.home() / ".local/share/umbrascope/version", "0.0.1");
    ASSERT_TRUE(ScreensaverInstaller::setAsDefaultScreensaver());
    // This is the default script of the fake application, so the copy came from the source again.
    EXPECT_EQ(readText(copy), "#!/bin/sh\n");
    // Reinstall always replaces.
    writeText(copy, "#!/bin/sh\n# touched\n");
    // The step before has brought the recorded version up to date, so a replaced copy here can
    // only come from the reinstall itself.
    ASSERT_TRUE(ScreensaverInstaller::installBundledSaver());
    EXPECT_EQ(readText(copy), "#!/bin/sh\n");
}

TEST(Install, NoSaverBesideTheApplicationGivesCodeOne) {
    TempHome home;
    // Neither folder is ever created, so there is no saver to find.
    ScreensaverInstaller::overrideBundleLocations(
        ScreensaverInstaller::BundleLocations{home.root() / "share", home.root() / "bin"});
    StandInSession session(home.root(), true);
    const auto done = ScreensaverInstaller::installBundledSaver();
    const auto registered = ScreensaverInstaller::setAsDefaultScreensaver();
    // Both results are collected first and the override cleared before any assertion, because a
    // failing ASSERT leaves the test at once and would carry the override into the next one.
    ScreensaverInstaller::overrideBundleLocations(std::nullopt);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), Error::umbrascope(1, "Could not find umbrascope-saver beside the application."));
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error().code, 1);
    // The missing saver must be noticed before registration starts; otherwise the preferences
    // would name a program that does not exist.
    EXPECT_FALSE(fs::exists(ScreensaverInstaller::xscreensaverPreferencesPath()));
}

TEST(Install, AFailureNamesTheTargetAndTheReason) {
    TempHome home;
    FakeApplication app(home.root() / "build", FakeApplication::Layout::buildTree);
    // A file where our folder goes (root ignores permission bits, so a read-only folder
    // would not fail here).
    writeText(home.home() / ".local/share/umbrascope", "not a folder");
    const auto done = ScreensaverInstaller::installBundledSaver();
    ASSERT_FALSE(done);
    // The error comes from the operating system, unlike the installer's own numbered errors in the
    // test above.
    EXPECT_EQ(done.error().domain, "POSIX");
    const std::string& d = done.error().description;
    EXPECT_NE(d.find(home.home().string() + "/.local/share/umbrascope"), std::string::npos) << d;
    // The source can be read without trouble, so naming it would send the user to the wrong path.
    EXPECT_EQ(d.find(app.saver.string()), std::string::npos) << "names the source: " << d;
    // The system's wording depends on which call meets the file first: creating the folder itself
    // or something inside it.
    EXPECT_TRUE(d.find("exists") != std::string::npos || d.find("Not a directory") != std::string::npos) << d;
}

// ---- XScreenSaver ----

TEST(XScreenSaverRegistration, AFailureSaysWhyWithTheSystemsReason) {
    TempHome home;
    FakeApplication app(home.root() / "build", FakeApplication::Layout::buildTree);
    StandInSession session(home.root(), true);
    // A folder where the preferences file goes: reading it fails, as a damaged home would.
    fs::create_directories(ScreensaverInstaller::xscreensaverPreferencesPath());
    const auto done = ScreensaverInstaller::setAsDefaultScreensaver();
    ASSERT_FALSE(done);
    // Code 3 stands for a failed registration, as opposed to 1 for a missing saver.
    EXPECT_EQ(done.error().code, 3);
    const std::string& d = done.error().description;
    EXPECT_TRUE(d.starts_with("Could not register with XScreenSaver: ")) << d;
    EXPECT_NE(d.find(ScreensaverInstaller::xscreensaverPreferencesPath().string()), std::string::npos) << d;
    // The system's own text for reading a folder as a file. It has to come through to the user
    // along with the path.
    EXPECT_NE(d.find("Is a directory"), std::string::npos) << d;
    EXPECT_FALSE(ScreensaverInstaller::currentStatus().isDefault);
}

struct RegistrationCase {
    const char* name;
    // Folder name below the temporary root that becomes HOME.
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
    // The script records how it was called, so that the entry can be proven by running it, not
    // merely by reading it.
    FakeApplication app(home.root() / "build", FakeApplication::Layout::buildTree,
                        "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$HOME/ran\"\n");
    StandInSession session(home.root(), true);
    // Starts from a realistic file with many existing settings, so the entry has to be fitted in
    // and not just written to an empty file.
    writeText(ScreensaverInstaller::xscreensaverPreferencesPath(), readText(fixtures / "xscreensaver-debian-default"));

    ASSERT_TRUE(ScreensaverInstaller::setAsDefaultScreensaver());
    const std::string once = readText(ScreensaverInstaller::xscreensaverPreferencesPath());
    ASSERT_TRUE(ScreensaverInstaller::setAsDefaultScreensaver());
    // Registering twice must change nothing, so a second entry or a shifted selection would show
    // up here.
    EXPECT_EQ(readText(ScreensaverInstaller::xscreensaverPreferencesPath()), once);
    const ScreensaverStatus status = ScreensaverInstaller::currentStatus();
    EXPECT_TRUE(status.isDefault);
    EXPECT_EQ(status.title, "Active as your screen saver (XScreenSaver)");

    const auto selected = install::xscreensaver::selectedProgram(once);
    ASSERT_TRUE(selected);
    std::string command = c.command;
    const std::string data = (home.home() / ".local/share").string();
    // Replaces the five characters of $DATA in the plain row. The row with blanks has no $DATA and
    // keeps its quoted $HOME, which the shell expands when the command runs.
    if (const auto at = command.find("$DATA"); at != std::string::npos) command.replace(at, 5, data);
    EXPECT_EQ(*selected, "\"Umbrascope\" " + command);

    setenv("PATH", "/usr/bin:/bin", 1);
    ASSERT_EQ(platform::runProcess("/bin/sh", {"-c", command}), 0);
    // A script sees the path it was started by, so this names the launcher link and not the
    // program behind it.
    EXPECT_EQ(readText(home.home() / "ran"), ScreensaverInstaller::launcherPath().string() + "|--root|");
}

INSTANTIATE_TEST_SUITE_P(
    , XScreenSaverRegistrationTable,
    ::testing::Values(RegistrationCase{"PlainHome", "home", "$DATA/umbrascope/umbrascope-saver --root"},
           RegistrationCase{"HomeWithBlanks", "Users/some one", "\"$HOME\"/.local/share/umbrascope/umbrascope-saver --root"}),
    [](const auto& row) { return std::string(row.param.name); });

// Some users keep the file elsewhere and link to it. Writing a new file and renaming it over the
// link would cut that connection, so both registering and removing must leave the link in place
// and change the file it points to.
TEST(XScreenSaverRegistration, EditsALinkedFileWhereItLives) {
    TempHome home;
    FakeApplication app(home.root() / "build", FakeApplication::Layout::buildTree);
    StandInSession session(home.root(), true);
    const fs::path dotfiles = home.root() / "dotfiles" / "xscreensaver";
    writeText(dotfiles, readText(fixtures / "xscreensaver-debian-default"));
    fs::create_symlink(dotfiles, ScreensaverInstaller::xscreensaverPreferencesPath());

    ASSERT_TRUE(ScreensaverInstaller::setAsDefaultScreensaver());
    EXPECT_TRUE(fs::is_symlink(ScreensaverInstaller::xscreensaverPreferencesPath()));
    EXPECT_TRUE(install::xscreensaver::selectedProgram(readText(dotfiles)));
    ASSERT_TRUE(ScreensaverInstaller::removeFromScreenSavers());
    EXPECT_TRUE(fs::is_symlink(ScreensaverInstaller::xscreensaverPreferencesPath()));
    // The target is back to its original bytes, which the link check alone would not show.
    EXPECT_EQ(readText(dotfiles), readText(fixtures / "xscreensaver-debian-default"));
}

// A small file with its own selection, two programs and a setting after the list, so an edit that
// loses track of where the list ends damages something visible.
const std::string kUserFile =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:10:00\n"
    "mode:\t\trandom\n"
    "selected:\t1\n"
    "programs:\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "  \"Fade\"\tdeco --root\t\t\t\t    \\n\\\n"
    "\n"
    "pointerHysteresis: 10\n";

// One state of the user's file before the install, an optional edit after it, and what must be
// left at the end.
struct RemovalCase {
    const char* name;
    std::optional<std::string> before;  // ~/.xscreensaver before install; none when absent
    // An edit the user makes after install, in the settings program: replaces this with that.
    std::pair<std::string, std::string> laterEdit;
    std::optional<std::string> expected;  // after removal; `before` when unset
};
void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class XScreenSaverRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(XScreenSaverRemoval, PutsTheUsersFileBackAndLeavesNothingOfOurs) {
    const auto& c = GetParam();
    TempHome home;
    FakeApplication app(home.root() / "build", FakeApplication::Layout::buildTree);
    StandInSession session(home.root(), true);
    const fs::path file = ScreensaverInstaller::xscreensaverPreferencesPath();
    if (c.before) writeText(file, *c.before);
    // Includes the preferences file only if the row created one, so a file made by the installer
    // alone has to disappear again.
    const auto filesBefore = filesBelow(home.home());

    ASSERT_TRUE(ScreensaverInstaller::setAsDefaultScreensaver());
    // An empty search text means that the row makes no later edit.
    if (!c.laterEdit.first.empty()) {
        std::string text = readText(file);
        const auto at = text.find(c.laterEdit.first);
        // The text to be edited must have come through the installation unchanged, or the row
        // would test nothing.
        ASSERT_NE(at, std::string::npos);
        writeText(file, text.replace(at, c.laterEdit.first.size(), c.laterEdit.second));
    }
    ASSERT_TRUE(ScreensaverInstaller::removeFromScreenSavers());

    // Without a text of its own a row expects exactly what was there before, including no file at
    // all.
    const std::optional<std::string> expected = c.expected ? c.expected : c.before;
    if (expected) EXPECT_EQ(readText(file), *expected);
    else EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(filesBelow(home.home()), filesBefore);
    // The list above holds files only, so empty folders left behind would not show in it; this
    // looks for the folder itself.
    EXPECT_FALSE(fs::exists(home.home() / ".local/share/umbrascope"));
    EXPECT_FALSE(ScreensaverInstaller::currentStatus().isDefault);
}

// The first three rows expect an exact return to the earlier state. The last one rules out simply
// restoring a saved copy of the file, since that would lose the user's new timeout.
INSTANTIATE_TEST_SUITE_P(
    , XScreenSaverRemoval,
    ::testing::Values(RemovalCase{"NoFileBefore", std::nullopt, {}, std::nullopt},
           RemovalCase{"DebianDefault", readText(fixtures / "xscreensaver-debian-default"), {}, std::nullopt},
           RemovalCase{"UsersOwnSelection", kUserFile, {}, std::nullopt},
           // The user changed the timeout after install: that stays; our entry goes, and the
           // earlier mode and selection come back.
           RemovalCase{"EditedSinceInstall", kUserFile, {"timeout:\t0:10:00", "timeout:\t0:03:00"},
                       [] {
                           std::string text = kUserFile;
                           // Seven is the length of 0:10:00. The expected text is the old file
                           // with just the timeout changed, so mode random and selected 1 must
                           // both be back.
                           text.replace(text.find("0:10:00"), 7, "0:03:00");
                           return text;
                       }()}),
    [](const auto& row) { return std::string(row.param.name); });

// Reading the status does more than report: when the registered program is gone, it copies it
// again if the application is still there, and otherwise takes the entry out.
TEST(Repair, AnEntryWhoseProgramIsGoneIsRepairedOrTakenOut) {
    TempHome home;
    StandInSession session(home.root(), true);
    const fs::path file = ScreensaverInstaller::xscreensaverPreferencesPath();
    writeText(file, kUserFile);
    {
        // The inner block ends the fake application's life, and its destructor clears the bundle
        // locations before the test sets the empty ones.
        FakeApplication app(home.root() / "build", FakeApplication::Layout::buildTree);
        ASSERT_TRUE(ScreensaverInstaller::setAsDefaultScreensaver());
        // The copy is deleted while the application is still there: it comes back.
        fs::remove_all(home.home() / ".local/share/umbrascope/bin");
        // This call is what triggers the repair; the next line checks its effect on disk.
        EXPECT_TRUE(ScreensaverInstaller::currentStatus().isDefault);
        EXPECT_TRUE(fs::exists(home.home() / ".local/share/umbrascope/bin/umbrascope-saver"));
    }
    // The application is gone too (its package removed): the entry goes, the old choice returns.
    ScreensaverInstaller::overrideBundleLocations(
        ScreensaverInstaller::BundleLocations{home.root() / "gone/share", home.root() / "gone/bin"});
    // The repair above brought the folder back, so it has to be deleted a second time.
    fs::remove_all(home.home() / ".local/share/umbrascope/bin");
    const ScreensaverStatus status = ScreensaverInstaller::currentStatus();
    ScreensaverInstaller::overrideBundleLocations(std::nullopt);
    EXPECT_FALSE(status.isDefault);
    // Mode and selection are the user's again, with no trace of our entry.
    EXPECT_EQ(readText(file), kUserFile);
}

// ---- Desktop entries ----

TEST(DesktopEntry, ExecLinesRoundTripAwkwardPaths) {
    // The third case gathers the characters with a special meaning in an Exec line: quote, dollar,
    // backtick and backslash need escaping, and a percent sign would otherwise start a field code.
    const std::vector<std::vector<std::string>> cases = {
        {"/usr/libexec/umbrascope/umbrascope-idle", "--saver", "/home/a/.local/share/umbrascope/umbrascope-saver"},
        {"/home/some one/x", "-root"},
        {"/home/q\"uote/$HOME/`tick`/back\\slash", "50%"},
    };
    for (const auto& args : cases) {
        const std::string line = install::execLine(args);
        // The second group has an Exec key of its own, so the reader must stay within the first
        // group and not return nope.
        const std::string file = "[Desktop Entry]\nName=x\nExec=" + line + "\n[Other]\nExec=nope\n";
        const auto value = install::entryValue(file, "Exec");
        ASSERT_TRUE(value);
        EXPECT_EQ(install::execArguments(*value), args) << line;
    }
    // Arguments without special characters stay unquoted. The loop would not notice needless
    // quotes, as they disappear again on reading.
    EXPECT_EQ(install::execLine({"/usr/bin/a", "-root"}), "/usr/bin/a -root");
    // An unclosed quote gives no arguments at all instead of a guess.
    EXPECT_FALSE(install::execArguments("\"/unclosed"));
}

// ---- The "Start after" delay ----

TEST(IdleDelay, DefaultsToFiveAndKeepsOnlySensibleValues) {
    TempHome home;
    // Nothing is stored in a fresh home, so this is the built-in default.
    EXPECT_EQ(ScreensaverInstaller::idleDelayMinutes(), 5);
    ASSERT_TRUE(ScreensaverInstaller::setIdleDelayMinutes(12));
    EXPECT_EQ(ScreensaverInstaller::idleDelayMinutes(), 12);
    // Values on both sides of the range: a refused one must report failure and leave the stored 12
    // alone, neither clamping it nor falling back to 5.
    for (int bad : {0, -3, 121}) {
        const auto set = ScreensaverInstaller::setIdleDelayMinutes(bad);
        EXPECT_FALSE(set) << bad;
        EXPECT_EQ(ScreensaverInstaller::idleDelayMinutes(), 12);
    }
    // The smallest value accepted, right next to the refused 0.
    ASSERT_TRUE(ScreensaverInstaller::setIdleDelayMinutes(1));
    EXPECT_EQ(ScreensaverInstaller::idleDelayMinutes(), 1);
}

}  // namespace
}  // namespace umbrascope
