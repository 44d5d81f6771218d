/*
 * Checks how the home, configuration and data folders are derived from the environment. A table of
 * settings is applied one row at a time to HOME and the two XDG variables, and the results are
 * compared with the expected paths.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <optional>

#include "platform/Locations.h"
#include "platform/TempHome.h"

using namespace umbrascope;
namespace fs = std::filesystem;

namespace {

// Looks the home folder up by user ID, independently of HOME, and gives an empty path if there is
// no entry.
fs::path passwordHome() {
    const passwd* p = getpwuid(getuid());
    return p && p->pw_dir ? fs::path(p->pw_dir) : fs::path{};
}

// Keeps "not set" apart from "set to nothing", which are separate rows in the table although they
// should lead to the same result.
void setOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

}  // namespace

TEST(Locations, EnvironmentFirstThenFallbacks) {
    struct Case {
        const char* name;
        std::optional<std::string> home, config, data;
        fs::path wantHome, wantConfig, wantData;
    };
    const fs::path pw = passwordHome();
    const std::vector<Case> cases{
        {"all set", "/h", "/c", "/d", "/h", "/c", "/d"},
        {"xdg unset", "/h", std::nullopt, std::nullopt, "/h", "/h/.config", "/h/.local/share"},
        {"xdg empty", "/h", "", "", "/h", "/h/.config", "/h/.local/share"},
        {"xdg relative is ignored", "/h", "rel/c", "./d", "/h", "/h/.config", "/h/.local/share"},
        {"home unset uses the password database", std::nullopt, std::nullopt, "/d", pw,
         pw / ".config", "/d"},
        {"home relative uses the password database", "somewhere", "/c", std::nullopt, pw, "/c",
         pw / ".local/share"},
    };
    umbrascope::test::TempHome restoreAfterwards;
    // Each row sets or clears all three variables, so nothing carries over from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setOrUnset("HOME", c.home);
        setOrUnset("XDG_CONFIG_HOME", c.config);
        setOrUnset("XDG_DATA_HOME", c.data);
        EXPECT_EQ(platform::homeDir(), c.wantHome);
        EXPECT_EQ(platform::configHome(), c.wantConfig);
        EXPECT_EQ(platform::dataHome(), c.wantData);
        // The list holds the data folder alone, with no system-wide folders added.
        EXPECT_EQ(platform::applicationSupportDirs(), std::vector<fs::path>{c.wantData});
    }
}
