/*
 * Checks how outside tools are run, started in the background and looked up, and how the desktop
 * actions are built on top of that. The first tests start real programs. The later ones put a
 * recording function in place through setProcessRunner(), which returns the previous runner so it
 * can be put back. PATH and the runner belong to the whole process, so tests that change them
 * restore both before they end.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Desktop.h"
#include "platform/ProcessRunner.h"

namespace umbrascope::platform {
namespace {

namespace fs = std::filesystem;

struct RunCase {
    const char* name;
    std::string path;
    std::vector<std::string> arguments;
    // The tool's exit status, 128 plus the signal number if a signal ended it, or -1 if it could
    // not be started.
    int expected;
};
// GoogleTest finds this by argument type, so it has to stay in the same namespace as RunCase.
// Failures then show the row's name.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunProcess : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunProcess, ReportsTheExitStatus) {
    const auto& c = GetParam();
    EXPECT_EQ(runProcess(c.path, c.arguments), c.expected);
}

// SIGTERM is 15, so the killed shell is expected to give 143. In the verbatim row the extra "sh"
// fills $0, which makes the two words under test $1 and $2; the script exits with 0 only if both
// match and there are exactly two.
INSTANTIATE_TEST_SUITE_P(
    , RunProcess,
    ::testing::Values(
        RunCase{"Success", "/bin/true", {}, 0},
        RunCase{"Failure", "/bin/false", {}, 1},
        RunCase{"ExitCode", "/bin/sh", {"-c", "exit 7"}, 7},
        RunCase{"KilledBySignal", "/bin/sh", {"-c", "kill -TERM $$"}, 128 + 15},
        RunCase{"MissingTool", "/usr/bin/no-such-tool-here", {"--version"}, -1},
        RunCase{"RelativePathIsRefused", "true", {}, -1},
        RunCase{"NotExecutable", "/etc/hostname", {}, -1},
        // Each argument arrives as one word, shell characters and all.
        RunCase{"ArgumentsReachTheToolVerbatim", "/bin/sh",
                {"-c", "[ \"$1\" = 'a b; rm -rf x' ] && [ \"$2\" = '$(id)' ] && [ $# = 2 ]", "sh", "a b; rm -rf x",
                 "$(id)"},
                0},
        // Output nobody reads must not fill a pipe and hang the tool.
        RunCase{"LotsOfOutput", "/bin/sh", {"-c", "head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2"}, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StartDetached, StartsTheToolAndLeavesNoChildBehind) {
    // mkdtemp writes the chosen name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/umbrascope-detached-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const fs::path marker = fs::path(pattern) / "started";
    // The marker path arrives as $0, and the redirection creates the empty file. The short sleep
    // keeps the tool running while the check for children is made.
    ASSERT_TRUE(startDetached("/bin/sh", {"-c", "sleep 0.2; : > \"$0\"", marker.string()}));
    // Neither the intermediate child nor the tool is ours to reap.
    int status = 0;
    // A result of 0 would mean a child is still running and a positive one that a child was left
    // to reap; -1 with ECHILD means there is none at all.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // Waits up to 500 times 10 ms, about five seconds, because nothing reports when a detached
    // tool is done.
    for (int i = 0; i < 500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(marker));
    fs::remove_all(pattern);

    // Being detached does not hide a failed start: a missing tool and a relative path are both
    // reported to the caller.
    EXPECT_FALSE(startDetached("/usr/bin/no-such-tool-here", {}));
    EXPECT_FALSE(startDetached("sh", {}));
}

TEST(FindExecutable, SearchesOnlyAbsoluteFoldersOfPath) {
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Of the four entries the first is relative and the second empty, which shells take to mean
    // the current folder. Both must be skipped, so that a lookup does not depend on where the
    // process was started.
    setenv("PATH", "relative/bin::/nonexistent:/bin", 1);
    EXPECT_EQ(findExecutable("sh"), fs::path("/bin/sh"));
    EXPECT_EQ(findExecutable("no-such-tool-here"), fs::path());
    // A name with a slash in it is a path and not a tool name, so it finds nothing, and neither
    // does the empty name.
    EXPECT_EQ(findExecutable("bin/sh"), fs::path());
    EXPECT_EQ(findExecutable(""), fs::path());
    setenv("PATH", saved.c_str(), 1);
}

TEST(Seam, CapturesToolsAndRestores) {
    std::vector<std::pair<std::string, std::vector<std::string>>> runs;
    auto previous = setProcessRunner([&](const std::string& p, const std::vector<std::string>& a) {
        runs.emplace_back(p, a);
        return 3;
    });
    EXPECT_EQ(runTool("/usr/bin/anything", {"x"}), 3);
    // Starting a tool goes through the same replacement and reports success, although the function
    // returns 3.
    EXPECT_TRUE(startTool("/usr/bin/other", {}));
    // The replacement refers to the local list, so it must be taken out before this test returns.
    setProcessRunner(std::move(previous));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, "/usr/bin/anything");
    EXPECT_EQ(runs[0].second, std::vector<std::string>{"x"});
    // An exit status of 1 from the real /bin/false shows that the original runner is back; the
    // replacement would have given 3.
    EXPECT_EQ(runTool("/bin/false", {}), 1);
}

TEST(Desktop, OpensOnlyAbsoluteUrlsAndFindsTheScreenSaverTools) {
    std::vector<std::vector<std::string>> runs;
    auto previous = setProcessRunner([&](const std::string&, const std::vector<std::string>& a) {
        runs.push_back(a);
        return 0;
    });
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    char dir[] = "/tmp/umbrascope-opener-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const fs::path opener = fs::path(dir) / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\n";
    fs::permissions(opener, fs::perms::owner_all);
    // PATH holds only the temporary folder, so the stub is found and not an installed opener. The
    // stub needs its execute permission but is never run, because the replaced runner only records
    // the call.
    setenv("PATH", dir, 1);

    // The first two would reach the opener as options. The others lack a valid scheme, contain a
    // space or line break, or have nothing usable after the colon.
    for (const char* bad : {"--help", "-x:y", "no scheme here", "1http://x", "https://a b", "mailto:", "file:\n"}) {
        EXPECT_FALSE(openUrl(bad)) << bad;
    }
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(openUrl("https://example.org/a?b=c"));
    ASSERT_EQ(runs.size(), 1u);
    // The URL is passed on as one unchanged argument, question mark included, with no shell in
    // between.
    EXPECT_EQ(runs[0], std::vector<std::string>{"https://example.org/a?b=c"});

    // The XScreenSaver equivalents of "test now" and the settings pane, with the older name of
    // the settings program as the fallback.
    runs.clear();
    std::vector<std::string> paths;
    // The return value is dropped on purpose: it is the first recorder, while the original runner
    // is still held in previous for the end of the test.
    setProcessRunner([&](const std::string& p, const std::vector<std::string>& a) {
        paths.push_back(p);
        runs.push_back(a);
        return 0;
    });
    for (const char* tool : {"xscreensaver-command", "xscreensaver-demo"}) {
        std::ofstream(fs::path(dir) / tool) << "#!/bin/sh\n";
        fs::permissions(fs::path(dir) / tool, fs::perms::owner_all);
    }
    EXPECT_TRUE(activateScreenSaver());
    EXPECT_TRUE(openScreenSaverSettings());
    const std::vector<std::string> expectedPaths{std::string(dir) + "/xscreensaver-command",
                                                 std::string(dir) + "/xscreensaver-demo"};
    EXPECT_EQ(paths, expectedPaths);
    // Activating passes a single option, and the settings program is started without arguments.
    EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{{"-activate"}, {}}));

    // With no tool to be found, each action has to return false instead of claiming success.
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(openUrl("https://example.org/"));
    EXPECT_FALSE(activateScreenSaver());
    EXPECT_FALSE(openScreenSaverSettings());
    setenv("PATH", saved.c_str(), 1);
    setProcessRunner(std::move(previous));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace umbrascope::platform
