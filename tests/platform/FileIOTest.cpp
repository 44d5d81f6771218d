#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "platform/FileIO.h"
#include "platform/TempHome.h"

using namespace umbrascope;
using umbrascope::test::readText;
using umbrascope::test::TempHome;
namespace fs = std::filesystem;

namespace {

std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicWrite, ReplacesWholeFileAndLeavesNoTemporaries) {
    TempHome home;
    const fs::path file = home.root() / "doc.json";
    ASSERT_TRUE(platform::writeFileAtomically(file, std::string(5000, 'x')));
    ASSERT_TRUE(platform::writeFileAtomically(file, "short"));
    EXPECT_EQ(readText(file), "short");
    ASSERT_TRUE(platform::writeFileAtomically(file, ""));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(entriesIn(home.root()), 1u);
}

TEST(AtomicWrite, FolderCreatedOnlyWhenAsked) {
    TempHome home;
    const fs::path file = home.root() / "a" / "b" / "c.json";
    EXPECT_FALSE(platform::writeFileAtomically(file, "{}"));
    EXPECT_FALSE(fs::exists(home.root() / "a"));
    EXPECT_TRUE(platform::writeFileAtomically(file, "{}", {.createParents = true}));
    EXPECT_EQ(readText(file), "{}");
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
    EXPECT_FALSE(platform::createDirectories(blocker));
    // A folder where the file should be.
    fs::create_directory(home.root() / "dir.json");
    EXPECT_FALSE(platform::writeFileAtomically(home.root() / "dir.json", "{}"));
    EXPECT_EQ(readText(blocker), "keep");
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
    ASSERT_TRUE(platform::writeFileAtomically(file, "new"));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const fs::path elsewhere = home.root() / "elsewhere.txt";
    ASSERT_TRUE(platform::writeFileAtomically(elsewhere, "untouched"));
    const fs::path link = home.root() / "link.json";
    fs::create_symlink(elsewhere, link);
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
    const std::string large = "{\"pad\":\"" + std::string(256 * 1024, 'p') + "\"}";
    ASSERT_TRUE(platform::writeFileAtomically(file, small));

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 400; ++i) platform::writeFileAtomically(file, i % 2 ? small : large);
        done = true;
    });
    std::size_t reads = 0, torn = 0;
    while (!done || reads < 100) {
        const auto bytes = platform::readFile(file);
        const std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
        if (text != small && text != large) ++torn;
        ++reads;
        if (done && reads >= 100) break;
    }
    writer.join();
    EXPECT_EQ(torn, 0u) << "of " << reads << " reads";
}
