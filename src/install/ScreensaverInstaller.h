#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "install/HostDetection.h"
#include "platform/Result.h"

namespace umbrascope::install {

// How the screen saver stands with the session's screen-saver host.
enum class HostState {
    active,       // registered with a running host: it will start when the user is idle
    ready,        // a host is there; one click registers the saver with it
    stopped,      // the host is installed but not running; `action` starts it
    unsupported,  // nothing can start a saver in this session; `detail` says why
};

// Installation and default status of the screen saver, with the texts the Home pane shows.
struct ScreensaverStatus {
    // The saver program the host entries run exists.
    bool isInstalled = false;
    // Registered with a running host.
    bool isDefault = false;
    // The saver program the host entries run, whether or not it exists.
    std::string installedPath;
    // What the host selects now, as it stores it (an XScreenSaver entry, MATE's theme list,
    // the idle host's command); absent when nothing is selected or it cannot be read.
    std::optional<std::string> currentDefaultModule;

    install::Host host = install::Host::none;
    HostState state = HostState::unsupported;
    std::string title;
    std::string detail;
    // The label of the one button that moves the state on; empty when there is none.
    std::string action;

    bool operator==(const ScreensaverStatus&) const = default;
};

// Puts the saver where the session's screen-saver host runs it from, registers it with that
// host, reports how it stands and undoes it all again. Stateless: everything is read afresh
// on each call. Linux builds register with XScreenSaver, the MATE screen saver or our own
// idle host; nothing is written outside the user's XDG folders.
class ScreensaverInstaller {
public:
    static constexpr const char* kSaverProgramName = "umbrascope-saver";
    static constexpr const char* kIdleProgramName = "umbrascope-idle";

    // The saver program shipped with the application: installed beside it under
    // libexec/umbrascope, or in the application's own folder (build tree, unpacked folder).
    static std::optional<std::filesystem::path> bundledSaverURL();

    // Makes the saver runnable for this user: an installed program is used where it is; one
    // from a build tree or an unpacked folder is copied (with the idle host and the shape
    // library) into the user's data folder. Then points the launcher link at it.
    static Result<void> installBundledSaver();

    // Detects the hosts, repairs our entries that point at a missing program, and reports.
    static ScreensaverStatus currentStatus();

    // Registers the saver with the session's host (installing it first if needed) and starts
    // that host when it is not running. Fails when nothing was registered or nothing runs.
    static Result<void> setAsDefaultScreensaver();

    // Starts the saver now, through the active host.
    static Result<void> testNow();

    // Opens the active host's own settings, or says why there are none.
    static Result<void> openSystemSettingsScreenSaver();

    // Undoes what this user's install did, for every host: our entry deselected and removed
    // (the host's earlier choice restored), the idle host stopped and its autostart entry
    // gone, the copy and the link deleted.
    static Result<void> removeFromScreenSavers();

    // Stops our idle host and keeps it from starting at login; the rest stays installed.
    static Result<void> turnOffIdleHost();

    // "Start after": minutes of idle time before our idle host starts the saver.
    static constexpr int kDefaultIdleMinutes = 5;
    static constexpr int kMinIdleMinutes = 1;
    static constexpr int kMaxIdleMinutes = 120;
    static int idleDelayMinutes();
    static Result<void> setIdleDelayMinutes(int minutes);

    // Where things go for this user.
    static std::filesystem::path userDataDir();        // $XDG_DATA_HOME/umbrascope
    static std::filesystem::path launcherPath();       // the link every host entry runs
    static std::filesystem::path xscreensaverPreferencesPath();
    static std::filesystem::path mateThemeEntryPath();
    static std::filesystem::path autostartEntryPath();

    // Tests point these at fixture folders; nullopt goes back to the running application's.
    struct BundleLocations {
        std::filesystem::path resourceDir;
        std::filesystem::path applicationDir;
        // Where system-wide screen-saver programs live; empty: the system's own folders.
        std::vector<std::filesystem::path> hackDirs = {};
    };
    static void overrideBundleLocations(std::optional<BundleLocations> locations);
};

}  // namespace umbrascope::install
