#include "platform/Locations.h"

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

fs::path applicationResourceDir() {
    const fs::path dir = executableDir();
    if (dir.empty()) return {};
    std::error_code ec;
    const fs::path installed = dir.parent_path() / "share" / "umbrascope";
    if (fs::is_directory(installed, ec)) return installed;
    return dir.parent_path() / "resources";
}

}  // namespace umbrascope::platform
