// The macOS wallpaper store as data: patching its idle choices and reading the module they
// name, checked through python3's plistlib. (Only macOS builds write the real store.)
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "install/InstallTestSupport.h"
#include "install/WallpaperStore.h"
#include "platform/FileIO.h"

namespace umbrascope {
namespace {

using namespace testing;
using nlohmann::json;

// The space is percent-encoded and there is no trailing slash. The patch test compares this text
// as it stands, so the patch must store the URL without re-encoding or tidying it.
constexpr const char* kModuleUrl = "file:///Users/someone/Library/Screen%20Savers/Umbrascope.saver";

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Patches a fixture store and returns plistlib's view of the result (written to dir).
json patched(const std::string& fixture, const fs::path& dir) {
    const auto bytes = platform::readFile(fixtures / fixture);
    EXPECT_TRUE(bytes);
    const fs::path file = dir / "Index.plist";
    const auto out = install::wallpaperstore::patchedStore(*bytes, kModuleUrl, file);
    EXPECT_TRUE(out);
    EXPECT_TRUE(platform::writeFileAtomically(file, std::span<const std::uint8_t>(*out)));
    return plistlibView(file);
}

struct PatchCase {
    const char* name;
    const char* fixture;
    // Each pointer leaves out the "/root" in front and the "/Idle" behind, which the test adds:
    // "/SystemDefault" is looked up as "/root/SystemDefault/Idle".
    std::vector<std::string> patchedSections;  // JSON pointers into the store
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as PatchCase. It makes a failing row print its name instead of raw bytes.
void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

class StorePatchingTable : public ::testing::TestWithParam<PatchCase> {};

// First checks what the patch must write in each listed section, then erases exactly those keys
// from both documents and compares what is left. A section that is patched but not listed keeps
// its new values and fails the last comparison, so the list in each row must be complete.
TEST_P(StorePatchingTable, PatchesFirstIdleChoiceOfEachSectionAndKeepsTheRest) {
    const PatchCase& c = GetParam();
    TempHome home;
    json before = plistlibView(fixtures / c.fixture);
    ASSERT_FALSE(before.is_null());
    // The two clock readings bracket the patch, which gives the range that the new LastSet and
    // LastUse stamps must fall in.
    const double t0 = nowSeconds();
    json after = patched(c.fixture, home.root());
    const double t1 = nowSeconds();
    ASSERT_FALSE(after.is_null()) << "plistlib cannot read the patched store";
    EXPECT_EQ(after["format"], "binary");
    const json expectedConfiguration = {{"module", {{"relative", kModuleUrl}}}};

    for (const std::string& section : c.patchedSections) {
        SCOPED_TRACE(section);
        const json::json_pointer idle("/root" + section + "/Idle");
        // at() throws when a step of the path is missing, so a section that has lost its Idle or
        // its choices fails the test instead of being passed over.
        const json& choice = after.at(idle / "Content" / "Choices" / 0);
        EXPECT_EQ(choice.at("Provider"), "com.apple.wallpaper.choice.screen-saver");
        // The configuration is a property list stored as data inside the store. The view offers it
        // both parsed, under "$plist", and as text of the raw bytes, under "$data".
        EXPECT_EQ(choice.at("Configuration").at("$plist"), expectedConfiguration);
        EXPECT_TRUE(choice.at("Configuration").at("$data").get<std::string>().starts_with("62706c6973743030"))
            << "the configuration is a binary property list";
        // One second of slack on either side leaves room for stamps kept in whole seconds.
        for (const char* stamp : {"LastSet", "LastUse"}) {
            const double t = after.at(idle / stamp).at("$date");
            EXPECT_GE(t, t0 - 1) << stamp;
            EXPECT_LE(t, t1 + 1) << stamp;
        }
        // Take away what the patch may change; the rest must be as it was.
        for (json* doc : {&before, &after}) {
            json& d = doc->at(idle);
            // contains() comes first because operator[] on a non-const json object inserts a
            // missing key, which would alter the documents about to be compared.
            if (d.contains("Content") && !d["Content"]["Choices"].empty()) {
                d["Content"]["Choices"][0].erase("Provider");
                d["Content"]["Choices"][0].erase("Configuration");
            }
            // Erasing an absent key does nothing, so a section that had no stamps before the patch
            // compares equal too.
            d.erase("LastSet");
            d.erase("LastUse");
        }
    }
    // Only "root" is compared, as "format" may differ: the XML fixture also comes out binary.
    EXPECT_EQ(after["root"], before["root"]) << "keys and sections outside the patch changed";
}

INSTANTIATE_TEST_SUITE_P(
    , StorePatchingTable,
    ::testing::Values(PatchCase{"SevenSectionsXml", "store-sections.xml",
                     {"/AllSpacesAndDisplays", "/SystemDefault", "/Displays/display-1", "/Displays/display-2",
                      "/Spaces/space-1/Default", "/Spaces/space-1/Displays/display-1", "/Spaces/space-2/Default",
                      "/Spaces/space-2/Displays/display-2"}},
           PatchCase{"SevenSectionsBinary", "store-sections.bplist",
                     {"/AllSpacesAndDisplays", "/SystemDefault", "/Displays/display-1", "/Displays/display-2",
                      "/Spaces/space-1/Default", "/Spaces/space-1/Displays/display-1", "/Spaces/space-2/Default",
                      "/Spaces/space-2/Displays/display-2"}},
           // Empty choices and a section without "Idle" stay; a display map holding a string is
           // skipped whole; the space's sections are still patched.
           PatchCase{"EmptyChoicesMissingIdleAndBadDisplayMap", "store-mixed.bplist",
                     {"/Spaces/space-1/Default", "/Spaces/space-1/Displays/display-1"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StorePatching, OnlyTheFirstChoiceChanges) {
    TempHome home;
    const json before = plistlibView(fixtures / "store-sections.xml");
    const json after = patched("store-sections.xml", home.root());
    const json::json_pointer choices("/root/AllSpacesAndDisplays/Idle/Content/Choices");
    // Two choices are needed here: index 0 shows that the other keys of a patched choice survive,
    // index 1 that a later choice is left alone.
    ASSERT_EQ(after.at(choices).size(), 2u);
    EXPECT_EQ(after.at(choices / 1), before.at(choices / 1));
    EXPECT_EQ(after.at(choices / 0 / "Keep"), before.at(choices / 0 / "Keep"));
    EXPECT_EQ(after.at(choices / 0 / "Files"), before.at(choices / 0 / "Files"));
}

struct ModuleCase {
    const char* name;
    const char* fixture;
    // Holds nullopt where no module can be read, which is a different result from an empty string.
    std::optional<std::string> module;
};
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class IdleModuleTable : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(IdleModuleTable, ReadsTheFirstIdleChoiceAsStored) {
    const auto& c = GetParam();
    const auto bytes = platform::readFile(fixtures / c.fixture);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(install::wallpaperstore::idleModule(*bytes), c.module);
}

// The first three rows show that the URL is returned as stored, with its trailing slash, its
// capitals or another saver's name, so callers that compare modules have to allow for such
// differences. The last three show that an empty choice list, bytes that are no property list and
// a root of the wrong type give nullopt.
INSTANTIATE_TEST_SUITE_P(
    , IdleModuleTable,
    ::testing::Values(ModuleCase{"TrailingSlashKept", "status-trailing-slash.bplist",
                      "file:///Users/someone/Library/Screen%20Savers/Umbrascope.saver/"},
           ModuleCase{"UpperCaseElsewhere", "status-upper-case-elsewhere.xml", "file:///opt/Shared%20Savers/UMBRASCOPE.SAVER"},
           ModuleCase{"AnotherSaver", "status-other-saver.bplist", "file:///Users/someone/Library/Screen%20Savers/Drift.saver"},
           ModuleCase{"EmptyChoices", "status-empty-choices.bplist", std::nullopt},
           ModuleCase{"NotAPropertyList", "store-not-plist.bplist", std::nullopt},
           ModuleCase{"RootArray", "store-root-array.bplist", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace umbrascope
