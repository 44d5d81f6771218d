#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace umbrascope {

// Installation and default status of the screen-saver module.
struct ScreensaverStatus {
    bool isInstalled = false;
    // Installed, and the system's idle choice points at it.
    bool isDefault = false;
    // Where the module is (or would be) installed.
    std::string installedPath;
    // The idle module reference as stored; absent when it cannot be read.
    std::optional<std::string> currentDefaultModule;
    bool operator==(const ScreensaverStatus&) const = default;
};

// Puts the module shipped with the application where the user's screen savers live, reports
// its status and makes it the default screen saver. Stateless: every location is derived from
// the home folder on each call. Failures are InstallError.
class ScreensaverInstaller {
public:
    static constexpr const char* saverFileName = "Umbrascope.saver";
    // The program inside the module, relative to the module folder.
    static constexpr const char* saverExecutable = "Contents/MacOS/umbrascope-saver";

    // The module shipped with the application: in its resource folder, else beside the folder
    // that holds the application (the build tree keeps it there).
    static std::optional<std::filesystem::path> bundledSaverURL();

    // Copies the shipped module over any installed one. The copy goes to a temporary folder
    // first, so a failure leaves the old module as it was and nothing half-copied behind.
    static void installBundledSaver();

    static ScreensaverStatus currentStatus();

    // XScreenSaver's settings program, when it is there.
    static void openSystemSettingsScreenSaver();

    // Installs the module if it is missing, points the wallpaper store's idle choices at it,
    // writes the screen-saver preference, restarts the agents and, where XScreenSaver is used,
    // selects the module in ~/.xscreensaver.
    static void setAsDefaultScreensaver();

    static std::filesystem::path installFolder();
    static std::filesystem::path installedModulePath();
    static std::filesystem::path wallpaperStorePath();
    static std::filesystem::path xscreensaverPreferencesPath();
    // The link XScreenSaver's entry runs: the installed program under a path without blanks.
    static std::filesystem::path xscreensaverLauncherPath();
    // The installed module's file URL, percent-encoded, without slashes at either end.
    static std::string moduleURLString();

    // Tests point these at fixture folders; nullopt goes back to the running application's.
    struct BundleLocations {
        std::filesystem::path resourceDir;
        std::filesystem::path applicationDir;
    };
    static void overrideBundleLocations(std::optional<BundleLocations> locations);

private:
    static std::optional<std::string> readCurrentDefaultModule();
    static void updateWallpaperIndex(const std::string& saverFileURLString);
    static int runProcess(const std::string& path, const std::vector<std::string>& arguments);
    static bool usesXScreenSaver();
    static void registerWithXScreenSaver();
    static bool xscreensaverSelectsModule();
};

}  // namespace umbrascope
