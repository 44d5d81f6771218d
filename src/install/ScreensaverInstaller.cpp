#include "install/ScreensaverInstaller.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <mutex>
#include <string_view>

#include "install/InstallError.h"
#include "install/WallpaperStore.h"
#include "install/XScreenSaverPreferences.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/Locations.h"
#include "platform/ProcessRunner.h"

namespace umbrascope {

namespace fs = std::filesystem;

namespace {

constexpr const char* appDefaultsPath = "/etc/X11/app-defaults/XScreenSaver";

std::mutex locationsMutex;
std::optional<ScreensaverInstaller::BundleLocations>& overriddenLocations() {
    static std::optional<ScreensaverInstaller::BundleLocations> locations;
    return locations;
}

ScreensaverInstaller::BundleLocations bundleLocations() {
    {
        std::lock_guard lock(locationsMutex);
        if (overriddenLocations()) return *overriddenLocations();
    }
    // The application's folder plays the part of its bundle: bin/ once installed, the build
    // tree's bin/ when run from the build, so the module sits beside it in the build tree.
    return {platform::applicationResourceDir(), platform::executableDir()};
}

// Anything at all, a dangling link included.
bool somethingExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

InstallError storeError(const std::string& what, int errorNumber) {
    return InstallError("POSIX", errorNumber,
                        what + " \u201c" + ScreensaverInstaller::wallpaperStorePath().string() +
                            "\u201d: " + std::generic_category().message(errorNumber) + ".");
}

std::vector<std::uint8_t> readOrThrow(const fs::path& path, const std::string& what) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw InstallError::fromSystem(std::error_code(errno, std::generic_category()), what, path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            throw InstallError::fromSystem(std::error_code(e, std::generic_category()), what, path);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

// RFC 3986 path characters stay; everything else, bytes of UTF-8 included, is %XX.
std::string percentEncodedPath(const std::string& path) {
    static constexpr std::string_view keep = "-._~!$&'()*+,;=:@/";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) && c < 0x80) out += ch;
        else if (keep.find(ch) != std::string_view::npos) out += ch;
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string trimSlashes(std::string_view s) {
    const auto b = s.find_first_not_of('/');
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of('/');
    return std::string(s.substr(b, e - b + 1));
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return false;
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(haystack[i + k]) == lower(needle[k])) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

// Every entry that runs our program, by the link or straight from a module, names it.
constexpr const char* xscreensaverMarker = "umbrascope-saver";

}  // namespace

void ScreensaverInstaller::overrideBundleLocations(std::optional<BundleLocations> locations) {
    std::lock_guard lock(locationsMutex);
    overriddenLocations() = std::move(locations);
}

fs::path ScreensaverInstaller::installFolder() {
    return platform::homeDir() / "Library" / "Screen Savers";
}

fs::path ScreensaverInstaller::installedModulePath() { return installFolder() / saverFileName; }

fs::path ScreensaverInstaller::wallpaperStorePath() {
    return platform::homeDir() / "Library" / "Application Support" / "com.apple.wallpaper" / "Store" /
           "Index.plist";
}

fs::path ScreensaverInstaller::xscreensaverPreferencesPath() { return platform::homeDir() / ".xscreensaver"; }

std::string ScreensaverInstaller::moduleURLString() {
    return trimSlashes("file://" + percentEncodedPath(installedModulePath().string()) + "/");
}

std::optional<fs::path> ScreensaverInstaller::bundledSaverURL() {
    const BundleLocations where = bundleLocations();
    if (!where.resourceDir.empty()) {
        const fs::path inResources = where.resourceDir / saverFileName;
        if (somethingExists(inResources)) return inResources;
    }
    if (!where.applicationDir.empty()) {
        const fs::path beside = where.applicationDir.parent_path() / saverFileName;
        if (somethingExists(beside)) return beside;
    }
    return std::nullopt;
}

void ScreensaverInstaller::installBundledSaver() {
    const auto source = bundledSaverURL();
    if (!source) {
        throw InstallError(umbrascopeErrorDomain, static_cast<int>(InstallErrorCode::moduleNotFound),
                           "Could not find Umbrascope.saver inside the app bundle.");
    }
    const fs::path folder = installFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw InstallError::fromSystem(ec, "Could not create the folder", folder);

    const fs::path target = folder / saverFileName;
    const fs::path staging = folder / ("." + std::string(saverFileName) + ".installing-" + std::to_string(::getpid()));
    fs::remove_all(staging, ec);
    fs::copy(*source, staging, fs::copy_options::recursive, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw InstallError::fromSystem(ec, "Could not copy", *source);
    }
    // remove_all takes a symbolic link away without following it, so a linked module's
    // target is never touched.
    if (somethingExists(target)) {
        fs::remove_all(target, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove_all(staging, ignored);
            throw InstallError::fromSystem(ec, "Could not remove", target);
        }
    }
    fs::rename(staging, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw InstallError::fromSystem(ec, "Could not move the module to", target);
    }
}

ScreensaverStatus ScreensaverInstaller::currentStatus() {
    ScreensaverStatus status;
    status.isInstalled = somethingExists(installedModulePath());
    status.installedPath = installedModulePath().string();
    status.currentDefaultModule = readCurrentDefaultModule();
    bool points = false;
    if (status.currentDefaultModule) {
        const std::string c = trimSlashes(*status.currentDefaultModule);
        points = containsIgnoringCase(c, saverFileName) || c == moduleURLString();
    }
    status.isDefault = status.isInstalled && (points || xscreensaverSelectsModule());
    return status;
}

std::optional<std::string> ScreensaverInstaller::readCurrentDefaultModule() {
    const auto bytes = platform::readFile(wallpaperStorePath());
    if (!bytes) return std::nullopt;
    return wallpaperstore::idleModule(*bytes);
}

void ScreensaverInstaller::openSystemSettingsScreenSaver() { platform::openScreenSaverSettings(); }

void ScreensaverInstaller::setAsDefaultScreensaver() {
    if (!somethingExists(installedModulePath())) installBundledSaver();
    const std::string modulePath = installedModulePath().string();
    const std::string moduleUrl = moduleURLString();
    if (somethingExists(wallpaperStorePath())) updateWallpaperIndex(moduleUrl);
    runProcess("/usr/bin/defaults", {"-currentHost", "write", "com.apple.screensaver", "moduleDict", "-dict",
                                     "moduleName", "Umbrascope", "path", modulePath, "type", "0"});
    runProcess("/usr/bin/killall", {"WallpaperAgent"});
    runProcess("/usr/bin/killall", {"legacyScreenSaver"});
    if (usesXScreenSaver()) registerWithXScreenSaver();
}

void ScreensaverInstaller::updateWallpaperIndex(const std::string& saverFileURLString) {
    const fs::path store = wallpaperStorePath();
    const auto bytes = readOrThrow(store, "Could not read the wallpaper store");
    const auto out = wallpaperstore::patchedStore(bytes, saverFileURLString, store);
    if (!out) throw InstallError(out.error().domain, out.error().code, out.error().description);
    if (const auto written = platform::writeFileAtomically(store, std::span<const std::uint8_t>(*out)); !written) {
        throw storeError("Could not write the wallpaper store", written.error().code);
    }
}

int ScreensaverInstaller::runProcess(const std::string& path, const std::vector<std::string>& arguments) {
    return platform::runTool(path, arguments);
}

bool ScreensaverInstaller::usesXScreenSaver() {
    return somethingExists(xscreensaverPreferencesPath()) || !platform::findExecutable("xscreensaver").empty();
}

fs::path ScreensaverInstaller::xscreensaverLauncherPath() {
    const fs::path data = platform::dataHome();
    return data.empty() ? fs::path{} : data / "Umbrascope" / "umbrascope-saver";
}

void ScreensaverInstaller::registerWithXScreenSaver() {
    const InstallError failed(umbrascopeErrorDomain, static_cast<int>(InstallErrorCode::registrationFailed),
                              "Could not register Umbrascope.saver with XScreenSaver.");
    // The settings program rewraps long entries at any blank, spaces inside quotes included,
    // which would break "Screen Savers" in the module's path. So the entry runs a link whose
    // path has no blanks, pointing at the installed program.
    const fs::path launcher = xscreensaverLauncherPath();
    if (launcher.empty()) throw failed;
    std::error_code ec;
    fs::create_directories(launcher.parent_path(), ec);
    const fs::path staging = launcher.string() + ".new-" + std::to_string(::getpid());
    fs::remove(staging, ec);
    fs::create_symlink(installedModulePath() / saverExecutable, staging, ec);
    if (!ec) fs::rename(staging, launcher, ec);
    if (ec) {
        fs::remove(staging, ec);
        throw failed;
    }
    auto command = xscreensaver::plainCommand(launcher.string(), "--root");
    if (!command) {
        // A home folder with blanks in its name: the daemon's shell puts it back together.
        const fs::path inHome = launcher.lexically_relative(platform::homeDir());
        const auto rest = xscreensaver::plainCommand("/" + inHome.string(), "--root");
        if (inHome.empty() || inHome.begin()->string() == ".." || !rest) throw failed;
        command = "\"$HOME\"" + *rest;
    }

    // A linked preferences file (kept with the user's dotfiles) is edited where it lives.
    fs::path file = xscreensaverPreferencesPath();
    if (fs::is_symlink(file, ec)) {
        const fs::path resolved = fs::weakly_canonical(file, ec);
        if (ec) throw failed;
        file = resolved;
    }
    std::string text;
    if (somethingExists(file)) {
        const auto bytes = platform::readFile(file);
        if (!bytes) throw failed;
        text.assign(bytes->begin(), bytes->end());
    }
    std::string appDefaults;
    if (const auto bytes = platform::readFile(appDefaultsPath)) appDefaults.assign(bytes->begin(), bytes->end());

    const std::string updated =
        xscreensaver::registerProgram(text, {"Umbrascope", *command, xscreensaverMarker}, appDefaults);
    if (updated == text && !text.empty()) return;
    if (!platform::writeFileAtomically(file, std::string_view(updated))) throw failed;
}

bool ScreensaverInstaller::xscreensaverSelectsModule() {
    const auto bytes = platform::readFile(xscreensaverPreferencesPath());
    if (!bytes) return false;
    const auto selected = xscreensaver::selectedProgram(std::string_view(
        reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    return selected && selected->find(xscreensaverMarker) != std::string::npos;
}

}  // namespace umbrascope
