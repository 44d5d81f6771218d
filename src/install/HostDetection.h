#pragma once

#include <string>

namespace umbrascope::install {

// Whatever starts the saver when the user is idle.
enum class Host {
    none,          // nothing can, in this session
    xscreensaver,  // the XScreenSaver daemon (X11)
    mate,          // the MATE screen saver
    idle,          // umbrascope-idle, ours, for desktops that run no saver programs
};

// What the session offers, asked afresh for each status: environment variables, programs on
// PATH, the XScreenSaver daemon's answer and names owned on the session bus.
struct SessionFacts {
    bool x11 = false;      // DISPLAY is set
    bool wayland = false;  // WAYLAND_DISPLAY is set
    // XDG_CURRENT_DESKTOP, lower case, as "gnome" or "kde" or "ubuntu:gnome".
    std::string desktop;
    bool xscreensaverInstalled = false;
    bool xscreensaverRunning = false;
    // A systemd user unit for the daemon exists, so it can be enabled for every login.
    bool xscreensaverUserUnit = false;
    bool mateInstalled = false;
    bool mateRunning = false;
    // Mutter's idle monitor is on the bus (GNOME, on Wayland or X11).
    bool gnomeIdleMonitor = false;
    bool swayidleInstalled = false;
    // umbrascope-idle is running for this session.
    bool idleHostRunning = false;

    bool operator==(const SessionFacts&) const = default;
};

// Bus names the checks and the idle host use.
inline constexpr const char* kIdleHostBusName = "org.umbrascope.Idle";
inline constexpr const char* kIdleHostPath = "/org/umbrascope/Idle";
inline constexpr const char* kMateBusName = "org.mate.ScreenSaver";
inline constexpr const char* kMutterIdleMonitorBusName = "org.gnome.Mutter.IdleMonitor";

SessionFacts probeSession();

// Which host serves the session. A running daemon wins; one that is installed but stopped is
// still chosen where it is the desktop's own (MATE) or where no desktop watches idle time
// itself (plain X11), so the user is told how to start it; everywhere else our idle host
// serves, provided it has an idle source there.
Host chooseHost(const SessionFacts& facts);

// Why nothing can serve the session; empty when something can.
std::string unsupportedReason(const SessionFacts& facts);

// Where umbrascope-idle learns idle time from in this session.
enum class IdleSource { none, x11, mutter, swayidle };
IdleSource chooseIdleSource(const SessionFacts& facts);

bool isDesktop(const SessionFacts& facts, const char* name);

}  // namespace umbrascope::install
