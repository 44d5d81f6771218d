/*
 * Decides which program should host the saver in this session and where idle time can be read.
 * probeSession() does the asking once, of the environment, the installed programs and the session
 * bus, and stores the answers as plain facts. The choosing functions work from those facts alone,
 * testing them in order of preference, so the order of their checks is the policy. chooseHost()
 * relies on chooseIdleSource() for its last resort, and unsupportedReason() on chooseHost().
 */
#include "install/HostDetection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/Desktop.h"
#include "platform/Locations.h"
#include "platform/ProcessRunner.h"
#include "platform/SessionBus.h"

namespace umbrascope::install {

namespace fs = std::filesystem;

namespace {

bool variableSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Where systemd looks for user units that a package ships.
bool xscreensaverUnitExists() {
    for (const char* dir : {"/usr/lib/systemd/user", "/lib/systemd/user", "/etc/systemd/user"}) {
        std::error_code ec;
        // With the error_code overload a directory that cannot be read counts as having no unit,
        // instead of throwing.
        if (fs::exists(fs::path(dir) / "xscreensaver.service", ec)) return true;
    }
    const fs::path own = platform::configHome();
    std::error_code ec;
    // Without the check for empty, the path would become relative to the working directory.
    return !own.empty() && fs::exists(own / "systemd/user/xscreensaver.service", ec);
}

}  // namespace

// Compares whole list elements, so "gnome" does not match "gnome-classic". The name must be given
// in lower case, because probeSession() stores the list that way.
bool isDesktop(const SessionFacts& facts, const char* name) {
    // A colon-separated list, most specific first ("ubuntu:GNOME").
    std::string_view rest = facts.desktop;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        if (rest.substr(0, colon) == name) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

SessionFacts probeSession() {
    SessionFacts f;
    f.x11 = variableSet("DISPLAY");
    f.wayland = variableSet("WAYLAND_DISPLAY");
    if (const char* d = std::getenv("XDG_CURRENT_DESKTOP")) f.desktop = lower(d);

    const fs::path command = platform::findExecutable("xscreensaver-command");
    f.xscreensaverInstalled = !platform::findExecutable("xscreensaver").empty();
    // "-time" answers only when a daemon runs on this display; it never starts one.
    f.xscreensaverRunning = f.xscreensaverInstalled && f.x11 && !command.empty() &&
                            platform::runTool(command.string(), {"-time"}) == 0;
    f.xscreensaverUserUnit = f.xscreensaverInstalled && xscreensaverUnitExists();

    platform::SessionBus& bus = platform::SessionBus::shared();
    f.mateInstalled = !platform::findExecutable("mate-screensaver").empty();
    f.mateRunning = bus.nameHasOwner(kMateBusName);
    f.gnomeIdleMonitor = bus.nameHasOwner(kMutterIdleMonitorBusName);
    f.swayidleInstalled = !platform::findExecutable("swayidle").empty();
    f.idleHostRunning = bus.nameHasOwner(kIdleHostBusName);
    return f;
}

IdleSource chooseIdleSource(const SessionFacts& f) {
    // Mutter knows idle time on Wayland and X11 alike, inhibitors apart.
    if (f.gnomeIdleMonitor) return IdleSource::mutter;
    // On Wayland the X server sees only the input of X clients: ask the compositor instead.
    if (f.wayland) return f.swayidleInstalled ? IdleSource::swayidle : IdleSource::none;
    // Reached only without Wayland; a session with both variables set has been decided above.
    if (f.x11) return IdleSource::x11;
    return IdleSource::none;
}

// A saver daemon that is already running wins over one that is merely installed, and our own idle
// host comes last.
Host chooseHost(const SessionFacts& f) {
    if (f.xscreensaverRunning) return Host::xscreensaver;
    if (f.mateRunning) return Host::mate;
    if (f.mateInstalled && isDesktop(f, "mate")) return Host::mate;
    // On these desktops an installed but idle XScreenSaver is passed over: KDE on X11 gets
    // Host::idle through the X server's clock. One that is running was already chosen above.
    const bool ownIdle = isDesktop(f, "gnome") || isDesktop(f, "kde") || f.gnomeIdleMonitor;
    if (f.xscreensaverInstalled && f.x11 && !f.wayland && !ownIdle) return Host::xscreensaver;
    if (chooseIdleSource(f) != IdleSource::none) return Host::idle;
    return Host::none;
}

std::string unsupportedReason(const SessionFacts& f) {
    if (chooseHost(f) != Host::none) return {};
    if (!f.x11 && !f.wayland) return "There is no graphical session here (neither DISPLAY nor WAYLAND_DISPLAY is set).";
    // Only Wayland can get here: a session with just X11 has an idle source and therefore a host.
    return "This Wayland desktop tells Umbrascope nothing about idle time. Install swayidle, or XScreenSaver "
           "in an X11 session.";
}

}  // namespace umbrascope::install
