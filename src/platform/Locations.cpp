#include "platform/Locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace umbrascope::platform {

namespace fs = std::filesystem;

fs::path executableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

fs::path componentResourceDir() {
    const fs::path dir = executableDir();
    if (!dir.empty() && dir.filename() == "MacOS") {
        std::error_code ec;
        const fs::path resources = dir.parent_path() / "Resources";
        if (fs::is_directory(resources, ec)) return resources;
    }
    return applicationResourceDir();
}

// The installed data folder relative to the folder of an installed program: bin/ for the
// programs people start, libexec/umbrascope/ for those a host starts. The build sets both from
// its install directories; these are the GNU defaults.
#ifndef UMBRASCOPE_DATA_FROM_BINDIR
#define UMBRASCOPE_DATA_FROM_BINDIR "../share/umbrascope"
#endif
#ifndef UMBRASCOPE_DATA_FROM_LIBEXECDIR
#define UMBRASCOPE_DATA_FROM_LIBEXECDIR "../../share/umbrascope"
#endif

fs::path applicationResourceDir() {
    const fs::path dir = executableDir();
    if (dir.empty()) return {};
    std::error_code ec;
    // The library itself marks an install: a bare share/umbrascope two folders up from a
    // build tree's bin/ is not ours.
    for (const char* relative : {UMBRASCOPE_DATA_FROM_BINDIR, UMBRASCOPE_DATA_FROM_LIBEXECDIR}) {
        const fs::path installed = (dir / relative).lexically_normal();
        if (fs::is_regular_file(installed / "vyrn-meta.json", ec)) return installed;
    }
    return dir.parent_path() / "resources";
}

namespace {

fs::path absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return {};
    fs::path p(value);
    return p.is_absolute() ? p : fs::path{};
}

fs::path homeFromPasswordDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result ||
        !result->pw_dir)
        return {};
    fs::path p(result->pw_dir);
    return p.is_absolute() ? p : fs::path{};
}

fs::path xdgFolder(const char* variable, const fs::path& underHome) {
    if (fs::path p = absoluteFromEnvironment(variable); !p.empty()) return p;
    const fs::path home = homeDir();
    return home.empty() ? fs::path{} : home / underHome;
}

}  // namespace

fs::path homeDir() {
    if (fs::path p = absoluteFromEnvironment("HOME"); !p.empty()) return p;
    return homeFromPasswordDatabase();
}

fs::path configHome() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

fs::path dataHome() { return xdgFolder("XDG_DATA_HOME", fs::path(".local") / "share"); }

std::vector<fs::path> applicationSupportDirs() {
    fs::path data = dataHome();
    if (data.empty()) return {};
    return {std::move(data)};
}

}  // namespace umbrascope::platform
