// The status and the "use as screen saver" action through the real code, in each kind of
// session a user may have. What the test machine cannot run is stood in for: the XScreenSaver
// and MATE tools by scripts on PATH, GNOME's idle monitor and MATE's bus name by a stand-in
// service on the test's session bus. The idle host, the saver, gsettings (with its keyfile
// backend) and the files are real.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <thread>

#include "install/InstallTestSupport.h"
#include "install/ScreensaverInstaller.h"
#include "install/XScreenSaverPreferences.h"
#include "platform/SessionBus.h"
#include "platform/qt/DbusSessionBus.h"

using umbrascope::install::HostState;
using umbrascope::install::ScreensaverInstaller;
using umbrascope::install::ScreensaverStatus;

namespace umbrascope {
namespace {

using namespace testing;
using install::Host;

// Sets environment variables for one row and puts the old values back afterwards.
class Environment {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        // Only the first call for a name records the old value. A realX row sets DISPLAY twice, to
        // :77 and then to the Xvfb display; recording again would make the destructor restore :77.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // No value means the variable is removed, which a program can tell apart from a variable
        // set to nothing.
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    // The value from before the first set, by variable name; nullopt marks a variable that did not
    // exist and has to be unset again.
    std::map<std::string, std::optional<std::string>> saved_;
};

// How the tool looks from PATH: missing writes no scripts, stopped gives an xscreensaver-command
// that exits with 1, running gives one that exits with 0.
enum class XScreenSaver { missing, stopped, running };

// One session, and what the installer must say and do in it. The defaults describe a session with
// nothing in it and no host, so a row names just what differs. The rows use designated
// initializers, which C++ requires in declaration order: a new field has to be named at the
// matching place in each row that sets it.
struct Row {
    const char* name;
    // The session.
    bool x11 = false;
    bool wayland = false;
    // Becomes XDG_CURRENT_DESKTOP; an empty text leaves the variable unset.
    const char* desktop = "";
    XScreenSaver xscreensaver = XScreenSaver::missing;
    bool mate = false;    // the MATE screen saver installed and running
    // umbrascope-saver installed where MATE runs programs from (a system install).
    bool systemHack = false;
    bool mutter = false;  // GNOME's idle monitor on the bus
    // A real X server (Xvfb), for our idle host reading X11's idle time.
    bool realX = false;
    // What the status shows before the action.
    Host host = Host::none;
    HostState before = HostState::unsupported;
    const char* title = "";
    // Searched for inside the detail text, while title and action must match whole.
    const char* detailPart = "";
    const char* action = "";
    // The action: its error (a fragment), or none for success, and what it leaves behind.
    const char* errorPart = nullptr;
    // The complete sorted list of files below the home folder after the action, whether it
    // succeeded or failed. It is compared as a whole, so one file too many fails the row as surely
    // as one missing.
    std::vector<std::string> written;
    const char* titleAfter = "";
    // Test Now can show the saver: false where the display is a stand-in nothing can draw on.
    bool testNowShows = true;
};
// GoogleTest finds this by argument lookup and shows the row's name in messages instead of the
// bytes of the struct.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// Files of our copy of the programs, present whenever something was registered.
const std::vector<std::string> kCopy = {
    ".local/share/umbrascope/bin/umbrascope-idle", ".local/share/umbrascope/bin/umbrascope-saver",
    ".local/share/umbrascope/share/umbrascope/vyrn-meta.json", ".local/share/umbrascope/share/umbrascope/vyrn.bin",
    ".local/share/umbrascope/umbrascope-saver",   ".local/share/umbrascope/version"};

// Adds the program copy to the files a row names itself. The sort is needed because the result is
// compared element by element with the sorted list from filesIn.
std::vector<std::string> with(std::vector<std::string> files) {
    files.insert(files.end(), kCopy.begin(), kCopy.end());
    std::sort(files.begin(), files.end());
    return files;
}

// The user's own MATE choice before Umbrascope arrives, to be found again after removal.
constexpr const char* kKeyfile = ".config/glib-2.0/settings/keyfile";
// Differs from what the installer writes in both keys, mode and themes, so a removal that restores
// just one of them is noticed.
constexpr const char* kMateBefore = "[org/mate/screensaver]\nmode='random'\nthemes=['screensavers-abstractile']\n";

class HostEnvironmentTable : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        // The bus daemon owns this name itself, so it has an owner whenever a session bus can be
        // reached at all.
        if (!platform::SessionBus::shared().nameHasOwner("org.freedesktop.DBus"))
            GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    }
    void TearDown() override {
        for (auto& p : standIns_) {
            p->terminate();
            p->waitForFinished(3000);
        }
    }

    // A script on PATH standing in for a tool; every call is appended to the call log.
    void script(const std::string& name, const std::string& body) {
        const fs::path p = bin_ / name;
        // The call is logged before the body runs, because the bodies end in exit. A call of
        // xscreensaver-command with -activate adds the line "xscreensaver-command -activate",
        // which the test later searches for. The shell is named by its full path, so the reduced
        // PATH does not matter to it.
        writeText(p, "#!/bin/sh\necho \"" + name + " $*\" >> \"" + calls_.string() + "\"\n" + body + "\n");
        // A newly written file has no execute permission, and without it the script could not be
        // started as a tool.
        fs::permissions(p, fs::perms::owner_all);
    }
    void busNames(const QStringList& names) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(UMBRASCOPE_BUS_STANDIN), names);
        ASSERT_TRUE(p->waitForReadyRead(5000)) << "stand-in service did not start";
        ASSERT_EQ(p->readLine().trimmed(), "ready");
        standIns_.push_back(std::move(p));
    }
    // The log is created by the first script that runs; no file therefore means no calls and gives
    // an empty text.
    std::string calls() const { return fs::exists(calls_) ? readText(calls_) : std::string(); }

    fs::path bin_;
    fs::path calls_;
    // Holds the bus services and, in realX rows, the X server. TearDown stops them in the order
    // they were started.
    std::vector<std::unique_ptr<QProcess>> standIns_;
};

// The home folder's files, without the settings and playback documents the saver shares with
// the app (a saver started by Test Now writes its position; they are not the install's).
std::vector<std::string> filesIn(const fs::path& home) {
    std::vector<std::string> out;
    for (const auto& f : filesBelow(home)) {
        // Upper and lower case matter here: files below share/Umbrascope/ are skipped, while those
        // below share/umbrascope/ belong to the install and stay in the list. Skipping entries
        // keeps the sorted order of filesBelow.
        if (f.find("org.umbrascope.saver") == std::string::npos && !f.starts_with(".local/share/Umbrascope/"))
            out.push_back(f);
    }
    return out;
}

// Takes one session through the life of an install: read the status, register, read the status
// again, Test Now, remove. After each step it compares the installer's answer with what can be
// seen from outside, namely the files in the home folder, the script call log and the owners of
// bus names.
TEST_P(HostEnvironmentTable, StatusAndActionTellTheTruth) {
    const Row& row = GetParam();
    // Declared first because the scripts, the call log and the idle file live under its root, and
    // so it is also destroyed last.
    TempHome home;
    // Scripts and log lie beside the home folder, not in it, so they never show up in the file
    // lists.
    bin_ = home.root() / "standins";
    calls_ = home.root() / "calls";
    fs::create_directories(bin_);
    // PATH will hold this one folder, so the real gsettings has to be linked in to be found.
    fs::create_symlink("/usr/bin/gsettings", bin_ / "gsettings");
    // Passed to the installer below as its list of system saver folders. It stays empty unless the
    // row asks for a system install, which is what separates the two MATE rows.
    const fs::path hacks = home.root() / "hacks";
    fs::create_directories(hacks);
    if (row.systemHack) fs::create_symlink(fs::path(UMBRASCOPE_BIN_DIR) / "umbrascope-saver", hacks / "umbrascope-saver");
    // This setting is static and outlives the test body. Each row sets it anew, and the last line
    // of the test clears it.
    ScreensaverInstaller::overrideBundleLocations(
        ScreensaverInstaller::BundleLocations{UMBRASCOPE_RESOURCES_DIR, UMBRASCOPE_BIN_DIR, {hacks}});

    Environment env;
    // Hides the tools of the test machine: an XScreenSaver that is really installed cannot turn a
    // missing row into a running one.
    env.set("PATH", bin_.string());
    // No server is started for :77. It is enough for checks that look at the variable, and realX
    // rows replace it further down.
    env.set("DISPLAY", row.x11 ? std::optional<std::string>(":77") : std::nullopt);
    env.set("WAYLAND_DISPLAY", row.wayland ? std::optional<std::string>("wayland-77") : std::nullopt);
    env.set("XDG_CURRENT_DESKTOP", *row.desktop ? std::optional<std::string>(row.desktop) : std::nullopt);
    // GLib's keyfile backend stores settings as plain text below XDG_CONFIG_HOME, which lies in
    // the temporary home. The test can thus write and read the MATE choice as a file, and the
    // tester's own settings stay untouched.
    env.set("GSETTINGS_BACKEND", "keyfile");
    // The saver picks its platform from the session, as it does for the user.
    env.set("QT_QPA_PLATFORM", std::nullopt);
    if (row.xscreensaver != XScreenSaver::missing) {
        // The daemon stand-in starts nothing: a stopped XScreenSaver stays stopped.
        script("xscreensaver", "exit 0");
        // The exit code of this script is the whole difference between a running and a stopped
        // XScreenSaver.
        script("xscreensaver-command", row.xscreensaver == XScreenSaver::running ? "exit 0" : "exit 1");
    }
    const fs::path idleFile = home.root() / "idle-ms";
    // Zero milliseconds idle reads as a user who is active right now, so the idle time gives the
    // host no cause to start the saver during the row.
    writeText(idleFile, "0");
    if (row.mate) {
        script("mate-screensaver", "exit 0");
        script("mate-screensaver-command", "exit 0");
        busNames({QStringLiteral("org.mate.ScreenSaver")});
        // Written before the list of existing files is taken, so it counts as the user's own file
        // and must survive the removal.
        writeText(home.home() / kKeyfile, kMateBefore);
    }
    if (row.mutter) busNames({QStringLiteral("--idle-file"), QString::fromStdString(idleFile.string()),
                              QStringLiteral("org.gnome.Mutter.IdleMonitor")});
    if (row.realX) {
        if (fs::path xvfb = "/usr/bin/Xvfb"; !fs::exists(xvfb)) GTEST_SKIP() << "needs Xvfb";
        // Looks for a display number without a lock file: if /tmp/.X150-lock exists, 151 is tried
        // next, and so on. This keeps clear of servers already running on the machine.
        int n = 150;
        while (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) ++n;
        const std::string display = ":" + std::to_string(n);
        auto x = std::make_unique<QProcess>();
        x->start(QStringLiteral("/usr/bin/Xvfb"), {QString::fromStdString(display), QStringLiteral("-nolisten"),
                                                  QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                  QStringLiteral("320x240x24")});
        // The server takes connections once its socket exists. The loop looks up to 100 times with
        // 50 ms between, about 5 seconds at most, and goes on as soon as the socket appears.
        for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        standIns_.push_back(std::move(x));
        // Replaces :77, so that the idle host and the saver started from here on inherit a display
        // they can open.
        env.set("DISPLAY", display);
    }
    // Taken after the session is fully set up. The same list is the yardstick twice: the first
    // status check must not change it, and removal must bring it back.
    const std::vector<std::string> filesBefore = filesIn(home.home());

    const ScreensaverStatus before = ScreensaverInstaller::currentStatus();
    EXPECT_EQ(before.host, row.host);
    EXPECT_EQ(before.state, row.before);
    EXPECT_EQ(before.title, row.title);
    EXPECT_NE(before.detail.find(row.detailPart), std::string::npos) << before.detail;
    EXPECT_EQ(before.action, row.action);
    EXPECT_FALSE(before.isDefault);
    EXPECT_EQ(filesIn(home.home()), filesBefore) << "a status check wrote something";

    // The status is read again after the action instead of being trusted from its result, so a
    // success that did not take hold is noticed.
    const Result<void> done = ScreensaverInstaller::setAsDefaultScreensaver();
    const ScreensaverStatus after = ScreensaverInstaller::currentStatus();
    if (row.errorPart) {
        // Has to stop the test, since the next line reads the error, which exists only after a
        // failure.
        ASSERT_FALSE(done) << "claimed success";
        EXPECT_NE(done.error().description.find(row.errorPart), std::string::npos) << done.error().description;
        EXPECT_FALSE(after.isDefault) << "the status claims success after a failure";
    } else {
        ASSERT_TRUE(done) << done.error().description;
        EXPECT_TRUE(after.isDefault);
        EXPECT_EQ(after.state, HostState::active);
        EXPECT_EQ(after.action, "Test Now");
    }
    EXPECT_EQ(after.title, row.titleAfter);
    // Checked after failures as well. With a stopped XScreenSaver the action fails, yet the copy,
    // hosts.json and .xscreensaver are expected to stay; in MATE without a system install just the
    // user's keyfile is.
    EXPECT_EQ(filesIn(home.home()), row.written);

    // Looks at the place where the chosen host itself would read its configuration, or at the bus
    // for the idle host.
    switch (row.host) {
        case Host::xscreensaver: {
            const auto selected = install::xscreensaver::selectedProgram(readText(home.home() / ".xscreensaver"));
            ASSERT_TRUE(selected);
            // An entry is a quoted display name followed by the command. The command names the
            // launcher in the data folder, not the copied program behind it.
            EXPECT_EQ(*selected, "\"Umbrascope\" " + ScreensaverInstaller::launcherPath().string() + " --root");
            if (row.xscreensaver == XScreenSaver::stopped) {
                // The script logs its name and arguments as one line, so this text proves that the
                // daemon was called even though it never came up.
                EXPECT_NE(calls().find("xscreensaver --no-splash"), std::string::npos) << "no attempt to start it";
            }
            break;
        }
        case Host::mate:
            if (!row.systemHack) {
                // The refusal must come before the settings are touched, so the file still has to
                // match byte for byte.
                EXPECT_EQ(readText(home.home() / kKeyfile), kMateBefore) << "selected a theme MATE cannot run";
                break;
            }
            // The theme name comes from the entry's path below applications:
            // screensavers/umbrascope.desktop turns into screensavers-umbrascope, with the slash
            // as a dash and the ending dropped.
            EXPECT_EQ(readText(home.home() / kKeyfile),
                      "[org/mate/screensaver]\nmode='single'\nthemes=['screensavers-umbrascope']\n");
            // MATE runs only programs from its system folders: the entry names the system one.
            EXPECT_NE(readText(ScreensaverInstaller::mateThemeEntryPath())
                          .find("Exec=" + (home.root() / "hacks/umbrascope-saver").string() + " -root\n"),
                      std::string::npos);
            break;
        case Host::idle:
            // Asked once, without waiting: the action may report success only after the host has
            // taken its bus name.
            EXPECT_TRUE(platform::SessionBus::shared().nameHasOwner(install::kIdleHostBusName))
                << "the idle host is not running";
            break;
        case Host::none:
            EXPECT_TRUE(calls().empty()) << calls();
            break;
    }

    // Test Now must work exactly where the action succeeded and there is a display to draw on, or
    // a script to take the call. Otherwise it must report a failure.
    if (done && row.testNowShows) {
        EXPECT_TRUE(ScreensaverInstaller::testNow());
        if (row.host == Host::xscreensaver) {
            // The two tools spell the option differently: one dash for XScreenSaver, two for MATE.
            EXPECT_NE(calls().find("xscreensaver-command -activate"), std::string::npos);
        }
        if (row.host == Host::mate) {
            EXPECT_NE(calls().find("mate-screensaver-command --activate"), std::string::npos);
        }
    } else {
        EXPECT_FALSE(ScreensaverInstaller::testNow()) << "Test Now pretends to work";
    }

    // Removal gives the user's configuration back as it was and leaves nothing of ours.
    ASSERT_TRUE(ScreensaverInstaller::removeFromScreenSavers());
    // Equal lists show that our files are gone and the user's are still there; the contents of the
    // MATE keyfile are compared separately below.
    EXPECT_EQ(filesIn(home.home()), filesBefore);
    if (row.mate) {
        EXPECT_EQ(readText(home.home() / kKeyfile), kMateBefore);
    }
    // The rows share one session bus, so a host that kept running would still own its name when
    // the next row starts.
    EXPECT_FALSE(platform::SessionBus::shared().nameHasOwner(install::kIdleHostBusName));
    ScreensaverInstaller::overrideBundleLocations(std::nullopt);
}

// The lambda at the end turns each row's name into the test name, so names must be unique and hold
// no blanks or punctuation. Rows served by our idle host expect an autostart entry; successful
// XScreenSaver and MATE rows expect hosts.json beside the host's own configuration. The GNOME row
// with XScreenSaver installed pins down the choice between two possible hosts: the idle host wins.
INSTANTIATE_TEST_SUITE_P(
    , HostEnvironmentTable,
    ::testing::Values(
        Row{.name = "XScreenSaverMissingOnBareX11",
            .x11 = true,
            .realX = true,
            .host = Host::idle,
            .before = HostState::ready,
            .title = "Ready to set as your screen saver",
            .detailPart = "in one click",
            .action = "Use as Screen Saver",
            .written = with({".config/autostart/umbrascope-idle.desktop"}),
            .titleAfter = "Active \u2014 Umbrascope starts after 5 minutes idle"},
        Row{.name = "XScreenSaverStopped",
            .x11 = true,
            .xscreensaver = XScreenSaver::stopped,
            .host = Host::xscreensaver,
            .before = HostState::stopped,
            .title = "XScreenSaver is installed but not running",
            .detailPart = "Start XScreenSaver",
            .action = "Start XScreenSaver",
            .errorPart = "XScreenSaver did not start",
            .written = with({".local/share/umbrascope/hosts.json", ".xscreensaver"}),
            .titleAfter = "XScreenSaver is installed but not running"},
        Row{.name = "XScreenSaverRunning",
            .x11 = true,
            .desktop = "XFCE",
            .xscreensaver = XScreenSaver::running,
            .host = Host::xscreensaver,
            .before = HostState::ready,
            .title = "Ready to set as your screen saver",
            .detailPart = "in one click",
            .action = "Use as Screen Saver",
            .written = with({".local/share/umbrascope/hosts.json", ".xscreensaver"}),
            .titleAfter = "Active as your screen saver (XScreenSaver)"},
        Row{.name = "XScreenSaverInstalledOnGnomeLeavesItToOurHost",
            .wayland = true,
            .desktop = "GNOME",
            .xscreensaver = XScreenSaver::stopped,
            .mutter = true,
            .host = Host::idle,
            .before = HostState::ready,
            .title = "Ready to set as your screen saver",
            .detailPart = "in one click",
            .action = "Use as Screen Saver",
            .written = with({".config/autostart/umbrascope-idle.desktop"}),
            .titleAfter = "Active \u2014 Umbrascope starts after 5 minutes idle",
            .testNowShows = false},
        Row{.name = "MateRunning",
            .x11 = true,
            .desktop = "MATE",
            .mate = true,
            .systemHack = true,
            .host = Host::mate,
            .before = HostState::ready,
            .title = "Ready to set as your screen saver",
            .detailPart = "in one click",
            .action = "Use as Screen Saver",
            .written = with({".config/glib-2.0/settings/keyfile", ".local/share/applications/screensavers/umbrascope.desktop",
                             ".local/share/umbrascope/hosts.json"}),
            .titleAfter = "Active as your screen saver (MATE screen saver)"},
        Row{.name = "MateWithoutSystemInstall",
            .x11 = true,
            .desktop = "MATE",
            .mate = true,
            .host = Host::mate,
            .before = HostState::unsupported,
            .title = "The MATE screen saver cannot run Umbrascope yet",
            .detailPart = "installed for the whole system",
            .action = "",
            .errorPart = "installed for the whole system",
            .written = {".config/glib-2.0/settings/keyfile"},
            .titleAfter = "The MATE screen saver cannot run Umbrascope yet"},
        Row{.name = "GnomeIdleMonitorOnX11",
            .x11 = true,
            .desktop = "ubuntu:GNOME",
            .mutter = true,
            .host = Host::idle,
            .before = HostState::ready,
            .title = "Ready to set as your screen saver",
            .detailPart = "in one click",
            .action = "Use as Screen Saver",
            .written = with({".config/autostart/umbrascope-idle.desktop"}),
            .titleAfter = "Active \u2014 Umbrascope starts after 5 minutes idle",
            .testNowShows = false},
        Row{.name = "WaylandOnlyWithoutIdleSource",
            .wayland = true,
            .desktop = "sway",
            .host = Host::none,
            .before = HostState::unsupported,
            .title = "No screen saver can start in this session",
            .detailPart = "Install swayidle",
            .action = "",
            .errorPart = "Install swayidle",
            .written = {},
            .titleAfter = "No screen saver can start in this session"},
        Row{.name = "NothingAtAll",
            .host = Host::none,
            .before = HostState::unsupported,
            .title = "No screen saver can start in this session",
            .detailPart = "no graphical session",
            .action = "",
            .errorPart = "no graphical session",
            .written = {},
            .titleAfter = "No screen saver can start in this session"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace umbrascope

int main(int argc, char** argv) {
    // QProcess and QtDBus are used by the tests, so the application object has to exist before
    // they run and outlive them.
    QCoreApplication app(argc, argv);
    // Must come before the tests run, because SetUp already asks the shared bus for an owner.
    umbrascope::platform::SessionBus::install(std::make_unique<umbrascope::platform::DbusSessionBus>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
