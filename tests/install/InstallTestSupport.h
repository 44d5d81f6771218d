/*
 * Gives installer tests a private world on a real file system. The classes replace state that
 * belongs to the whole process, such as environment variables, the process runner and the
 * installer's bundle locations, and their destructors undo it. They are therefore meant as local
 * variables in one thread, with TempHome first, because the others are usually given folders below
 * its root. The free functions read, write and list files so that a test can compare contents and
 * whole folder trees.
 */
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "install/ScreensaverInstaller.h"
#include "platform/ProcessRunner.h"

namespace umbrascope::testing {

namespace fs = std::filesystem;

inline const fs::path fixtures = fs::path(UMBRASCOPE_FIXTURES_DIR) / "install";

// A fresh home folder (and XDG folders inside it) for one test; the old values come back after.
class TempHome {
public:
    // The name may have several levels and blanks, such as "Users/some one", to test paths that
    // need quoting.
    explicit TempHome(const std::string& homeName = "home") {
        // mkdtemp replaces the six X in this buffer with the characters it chose, so afterwards
        // the string holds the real folder's path.
        std::string pattern = (fs::temp_directory_path() / "umbrascope-install-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        home_ = root_ / homeName;
        fs::create_directories(home_);
        // The old values have to be read before the first setenv below.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("HOME", home_.c_str(), 1);
        // Set explicitly, since a value inherited from the tester's session would lead out of the
        // temporary home.
        setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    }
    ~TempHome() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        // The error code version does not throw on a failed removal, which in a destructor would
        // end the program.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const fs::path& home() const { return home_; }
    // Scratch space outside the home folder.
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
    fs::path home_;
    // Name and old value, where nullopt stands for a variable that was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Records every tool the code under test starts instead of starting it.
class CapturedRuns {
public:
    struct Run {
        std::string path;
        std::vector<std::string> arguments;
        // Lets a test compare the recorded runs with an expected list directly.
        bool operator==(const Run&) const = default;
    };
    CapturedRuns() {
        // Installing a runner hands back the one before it, kept for the destructor. The lambda
        // holds this object's address, which is why the object must not be copied. It returns 0,
        // so the code under test believes that each tool succeeded.
        previous_ = platform::setProcessRunner([this](const std::string& p, const std::vector<std::string>& a) {
            runs.push_back({p, a});
            return 0;
        });
    }
    ~CapturedRuns() { platform::setProcessRunner(std::move(previous_)); }
    CapturedRuns(const CapturedRuns&) = delete;
    CapturedRuns& operator=(const CapturedRuns&) = delete;

    std::vector<Run> runs;

private:
    platform::ProcessRunner previous_;
};

// Points the installer at a fake application holding a saver and an idle-host program (small
// scripts) and a shape library, laid out as a build tree (the programs beside the app) or as
// an install (<prefix>/bin and <prefix>/libexec/umbrascope).
class FakeApplication {
public:
    enum class Layout { buildTree, installed };
    FakeApplication(const fs::path& prefix, Layout layout,
                    std::string saverScript = "#!/bin/sh\n") {
        const fs::path bin = prefix / "bin";
        const fs::path resources = prefix / "share" / "umbrascope";
        // With the prefix /x the programs go to /x/libexec/umbrascope when installed and to /x/bin
        // in a build tree.
        const fs::path programs = layout == Layout::installed ? prefix / "libexec" / "umbrascope" : bin;
        fs::create_directories(bin);
        fs::create_directories(programs);
        fs::create_directories(resources);
        saver = programs / install::ScreensaverInstaller::kSaverProgramName;
        idle = programs / install::ScreensaverInstaller::kIdleProgramName;
        write(saver, saverScript);
        write(idle, "#!/bin/sh\n");
        std::ofstream(resources / "vyrn-meta.json") << "{}";
        std::ofstream(resources / "vyrn.bin") << "bin";
        // Only the resources and bin folders are passed on; in the installed layout the installer
        // has to find libexec from there by itself.
        install::ScreensaverInstaller::overrideBundleLocations(install::ScreensaverInstaller::BundleLocations{resources, bin});
    }
    // Clears the override instead of restoring an earlier one, so two of these objects must not
    // overlap.
    ~FakeApplication() { install::ScreensaverInstaller::overrideBundleLocations(std::nullopt); }
    FakeApplication(const FakeApplication&) = delete;
    FakeApplication& operator=(const FakeApplication&) = delete;

    fs::path saver;
    fs::path idle;

private:
    static void write(const fs::path& p, const std::string& text) {
        std::ofstream(p) << text;
        // Adds up to mode 755, readable and executable for everyone, as an installed program would
        // be.
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    }
};

// PATH holds only stand-in scripts (and the tools linked in), so the host checks see exactly
// the session a test describes; DISPLAY and the desktop are set to match. Restored afterwards.
class StandInSession {
public:
    StandInSession(const fs::path& root, bool xscreensaverRunning, const char* display = ":77") : bin_(root / "standins") {
        fs::create_directories(bin_);
        // Must name each variable changed below, or the change would leak into later tests.
        for (const char* name : {"PATH", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("PATH", bin_.c_str(), 1);
        if (display) setenv("DISPLAY", display, 1);
        else unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_CURRENT_DESKTOP");
        // Both scripts exist in each session, so XScreenSaver counts as installed; the flag
        // decides only whether the command tool reports a running daemon.
        script("xscreensaver", "exit 0");
        script("xscreensaver-command", xscreensaverRunning ? "exit 0" : "exit 1");
    }
    ~StandInSession() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    StandInSession(const StandInSession&) = delete;
    StandInSession& operator=(const StandInSession&) = delete;

    void script(const std::string& name, const std::string& body) {
        const fs::path p = bin_ / name;
        // The temporary stream closes at the end of this statement, so the script is complete
        // before anything can run it. An existing script of that name is replaced.
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
    }

private:
    fs::path bin_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Gives the bytes unchanged. A file that cannot be opened reads as empty, so a test that cares
// about the difference must check for existence.
inline std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates missing parent folders and replaces old contents. A symbolic link is followed, so the
// file it points to changes.
inline void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Relative paths of every file below a folder.
inline std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // The check follows links: a link to a file is listed like a file, while a dangling one is
        // left out.
        if (e.is_regular_file()) out.push_back(e.path().lexically_relative(folder).string());
    }
    // Directory iteration has no fixed order, and callers compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

// What python3's plistlib reads from a property-list file (see plist_dump.py).
inline nlohmann::json plistlibView(const fs::path& file) {
    std::string out = (fs::temp_directory_path() / "umbrascope-plistlib-XXXXXX").string();
    const int fd = mkstemp(out.data());
    if (fd < 0) return nullptr;
    // Only the unique name is needed; the script opens the file by its path.
    close(fd);
    const int rc = platform::runProcess("/usr/bin/python3",
                                        {(fs::path(UMBRASCOPE_FIXTURES_DIR) / ".." / "install" / "plist_dump.py").string(),
                                         file.string(), out});
    const std::string text = readText(out);
    // Removed before the exit code is looked at, so a failed run leaves no file behind either.
    fs::remove(out);
    if (rc != 0) return nullptr;
    return nlohmann::json::parse(text);
}

}  // namespace umbrascope::testing
