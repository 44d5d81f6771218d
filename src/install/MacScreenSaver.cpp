/*
 * Makes the installed module the macOS default screen saver and tells whether a stored reference
 * already names it. Registration patches the wallpaper store, then writes the per-host preference,
 * and ends the agents last, so that they come back to settings already in place. The module's URL
 * has one spelling, built by moduleURLString and used for both writing and comparing.
 */
#include "install/MacScreenSaver.h"

#include <cctype>
#include <cerrno>
#include <string_view>

#include "install/WallpaperStore.h"
#include "platform/FileIO.h"
#include "platform/Locations.h"
#include "platform/ProcessRunner.h"

namespace umbrascope::install::mac {

namespace fs = std::filesystem;

namespace {

// RFC 3986 path characters stay; everything else, bytes of UTF-8 included, is %XX.
std::string percentEncodedPath(const std::string& path) {
    static constexpr std::string_view keep = "-._~!$&'()*+,;=:@/";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        // The bound at 0x80 keeps bytes of UTF-8 out even where the locale counts them as letters.
        // A literal percent sign is not kept either, so it becomes %25 and cannot be read as an
        // escape.
        if ((std::isalnum(c) && c < 0x80) || keep.find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            out += '%';
            // High half first, then low: a space is 0x20, so "Screen Savers" becomes
            // "Screen%20Savers".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string trimSlashes(std::string_view s) {
    const auto b = s.find_first_not_of('/');
    // Text made of slashes alone, or empty text, gives an empty string.
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of('/');
    return std::string(s.substr(b, e - b + 1));
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(haystack[i + k]) == lower(needle[k])) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

Result<void> updateWallpaperIndex(const std::string& url) {
    const fs::path store = wallpaperStorePath();
    const auto bytes = TRY(platform::readFile(store));
    // The new store is built whole in memory, so a failure to read or patch it returns before the
    // file is touched.
    const auto patched = TRY(wallpaperstore::patchedStore(bytes, url, store));
    return platform::writeFileAtomically(store, std::span<const std::uint8_t>(patched));
}

}  // namespace

fs::path installFolder() { return platform::homeDir() / "Library" / "Screen Savers"; }
fs::path installedModulePath() { return installFolder() / kSaverFileName; }
fs::path wallpaperStorePath() {
    return platform::homeDir() / "Library" / "Application Support" / "com.apple.wallpaper" / "Store" / "Index.plist";
}

std::string moduleURLString() { return trimSlashes("file://" + percentEncodedPath(installedModulePath().string()) + "/"); }

std::optional<std::string> readCurrentDefaultModule() {
    const auto bytes = platform::readFile(wallpaperStorePath());
    // An unreadable store counts as no module, not as an error.
    if (!bytes) return std::nullopt;
    return wallpaperstore::idleModule(*bytes);
}

bool pointsAtModule(const std::optional<std::string>& reference) {
    if (!reference) return false;
    const std::string c = trimSlashes(*reference);
    // The file name alone is enough, in upper or lower case, so a reference to a copy in another
    // folder also counts as ours.
    return containsIgnoringCase(c, kSaverFileName) || c == moduleURLString();
}

Result<void> registerAsDefault() {
    std::error_code ec;
    if (fs::exists(wallpaperStorePath(), ec)) TRY(updateWallpaperIndex(moduleURLString()));
    platform::runTool("/usr/bin/defaults", {"-currentHost", "write", "com.apple.screensaver", "moduleDict", "-dict",
                                            "moduleName", "Umbrascope", "path", installedModulePath().string(), "type", "0"});
    platform::runTool("/usr/bin/killall", {"WallpaperAgent"});
    platform::runTool("/usr/bin/killall", {"legacyScreenSaver"});
    return {};
}

}  // namespace umbrascope::install::mac
