// Linked into every test program that could reach the user's files: before any test runs,
// HOME and the XDG folders point into a fresh temporary folder, removed again at exit.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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
        root_ = root;
        owner_ = getpid();
    }
    ~IsolatedHome() {
        // A forked child that exits normally runs this too; the folder is its parent's.
        if (getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::filesystem::path root_;
    pid_t owner_ = 0;
};

const IsolatedHome isolatedHome;

}  // namespace
