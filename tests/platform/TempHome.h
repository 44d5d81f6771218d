/*
 * Gives tests a throwaway home folder, plus small helpers that read files, make byte vectors and
 * run Python. The constructor creates the folder, remembers three environment variables and
 * redirects them; the destructor puts them back before it deletes the folder. The environment
 * belongs to the whole process, so the object must exist before the code under test looks up its
 * paths.
 */
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileIO.h"

namespace umbrascope::test {

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object, so a
// test never reads or writes the user's own files.
class TempHome {
public:
    TempHome() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "umbrascope-home-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* old = std::getenv(name);
            // The value is copied because the setenv calls below may invalidate the pointer from
            // getenv. An empty optional means the variable was unset, which differs from set but
            // empty.
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        }
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
        ::setenv("XDG_DATA_HOME", data().c_str(), 1);
    }
    ~TempHome() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // With an error code, remove_all reports a filesystem failure here instead of throwing out
        // of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // A copy would restore the environment and delete the same folder a second time.
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path config() const { return root_ / "config"; }
    std::filesystem::path data() const { return root_ / "data"; }

    // Every regular file under the root, relative to it.
    std::vector<std::filesystem::path> files() const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
            if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), root_));
        // Directory iteration has no specified order; sorting lets tests compare against a fixed
        // list.
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline std::string readText(const std::filesystem::path& p) {
    const auto bytes = platform::readFile(p);
    // A file that can't be read gives the same empty string as an empty file.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

inline std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// Runs a python3 program with the given arguments; what it printed on standard output.
inline std::string runPython(const std::string& program, const std::vector<std::string>& args) {
    auto quote = [](const std::string& s) {
        std::string q = "'";
        // Within single quotes the shell takes every character literally except the quote itself,
        // so that one closes the string, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string command = "python3 -c " + quote(program);
    for (const auto& a : args) command += " " + quote(a);
    std::string out;
    // If the pipe can't be opened the result is an empty string. The exit status isn't passed on.
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

}  // namespace umbrascope::test
