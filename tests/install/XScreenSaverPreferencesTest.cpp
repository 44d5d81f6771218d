/*
 * Checks the text editing that puts a program into an XScreenSaver preferences file and selects
 * it. Most tests pass a whole file as a string through registerProgram, compare the text that
 * comes back, and read the choice again with selectedProgram. Small line helpers pick out single
 * keys and count list entries, so that larger fixtures can be checked without spelling out their
 * contents. Registering a second time must return the same text, a rule that is repeated for
 * nearly every layout. The last test covers plainCommand, which builds a command line from a path
 * or refuses to.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <sstream>

#include "install/InstallTestSupport.h"
#include "install/XScreenSaverPreferences.h"

namespace umbrascope::install::xscreensaver {
namespace {

using namespace umbrascope::testing;

// The expected strings below are built from this object's command while the file's globals are
// initialised, in order of declaration, so it has to stay above them.
const Program umbrascope{"Umbrascope", "/home/u/.local/share/Umbrascope/umbrascope-saver --root",
                         "umbrascope-saver"};
// The form selectedProgram returns: one space between name and command, although the line in the
// file has two, and neither indentation nor the closing separator.
const std::string ourEntry = "\"Umbrascope\" " + umbrascope.command;

// getline drops the newline, so a text with a final newline and one without give the same lines.
// Tests that care about the file's end must check it separately.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string valueOf(const std::string& text, const std::string& key) {
    for (const auto& line : linesOf(text)) {
        if (line.starts_with(key + ":")) {
            const auto v = line.find_first_not_of(" \t", key.size() + 1);
            return v == std::string::npos ? "" : line.substr(v);
        }
    }
    return "<none>";
}

// Entries of the programs list, counted the way the file writes them: one per line.
int programLines(const std::string& text) {
    int n = 0;
    // The search is for the two characters backslash and n that end an entry, not for a line
    // break. An entry wrapped over several lines therefore counts once, and a last entry without
    // the separator is not counted.
    for (const auto& line : linesOf(text)) n += line.find("\\n") != std::string::npos ? 1 : 0;
    return n;
}

TEST(XScreenSaverFile, RegisteringChangesOnlyModeSelectedAndAddsOneEntry) {
    const std::string original = readText(fixtures / "xscreensaver-debian-default");
    const int entries = programLines(original);
    const std::string once = registerProgram(original, umbrascope);

    EXPECT_EQ(valueOf(once, "mode"), "one");
    EXPECT_EQ(valueOf(once, "selected"), std::to_string(entries)) << "0-based: our entry comes after the rest";
    EXPECT_EQ(programLines(once), entries + 1);
    EXPECT_EQ(selectedProgram(once), ourEntry);

    // Line by line: the same file, apart from mode, selected and the one added line.
    auto a = linesOf(original);
    auto b = linesOf(once);
    ASSERT_EQ(b.size(), a.size() + 1);
    std::size_t added = 0;
    while (added < b.size() && b[added].find(umbrascope.command) == std::string::npos) ++added;
    // Without this stop a missing entry would leave the index one past the end, and the next line
    // would read outside the vector.
    ASSERT_LT(added, b.size());
    EXPECT_EQ(b[added - 1], a[added - 1]) << "our entry follows the last one of the list";
    for (std::size_t i = 0, j = 0; i < a.size(); ++i, ++j) {
        if (j == added) ++j;
        if (a[i].starts_with("mode:") || a[i].starts_with("selected:")) continue;
        EXPECT_EQ(b[j], a[i]) << "line " << i + 1;
    }
    // The line comparison cannot see the final newline, so it is checked here: present or absent,
    // it must stay that way.
    EXPECT_TRUE(original.ends_with("\n") == once.ends_with("\n"));
}

TEST(XScreenSaverFile, RegisteringAgainChangesNothing) {
    const std::string once = registerProgram(readText(fixtures / "xscreensaver-debian-default"), umbrascope);
    EXPECT_EQ(registerProgram(once, umbrascope), once);
    EXPECT_EQ(registerProgram(registerProgram(once, umbrascope), umbrascope), once);
}

// The entry comes back enabled, pointing at the current home folder, in the same place.
TEST(XScreenSaverFile, AnOldOrDisabledEntryIsRewrittenInPlace) {
    const std::string file =
        "mode:\t\trandom\n"
        "selected:\t-1\n"
        "programs:\t\\\n"
        "\t\tmaze --root\t\\n\\\n"
        "-\t\t\"Umbrascope\"  '/old/home/Library/Screen Savers/Umbrascope.saver/Contents/MacOS/umbrascope-saver' --root\t\\n\\\n"
        "- GL:\t\tsuperquadrics --root\t\\n\\\n"
        "\n"
        "dpmsEnabled:\tFalse\n";
    const std::string out = registerProgram(file, umbrascope);
    // Our entry is the second in the list, after maze, so selected goes from -1 to 1. The leading
    // "-" that disabled it is gone, while the disabled superquadrics entry keeps its own.
    EXPECT_EQ(out,
              "mode:\t\tone\n"
              "selected:\t1\n"
              "programs:\t\\\n"
              "\t\tmaze --root\t\\n\\\n"
              "\"Umbrascope\"  /home/u/.local/share/Umbrascope/umbrascope-saver --root\t\\n\\\n"
              "- GL:\t\tsuperquadrics --root\t\\n\\\n"
              "\n"
              "dpmsEnabled:\tFalse\n");
}

struct LayoutCase {
    const char* name;
    std::string file;
    std::string expected;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class XScreenSaverLayouts : public ::testing::TestWithParam<LayoutCase> {};

// The whole text is compared, white space included, so each row also fixes where mode and selected
// go when the file lacks them.
TEST_P(XScreenSaverLayouts, AddsTheEntryWhereTheListEnds) {
    const auto& c = GetParam();
    const std::string out = registerProgram(c.file, umbrascope);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(registerProgram(out, umbrascope), out);
    // Stops the test when nothing is selected, since the next line dereferences the result.
    ASSERT_TRUE(selectedProgram(out));
    EXPECT_NE(selectedProgram(out)->find(umbrascope.marker), std::string::npos);
}

// Ends at the separator with no line break, because the rows differ there: a plain newline closes
// the list, while a backslash and newline continue it.
const std::string entry = "\t\t\t\t\"Umbrascope\"  " + umbrascope.command + "\t\t\t    \\n";

// The new index equals the number of entries already there: maze and qix give selected 2, an empty
// list gives 0. An old last entry gains whatever it lacks, the separator, the continuing backslash
// or both, or ours would not be read as part of the list. Keys that exist are changed in place
// with their "*" and spacing kept; missing ones are inserted before programs.
INSTANTIATE_TEST_SUITE_P(
    , XScreenSaverLayouts,
    ::testing::Values(
        LayoutCase{"LastLineEndsTheList", "programs: \\\n  maze --root \\n\\\n  qix --root \\n\nlock: False\n",
                   "mode:\t\tone\nselected:\t2\nprograms: \\\n  maze --root \\n\\\n  qix --root \\n\\\n" + entry +
                       "\nlock: False\n"},
        LayoutCase{"LastLineWithoutSeparator", "programs: \\\n  maze --root \\n\\\n  qix --root\n",
                   "mode:\t\tone\nselected:\t2\nprograms: \\\n  maze --root \\n\\\n  qix --root\\n\\\n" + entry +
                       "\n"},
        LayoutCase{"LastLineContinuedWithoutSeparator",
                   "mode:\t\tone\nselected:\t0\nprograms:\t\\\n\t\tmaze --root \\n\\\n\t\tqix --root \\\n\n"
                   "lock:\t\tFalse\n",
                   "mode:\t\tone\nselected:\t2\nprograms:\t\\\n\t\tmaze --root \\n\\\n\t\tqix --root \\n\\\n" + entry +
                       "\\\n\nlock:\t\tFalse\n"},
        LayoutCase{"ContinuedIntoTheEndOfTheFile", "mode: random\nprograms: \\\n  maze --root \\n\\\n",
                   "mode: one\nselected:\t1\nprograms: \\\n  maze --root \\n\\\n" + entry + "\\\n"},
        // No list, and no newline after a continued last line: the list goes before that line,
        // which would otherwise swallow it, and the line stays the file's end.
        LayoutCase{"NoListAndTheFileEndsInsideAContinuedLine", "lock:\t\tFalse\nsplash:\t\tTrue \\\n  more \\",
                   "lock:\t\tFalse\nmode:\t\tone\nselected:\t0\nprograms: \\\n" + entry +
                       "\nsplash:\t\tTrue \\\n  more \\"},
        LayoutCase{"EmptyList", "selected: 4\nprograms:\n",
                   "selected: 0\nmode:\t\tone\nprograms: \\\n" + entry + "\n"},
        LayoutCase{"QualifiedKeys", "*mode: random\n*selected: 3\n*programs: maze -root \\n\n",
                   "*mode: one\n*selected: 1\n*programs: maze -root \\n\\\n" + entry + "\n"},
        LayoutCase{"CommentsMentioningKeys", "# programs: not this one\n! mode: nor this\nprograms: maze\n",
                   "# programs: not this one\n! mode: nor this\nmode:\t\tone\nselected:\t1\nprograms: maze\\n\\\n" +
                       entry + "\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(XScreenSaverFile, WithoutProgramsTheSystemListIsCopiedFirst) {
    const std::string appDefaults = readText(fixtures / "app-defaults-XScreenSaver");
    for (const std::string& file : {std::string(), std::string("lock:\tTrue\n")}) {
        SCOPED_TRACE(file);
        const std::string out = registerProgram(file, umbrascope, appDefaults);
        const int system = programLines(appDefaults);
        // Guards against a fixture that was read as empty, for which the counts below would prove
        // little.
        ASSERT_GT(system, 100);
        EXPECT_EQ(programLines(out), system + 1);
        EXPECT_EQ(valueOf(out, "selected"), std::to_string(system));
        EXPECT_EQ(valueOf(out, "mode"), "one");
        EXPECT_EQ(out.find("*programs"), std::string::npos);
        if (!file.empty()) {
            // The user's own lines stay first and untouched, with the new keys after them.
            EXPECT_TRUE(out.starts_with(file));
        }
        // By now the file has its own list, so the system list must not be copied in a second
        // time.
        EXPECT_EQ(registerProgram(out, umbrascope, appDefaults), out);
    }
}

TEST(XScreenSaverFile, SelectedProgramNeedsModeOneAndAnEntryThere) {
    // Two entries, at index 0 and 1. The second is disabled, yet it can still be reported as
    // selected, with its "- GL:" prefix included.
    const std::string list = "programs: \\\n  maze --root \\n\\\n- GL: sproingies --root \\n\\\n\n";
    struct Case {
        std::string head;
        std::optional<std::string> expected;
    };
    // Index 2 is one past the end of the list. "1x" must be rejected as a whole and not read as 1,
    // and a file without a mode line counts as not being in mode one.
    for (const auto& [head, expected] : std::vector<Case>{
             {"mode: one\nselected: 0\n", "maze --root"},
             {"mode: one\nselected: 1\n", "- GL: sproingies --root"},
             {"mode: one\nselected: 2\n", std::nullopt},
             {"mode: one\nselected: -1\n", std::nullopt},
             {"mode: one\nselected: 1x\n", std::nullopt},
             {"mode: random\nselected: 0\n", std::nullopt},
             {"selected: 0\n", std::nullopt},
         }) {
        EXPECT_EQ(selectedProgram(head + list), expected) << head;
    }
}

// The settings program wraps long entries over several lines; ours is found and put back on one.
TEST(XScreenSaverFile, AnEntryWrappedByTheSettingsProgramIsReplacedNotDuplicated) {
    const std::string wrapped = readText(fixtures / "xscreensaver-wrapped-by-settings");
    ASSERT_EQ(valueOf(wrapped, "selected"), "249");
    const std::string out = registerProgram(wrapped, umbrascope);
    EXPECT_EQ(valueOf(out, "selected"), "249");
    EXPECT_EQ(valueOf(out, "mode"), "one");
    // The wrapped entry has a single separator, so an equal count means it was replaced and no
    // second one was added.
    EXPECT_EQ(programLines(out), programLines(wrapped));
    EXPECT_EQ(selectedProgram(out), ourEntry);
    // Two lines fewer: our entry took three lines and now takes one.
    EXPECT_EQ(linesOf(out).size() + 2, linesOf(wrapped).size());
    EXPECT_EQ(out.find("Screen Savers"), std::string::npos);
    EXPECT_EQ(registerProgram(out, umbrascope), out);
    // Unchanged entries are left as they are, wrapped or not.
    const Program same{"Umbrascope", "'/home/alice/Library/Screen Savers/Umbrascope.saver/Contents/MacOS/umbrascope-saver' --root",
                       "umbrascope-saver"};
    // This program has the command already in the fixture, so the text must come back identical.
    // The comparison has to see through the wrapping, or the entry would be rewritten on each
    // registration.
    EXPECT_EQ(registerProgram(wrapped, same), wrapped);
}

// A path that would need quoting is refused with nullopt; it is never escaped or altered.
TEST(XScreenSaverCommand, OnlyPlainAbsolutePathsMakeACommand) {
    struct Case {
        std::string path;
        std::optional<std::string> expected;
    };
    // The second row holds the punctuation that is accepted. The rest are refused for white space,
    // quotes, shell characters, a backslash, a line break, bytes outside ASCII, or for being
    // relative or empty. A newly allowed character should get a row here.
    for (const auto& [path, expected] : std::vector<Case>{
             {"/home/al/.local/share/Umbrascope/umbrascope-saver", "/home/al/.local/share/Umbrascope/umbrascope-saver --root"},
             {"/srv/u+1,@x%y:z/a_b-c", "/srv/u+1,@x%y:z/a_b-c --root"},
             {"/home/a b/x", std::nullopt},
             {"/home/a\tb/x", std::nullopt},
             {"/home/o'hara/x", std::nullopt},
             {"/home/\"q\"/x", std::nullopt},
             {"/home/$(reboot)/x", std::nullopt},
             {"/home/x;id", std::nullopt},
             {"/home/back\\slash/x", std::nullopt},
             {"/home/line\nbreak/x", std::nullopt},
             {"/home/zo\xc3\xab/x", std::nullopt},
             {"relative/x", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(plainCommand(path, "--root"), expected) << path;
    }
}

}  // namespace
}  // namespace umbrascope::install::xscreensaver
