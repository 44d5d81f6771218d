/*
 * Checks the preference stores, which keep byte values under string keys in a property-list file.
 * A store is opened by name, changed in memory with setData() and written out by synchronize();
 * opening it again shows what reached the disk. Python's plistlib plays the independent party that
 * writes files beforehand and reads results afterwards, so an error shared by the store's own
 * reader and writer cannot hide. Two situations are kept apart: a file that holds nothing usable
 * is replaced, while one whose entries cannot be carried over faithfully is refused and left as it
 * is.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/PreferenceStore.h"
#include "platform/TempHome.h"
#include "support/FaultInjection.h"

using namespace umbrascope;
using umbrascope::test::TempHome;
using umbrascope::test::bytesOf;
using umbrascope::test::runPython;
namespace fs = std::filesystem;

namespace {

// Prints "<key> <type> <value>" per entry, with bytes as text, as an independent reader sees it.
const char* kDumpPlist = R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    head = f.read(8); f.seek(0)
    root = plistlib.load(f)
print('binary' if head == b'bplist00' else 'xml', type(root).__name__)
for k in sorted(root):
    v = root[k]
    print(k, type(v).__name__, v.decode() if isinstance(v, bytes) else v)
)";

const char* kWritePlist = R"(
import plistlib, sys
fmt = plistlib.FMT_BINARY if sys.argv[2] == 'binary' else plistlib.FMT_XML
with open(sys.argv[1], 'wb') as f:
    plistlib.dump({'foreign': 'text value', 'count': 7, 'blob': b'abc',
                   'nested': {'Gr\u00fc\u00dfe': ['na\u00efve \u2713', -3, 2.5, 18446744073709551615]}}, f, fmt=fmt)
)";

}  // namespace

TEST(PreferenceStore, LocationsFollowTheConfigFolder) {
    TempHome home;
    EXPECT_EQ(platform::preferencesSuitePath("org.example.x"), home.config() / "org.example.x.plist");
    EXPECT_EQ(platform::modulePreferencesPath("org.example.x"), home.config() / "ByHost" / "org.example.x.plist");
    // A name must be a single plain path component. Otherwise "../escape" would put the file
    // outside the configuration folder.
    for (const char* bad : {"", ".", "..", "a/b", "../escape"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(platform::openPreferencesSuite(bad), nullptr);
        EXPECT_EQ(platform::openModulePreferences(bad), nullptr);
    }
}

TEST(PreferenceStore, WritesBinaryDictionaryThatAnIndependentReaderReads) {
    TempHome home;
    auto store = platform::openModulePreferences("org.example.mod");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->data("k"), std::nullopt);
    store->setData("k", bytesOf("{\"a\":1}"));
    // An empty value is still an entry. In the dump it appears as "empty bytes " with nothing
    // after the space, unlike a missing key, which reads as nullopt.
    store->setData("empty", {});
    EXPECT_EQ(store->data("k"), bytesOf("{\"a\":1}"));  // visible before the flush
    ASSERT_TRUE(store->synchronize());

    const fs::path file = platform::modulePreferencesPath("org.example.mod");
    EXPECT_EQ(runPython(kDumpPlist, {file.string()}),
              "binary dict\n"
              "empty bytes \n"
              "k bytes {\"a\":1}\n");
    // A newly opened store has no pending changes of its own, so this value comes from the file.
    EXPECT_EQ(platform::openModulePreferences("org.example.mod")->data("k"), bytesOf("{\"a\":1}"));
}

TEST(PreferenceStore, KeepsEntriesWrittenByOthersInEitherFormat) {
    for (const std::string format : {"binary", "xml"}) {
        SCOPED_TRACE(format);
        TempHome home;
        const fs::path file = platform::preferencesSuitePath("org.example.suite");
        fs::create_directories(file.parent_path());
        runPython(kWritePlist, {file.string(), format});

        auto store = platform::openPreferencesSuite("org.example.suite");
        EXPECT_EQ(store->data("blob"), bytesOf("abc"));
        // The entry exists but has another type, so it reads like a missing one. It must still
        // survive the flush below.
        EXPECT_EQ(store->data("foreign"), std::nullopt) << "a string is not a data value";
        store->setData("mine", bytesOf("v"));
        ASSERT_TRUE(store->synchronize());
        // The result is binary even when the file began as XML, and the entries the store did not
        // touch come back with their types and values unchanged.
        EXPECT_EQ(runPython(kDumpPlist, {file.string()}),
                  "binary dict\nblob bytes abc\ncount int 7\nforeign str text value\nmine bytes v\n"
                  "nested dict {'Gr\u00fc\u00dfe': ['na\u00efve \u2713', -3, 2.5, 18446744073709551615]}\n");
    }
}

TEST(PreferenceStore, UnreadableFileReadsEmptyAndIsReplacedOnWrite) {
    struct Case {
        const char* name;
        std::string contents;
    };
    // None of these yields a dictionary: two are no complete property list, one has an array at
    // its root and one has no bytes at all.
    const std::vector<Case> cases{
        {"garbage", "not a property list at all"},
        {"truncated binary", "bplist00\xd1\x01\x02"},
        {"array root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><data>YQ==</data></array></plist>"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const fs::path file = platform::preferencesSuitePath("s");
        ASSERT_TRUE(platform::writeFileAtomically(file, c.contents, {.createParents = true}));
        auto store = platform::openPreferencesSuite("s");
        EXPECT_EQ(store->data("k"), std::nullopt);
        // Succeeds because nothing is pending, so merely opening and flushing a store cannot
        // destroy a file it failed to understand.
        EXPECT_TRUE(store->synchronize());
        EXPECT_EQ(umbrascope::test::readText(file), c.contents) << "a flush without changes writes nothing";
        store->setData("k", bytesOf("x"));
        ASSERT_TRUE(store->synchronize());
        // The first eight bytes are the binary format's signature, so the old content was replaced
        // and not added to.
        EXPECT_EQ(umbrascope::test::readText(file).substr(0, 8), "bplist00");
        EXPECT_EQ(platform::openPreferencesSuite("s")->data("k"), bytesOf("x"));
    }
}

// Two processes sharing a store (previews and the screen-saver module) each write their own key.
TEST(PreferenceStore, InterleavedWritersKeepEachOthersKeys) {
    TempHome home;
    auto a = platform::openPreferencesSuite("shared");
    auto b = platform::openPreferencesSuite("shared");
    a->setData("settings", bytesOf("S1"));
    ASSERT_TRUE(a->synchronize());
    b->setData("state", bytesOf("P1"));  // b was opened before a wrote
    // The flush has to merge b's own change into what the file holds now. Writing out the contents
    // b saw when it was opened would drop "settings".
    ASSERT_TRUE(b->synchronize());
    a->setData("settings", bytesOf("S2"));
    // The same the other way round: a has not seen "state", yet its second flush must keep it.
    ASSERT_TRUE(a->synchronize());

    auto fresh = platform::openPreferencesSuite("shared");
    EXPECT_EQ(fresh->data("settings"), bytesOf("S2"));
    EXPECT_EQ(fresh->data("state"), bytesOf("P1"));
}

TEST(PreferenceStore, FailedFlushKeepsChangesAndReportsIt) {
    TempHome home;
    // A plain file where the configuration folder should be.
    ASSERT_TRUE(platform::writeFileAtomically(home.config(), "blocker"));
    auto store = platform::openModulePreferences("m");
    ASSERT_NE(store, nullptr);
    store->setData("k", bytesOf("v"));
    // The configuration folder cannot be made because a file has its name, so the flush fails
    // before there is a file to write.
    EXPECT_FALSE(store->synchronize());
    // The value stays readable after the failure, so the caller does not lose it by trying to
    // save.
    EXPECT_EQ(store->data("k"), bytesOf("v"));
}

// A dangling link planted where the lock file goes must not make the store create a file at the
// link's target; the write itself still goes through, unlocked.
TEST(PreferenceStore, LockFileLinkIsNotFollowed) {
    TempHome home;
    const fs::path file = platform::preferencesSuitePath("s");
    ASSERT_TRUE(platform::createDirectories(file.parent_path()));
    const fs::path target = home.root() / "planted-target";
    // The lock file sits beside the property list: for s.plist it is .s.plist.lock.
    const fs::path lock = file.parent_path() / ".s.plist.lock";
    fs::create_symlink(target, lock);
    auto store = platform::openPreferencesSuite("s");
    store->setData("k", bytesOf("v"));
    ASSERT_TRUE(store->synchronize());
    // symlink_status looks at the target path itself without following links, so any kind of entry
    // created there would show up.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "the link was followed";
    // The store must not clear the way by deleting or replacing the link either.
    EXPECT_TRUE(fs::is_symlink(lock));
    EXPECT_EQ(platform::openPreferencesSuite("s")->data("k"), bytesOf("v"));
}

TEST(PreferenceStore, FailedWriteReportsTheCause) {
    TempHome home;
    auto store = platform::openPreferencesSuite("s");
    store->setData("k", bytesOf("v"));
    // Set up after setData(), which only changes memory, so the first write to fail is the one
    // made by the flush.
    umbrascope::test::InjectedFault fault("write", ENOSPC);
    const auto synced = store->synchronize();
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error().code, ENOSPC);
    // The message names the preference file, so the user can tell which store was not saved.
    EXPECT_NE(synced.error().description.find(platform::preferencesSuitePath("s").string()), std::string::npos);
}

// Stores that the property-list library used to abort on, or whose entries it garbled when
// writing them back: they read as holding nothing of ours, and are never rewritten, so what
// others keep there survives.
TEST(PreferenceStore, DamagedOrForeignTextIsReadAsNothingAndNeverRewritten) {
    struct Case {
        const char* name;
        const char* python;  // writes the file named by sys.argv[1]
    };
    // Each file also holds a well-formed data entry under "k", so reading nullopt below shows that
    // the whole file is set aside and not just the odd entry. The accented letter next to the NUL
    // forces the string into UTF-16 in the binary format. ProviXer is swapped for a name of the
    // same eight bytes, which keeps the file's offsets valid and damages only the text.
    const std::vector<Case> cases{
        {"UTF-16 string holding a NUL",
         "import plistlib,sys; open(sys.argv[1],'wb').write(plistlib.dumps({'k': b'x', 'other': 'a\\x00\\u00e9'}, "
         "fmt=plistlib.FMT_BINARY))"},
        {"UTF-16 key holding a NUL",
         "import plistlib,sys; open(sys.argv[1],'wb').write(plistlib.dumps({'k': b'x', 'a\\x00\\u00e9': 1}, "
         "fmt=plistlib.FMT_BINARY))"},
        {"nested key that is not UTF-8",
         "import plistlib,sys; b=plistlib.dumps({'k': b'x', 'Section': {'ProviXer': 'p'}}, fmt=plistlib.FMT_BINARY); "
         "open(sys.argv[1],'wb').write(b.replace(b'ProviXer', b'Provi\\xe4er'))"},
        {"ISO-8859-1 XML",
         "import sys; open(sys.argv[1],'wb').write(b'<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
         "<plist version=\"1.0\"><dict><key>k</key><data>eA==</data><key>caf\\xe9</key><string>cr\\xe8me</string>"
         "<key>b</key><string>\\xe0 la</string></dict></plist>')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const fs::path file = platform::preferencesSuitePath("s");
        fs::create_directories(file.parent_path());
        runPython(c.python, {file.string()});
        const std::string before = umbrascope::test::readText(file);
        ASSERT_FALSE(before.empty());

        auto store = platform::openPreferencesSuite("s");
        EXPECT_EQ(store->data("k"), std::nullopt);
        // Saves twice because the change is still pending after the first refusal, and a retry
        // must not end up overwriting the file.
        for (int save = 0; save < 2; ++save) {
            store->setData("k", bytesOf("new"));
            const auto synced = store->synchronize();
            ASSERT_FALSE(synced);
            // A code of its own lets callers tell this refusal from an ordinary failure to write.
            EXPECT_EQ(synced.error().code, platform::kPropertyListUnsupported);
            EXPECT_NE(synced.error().description.find(file.string()), std::string::npos);
        }
        // Compares the raw text, so even a rewrite with equal meaning would be noticed.
        EXPECT_EQ(umbrascope::test::readText(file), before);
    }
}
