/*
 * Drives the saver's argument parser from one table, where each row pairs an argument list and a
 * value for the daemon's window variable with the expected target and flags, or with a fragment of
 * the error message. The variable is handed to the parser as a parameter, so rows need not touch
 * the process environment and cannot affect one another. A single test body checks every row, and
 * the row's name becomes the test's name.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "saver/SaverArguments.h"

using umbrascope::saver::SaverArguments;
using umbrascope::saver::SaverTarget;
using umbrascope::saver::parseSaverArguments;

namespace umbrascope {
namespace {

using Kind = SaverTarget::Kind;

// Rows fill the fields by position and leave off the trailing defaults. A new field belongs at the
// end with a default, or existing rows would shift.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // nullopt is a variable that is not set and "" one that is set but empty; both must leave the
    // choice to the arguments.
    std::optional<std::string> environment;  // XSCREENSAVER_WINDOW
    SaverTarget target;
    bool help = false;
    const char* error = nullptr;  // a fragment of the message
    std::optional<std::string> display = std::nullopt;
    bool version = false;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// it shows the row's name instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SaverArgumentsTable : public ::testing::TestWithParam<Case> {};

TEST_P(SaverArgumentsTable, ChoosesTheTargetOrExplainsTheError) {
    const Case& c = GetParam();
    const SaverArguments a = parseSaverArguments(c.arguments, c.environment);
    // An error row ends here, so the empty target in such rows is never compared.
    if (c.error) {
        EXPECT_NE(a.error.find(c.error), std::string::npos) << a.error;
        return;
    }
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.target, c.target);
    EXPECT_EQ(a.help, c.help);
    EXPECT_EQ(a.display, c.display);
    EXPECT_EQ(a.version, c.version);
}

// The rows fix the precedence: an explicit window id beats the daemon's variable, which beats
// -root. Ids are read in decimal or hex, 0x1e00004 and 31457284 being the same window, and
// 0x100000000 is the first value too large for 32 bits. Names must be unique and made of letters
// and digits, as they form test names.
INSTANTIATE_TEST_SUITE_P(
    , SaverArgumentsTable,
    ::testing::Values(
        Case{"NothingOpensOwnWindow", {}, std::nullopt, {Kind::ownWindow, 0}},
        Case{"RootOneDash", {"-root"}, std::nullopt, {Kind::rootWindow, 0}},
        Case{"RootTwoDashes", {"--root"}, std::nullopt, {Kind::rootWindow, 0}},
        Case{"DaemonWindowHex", {"--root"}, "0x1e00004", {Kind::foreignWindow, 0x1e00004}},
        Case{"DaemonWindowDecimal", {"-root"}, "31457284", {Kind::foreignWindow, 31457284}},
        Case{"DaemonWindowWithoutRoot", {}, "0x400001", {Kind::foreignWindow, 0x400001}},
        Case{"EmptyDaemonVariableIsUnset", {"-root"}, "", {Kind::rootWindow, 0}},
        Case{"WindowIdHex", {"-window-id", "0x2a"}, std::nullopt, {Kind::foreignWindow, 42}},
        Case{"WindowIdDecimalTwoDashes", {"--window-id", "42"}, std::nullopt, {Kind::foreignWindow, 42}},
        Case{"WindowIdInline", {"--window-id=0X2A"}, std::nullopt, {Kind::foreignWindow, 42}},
        Case{"WindowIdWinsOverDaemonAndRoot", {"-root", "-window-id", "7"}, "0x99", {Kind::foreignWindow, 7}},
        Case{"Help", {"--help"}, std::nullopt, {Kind::ownWindow, 0}, true},
        Case{"DisplayWithRoot", {"-display", ":3", "-root"}, std::nullopt, {Kind::rootWindow, 0}, false, nullptr, ":3"},
        Case{"DisplayInline", {"--display=host:1.0"}, std::nullopt, {Kind::ownWindow, 0}, false, nullptr, "host:1.0"},
        Case{"DisplayMissing", {"-display"}, std::nullopt, {}, false, "-display needs a display name"},
        Case{"DisplayEmpty", {"--display="}, std::nullopt, {}, false, "-display needs a display name"},
        Case{"Version", {"-version"}, std::nullopt, {Kind::ownWindow, 0}, false, nullptr, std::nullopt, true},
        Case{"VersionWithValue", {"--version=2"}, std::nullopt, {}, false, "unknown option '--version=2'"},
        Case{"UnknownOption", {"-fps"}, std::nullopt, {}, false, "unknown option '-fps'"},
        Case{"StrayWord", {"root"}, std::nullopt, {}, false, "unknown option 'root'"},
        Case{"RootWithValue", {"--root=1"}, std::nullopt, {}, false, "unknown option"},
        Case{"WindowIdMissing", {"-window-id"}, std::nullopt, {}, false, "needs a window id"},
        Case{"WindowIdZero", {"-window-id", "0"}, std::nullopt, {}, false, "not a window id: '0'"},
        Case{"WindowIdJunk", {"-window-id", "0x12zz"}, std::nullopt, {}, false, "not a window id"},
        Case{"WindowIdNegative", {"-window-id", "-5"}, std::nullopt, {}, false, "not a window id"},
        Case{"WindowIdTooLarge", {"-window-id", "0x100000000"}, std::nullopt, {}, false, "not a window id"},
        Case{"DaemonWindowJunk", {"-root"}, "window", {}, false, "XSCREENSAVER_WINDOW is not a window id"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace umbrascope
