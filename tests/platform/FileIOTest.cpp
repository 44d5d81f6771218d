/*
 * Checks whole-file writing, reading and folder creation on a real temporary folder. Failures come
 * either from obstacles in the file system, such as a plain file where a folder is needed, or from
 * InjectedFault, which makes a named system call fail with a chosen errno. Most write tests end
 * with the same two questions: does the target hold exactly the old or the new content, and is the
 * number of entries in the folder right, which would give away a forgotten temporary.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/FileIO.h"
#include "platform/TempHome.h"
#include "support/FaultInjection.h"

using namespace umbrascope;
using umbrascope::test::InjectedFault;
using umbrascope::test::TempHome;
using umbrascope::test::readText;
namespace fs = std::filesystem;

namespace {

// Counts direct children only. Hidden names are included, which matters because the temporaries
// begin with a dot.
std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicWrite, ReplacesWholeFileAndLeavesNoTemporaries) {
    TempHome home;
    const fs::path file = home.root() / "doc.json";
    ASSERT_TRUE(platform::writeFileAtomically(file, std::string(5000, 'x')));
    // Five bytes over 5000: an overwrite that did not shorten the file would leave a tail of x
    // behind.
    ASSERT_TRUE(platform::writeFileAtomically(file, "short"));
    EXPECT_EQ(readText(file), "short");
    // Empty content is a valid document and must leave an existing file of size 0, not a missing
    // one.
    ASSERT_TRUE(platform::writeFileAtomically(file, ""));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(entriesIn(home.root()), 1u);
}

TEST(AtomicWrite, FolderCreatedOnlyWhenAsked) {
    TempHome home;
    const fs::path file = home.root() / "a" / "b" / "c.json";
    EXPECT_FALSE(platform::writeFileAtomically(file, "{}"));
    // A refused write must not leave half of the folder chain behind.
    EXPECT_FALSE(fs::exists(home.root() / "a"));
    EXPECT_TRUE(platform::writeFileAtomically(file, "{}", {.createParents = true}));
    EXPECT_EQ(readText(file), "{}");
    // The parents and the file exist by now, so asking for them again must not count as an error.
    // This call also covers a successful durable write.
    EXPECT_TRUE(platform::writeFileAtomically(file, "[]", {.createParents = true, .durable = true}));
    EXPECT_EQ(readText(file), "[]");
}

TEST(AtomicWrite, FailureLeavesTargetAndFolderAsTheyWere) {
    TempHome home;
    const fs::path blocker = home.root() / "plain-file";
    ASSERT_TRUE(platform::writeFileAtomically(blocker, "keep"));
    // A file where a folder is needed: fails for root too, unlike permission bits.
    EXPECT_FALSE(platform::writeFileAtomically(blocker / "x.json", "{}"));
    EXPECT_FALSE(platform::writeFileAtomically(blocker / "sub" / "x.json", "{}", {.createParents = true}));
    // The path exists but is no folder, so "already there" must not be taken for success.
    EXPECT_FALSE(platform::createDirectories(blocker));
    // A folder where the file should be.
    fs::create_directory(home.root() / "dir.json");
    // The folder holding the target is writable here, so a temporary can be made and the obstacle
    // is the target itself. The entry count below shows that nothing stays behind after such a
    // late failure.
    EXPECT_FALSE(platform::writeFileAtomically(home.root() / "dir.json", "{}"));
    EXPECT_EQ(readText(blocker), "keep");
    // The two entries are plain-file and dir.json.
    EXPECT_EQ(entriesIn(home.root()), 2u);
}

TEST(AtomicWrite, KeepsPermissionsAndReplacesLinksInsteadOfFollowing) {
    TempHome home;
    const fs::path file = home.root() / "private.plist";
    ASSERT_TRUE(platform::writeFileAtomically(file, "old"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ::chmod(file.c_str(), 0600);
    // The replacement is a new file, so the mode has to be carried over from the old one. Without
    // that, a file narrowed to 0600 would fall back to 0644 and become readable by others on its
    // next save.
    ASSERT_TRUE(platform::writeFileAtomically(file, "new"));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const fs::path elsewhere = home.root() / "elsewhere.txt";
    ASSERT_TRUE(platform::writeFileAtomically(elsewhere, "untouched"));
    const fs::path link = home.root() / "link.json";
    fs::create_symlink(elsewhere, link);
    // Renaming over a link replaces the link itself. Opening the path for writing would have gone
    // through it and changed elsewhere.txt.
    ASSERT_TRUE(platform::writeFileAtomically(link, "replaced"));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(readText(link), "replaced");
    EXPECT_EQ(readText(elsewhere), "untouched");
}

// A reader racing a writer sees one whole document or the other, never a torn or empty file.
TEST(AtomicWrite, ConcurrentReaderNeverSeesPartialDocument) {
    TempHome home;
    const fs::path file = home.root() / "settings.json";
    const std::string small = "{\"speed\":1}";
    // The two documents differ greatly in length, and the large one takes long enough to write
    // that a reader would have a chance to catch an in-place write halfway.
    const std::string large = "{\"pad\":\"" + std::string(256 * 1024, 'p') + "\"}";
    ASSERT_TRUE(platform::writeFileAtomically(file, small));

    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Even rounds write the large document and odd rounds the small one, so the content
        // changes on each pass and the last round, 399, leaves the small one.
        for (int i = 0; i < 400; ++i) (void)platform::writeFileAtomically(file, i % 2 ? small : large);
        done = true;
    });
    std::size_t reads = 0, torn = 0;
    // Reads for as long as the writer works, and at least 100 times even if the writer finishes
    // first.
    while (!done || reads < 100) {
        const auto bytes = platform::readFile(file);
        // A failed read becomes a text that equals neither document, so a moment in which the file
        // is absent counts as torn too.
        const std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
        if (text != small && text != large) ++torn;
        ++reads;
        if (done && reads >= 100) break;
    }
    writer.join();
    EXPECT_EQ(torn, 0u) << "of " << reads << " reads";
}

// Every failing step of a write reports the target, the system's reason and the errno, leaves
// the old content in place and leaves no temporary behind.
struct WriteFault {
    // The system call to fail, by the name the fault hook is given. It doubles as the test's name
    // suffix, so it must be unique among the rows and made of letters, digits or underscores.
    const char* call;
    int errnum;
    // Set for the fdatasync row, the step that belongs to a durable write; without it the fault
    // would have nothing to hit.
    bool durable;
};

class AtomicWriteFault : public ::testing::TestWithParam<WriteFault> {};

TEST_P(AtomicWriteFault, ReportsTheCallersPathAndReasonAndKeepsTheOldFile) {
    const WriteFault& c = GetParam();
    TempHome home;
    const fs::path file = home.root() / "doc.json";
    // Written before the fault is set up, so that there is old content to lose.
    ASSERT_TRUE(platform::writeFileAtomically(file, "old"));
    {
        InjectedFault fault(c.call, c.errnum);
        const auto written = platform::writeFileAtomically(file, "new", {.durable = c.durable});
        ASSERT_FALSE(written);
        // Guards the row itself: if the writer stopped making this call, the fault would not fire
        // and the row would prove nothing.
        EXPECT_GT(fault.injected(), 0);
        EXPECT_EQ(written.error().domain, "POSIX");
        EXPECT_EQ(written.error().code, c.errnum);
        // The caller knows the target, not the temporary. A message naming only the temporary
        // would not match, since its file name has a dot in front of doc.json.
        EXPECT_NE(written.error().description.find(file.string()), std::string::npos) << written.error().description;
        EXPECT_NE(written.error().description.find(std::generic_category().message(c.errnum)), std::string::npos)
            << written.error().description;
    }
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(entriesIn(home.root()), 1u) << "a temporary was left behind";
}

// One row for each step from making the temporary to renaming it. Close is among them because some
// file systems report a full disk or quota only at that point.
INSTANTIATE_TEST_SUITE_P(EachStep, AtomicWriteFault,
                         ::testing::Values(WriteFault{"mkostemp", EACCES, false}, WriteFault{"fchmod", EPERM, false},
                                           WriteFault{"write", ENOSPC, false}, WriteFault{"fdatasync", EIO, true},
                                           WriteFault{"close", EDQUOT, false}, WriteFault{"rename", EACCES, false}),
                         [](const ::testing::TestParamInfo<WriteFault>& p) { return std::string(p.param.call); });

TEST(AtomicWrite, InterruptedCallsAreRetried) {
    TempHome home;
    const fs::path file = home.root() / "doc.json";
    const std::string big(300 * 1024, 'b');
    {
        // The first three writes are interrupted and later ones go through. The exact count below
        // shows that the loop carried on after each interruption instead of giving up or reporting
        // it.
        InjectedFault fault("write", EINTR, 3);
        ASSERT_TRUE(platform::writeFileAtomically(file, big));
        EXPECT_EQ(fault.injected(), 3);
    }
    {
        InjectedFault fault("read", EINTR, 2);
        const auto bytes = platform::readFile(file);
        ASSERT_TRUE(bytes);
        // Comparing the size shows that the interrupted reads neither ended the file early nor
        // added anything.
        EXPECT_EQ(bytes->size(), big.size());
        EXPECT_EQ(fault.injected(), 2);
    }
}

TEST(ReadFile, FailuresNameThePathAndTheReason) {
    TempHome home;
    const fs::path file = home.root() / "doc.json";
    ASSERT_TRUE(platform::writeFileAtomically(file, "x"));
    struct Case {
        const char* call;
        int errnum;
    };
    // Both steps of a read are made to fail in turn: open before any byte is seen, read after the
    // file is already open.
    for (const Case c : {Case{"open", EACCES}, Case{"read", EIO}}) {
        SCOPED_TRACE(c.call);
        InjectedFault fault(c.call, c.errnum);
        const auto bytes = platform::readFile(file);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().code, c.errnum);
        EXPECT_NE(bytes.error().description.find(file.string()), std::string::npos);
    }
    EXPECT_EQ(platform::readFile(home.root() / "missing").error().code, ENOENT);
    // A folder can be opened for reading on Linux and fails only when read, so EISDIR has to
    // survive from that later step.
    EXPECT_EQ(platform::readFile(home.root()).error().code, EISDIR);

    // With mkdir failing, the first missing level, a, cannot be made, and the error has to lead
    // back to that path.
    InjectedFault fault("mkdir", EACCES);
    const auto made = platform::createDirectories(home.root() / "a" / "b");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().code, EACCES);
    EXPECT_NE(made.error().description.find((home.root() / "a").string()), std::string::npos);
}

// A writer killed between making its temporary and renaming it leaves the temporary behind; the
// next write of the same file removes it once it is old enough to be abandoned, and leaves
// young temporaries (a writer still at work) and other files alone.
TEST(AtomicWrite, NextWriteRemovesTemporariesOfAKilledWriter) {
    TempHome home;
    const fs::path file = home.root() / "settings.json";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Installed after the fork, so it lives in the child's copy of memory and the parent's own
        // writes are unaffected. The kill comes just before the rename, when the temporary is
        // complete but the target does not exist yet.
        platform::sys::setFaultHook([](std::string_view call) {
            if (call == "rename") ::raise(SIGKILL);
            return 0;
        });
        (void)platform::writeFileAtomically(file, "lost");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure the child died at the rename. Had the hook not fired, the child would have left
    // through _exit and there would be no orphan to test.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // With a single entry in the folder, the iterator below can only be pointing at the orphan.
    ASSERT_EQ(entriesIn(home.root()), 1u);
    const fs::path orphan = fs::directory_iterator(home.root())->path();
    EXPECT_TRUE(platform::isTemporaryNameFor(orphan.filename().string(), "settings.json")) << orphan;

    // Each of these three differs from the orphan in one respect: the first is recent, the second
    // belongs to another target, and the third ends in a character that a generated suffix does
    // not contain.
    const fs::path young = home.root() / ".settings.json.Ab12Cd";
    const fs::path otherTarget = home.root() / ".state.json.Ab12Cd";
    const fs::path lookalike = home.root() / ".settings.json.Ab12C-";
    for (const auto& p : {young, otherTarget, lookalike}) ASSERT_TRUE(platform::writeFileAtomically(p, "x"));
    const auto twoMinutesAgo = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    // Has to come after the writes above, since writing sets a fresh modification time. The young
    // file is left out on purpose, so that its age is the only thing protecting it.
    for (const auto& p : {orphan, otherTarget, lookalike}) fs::last_write_time(p, twoMinutesAgo);

    ASSERT_TRUE(platform::writeFileAtomically(file, "kept"));
    EXPECT_FALSE(fs::exists(orphan));
    for (const auto& p : {young, otherTarget, lookalike}) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(readText(file), "kept");
}
