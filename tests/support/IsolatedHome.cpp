// Linked into every test program that could reach the user's files: before any test runs,
// HOME and the XDG folders point into a fresh temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct IsolatedHome {
    IsolatedHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "umbrascope-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        const std::filesystem::path root = pattern;
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
    }
};

const IsolatedHome isolatedHome;

}  // namespace
