/*
 * Feeds metadata JSON and coefficient bytes to the dataset loader and checks what comes out.
 * loadFrom reads both files from a folder, while fromBytes takes their contents, which lets tests
 * build documents in memory. A broken document or a missing file yields one fixed empty library,
 * not a partial one. Smaller flaws are tolerated: a colour without hex digits reads as black, and
 * a scale that isn't positive becomes 1000.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/FileIO.h"
#include "shapes/VyrnDataset.h"

using namespace umbrascope;
namespace fs = std::filesystem;

namespace {

const fs::path kLibraryFixtures = fs::path(UMBRASCOPE_FIXTURES_DIR) / "library";

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> goodCoefficients() { return *platform::readFile(kLibraryFixtures / "good" / "vyrn.bin"); }

// The empty library keeps usable parameters: stride is 4 × order, so 4 × 32 = 128, and the divisor
// is 1000, not 0.
void expectEmptyLibrary(const VyrnDataset& d, const std::string& why) {
    EXPECT_EQ(d.count, 0) << why;
    EXPECT_EQ(d.order, 32) << why;
    EXPECT_EQ(d.stride, 128) << why;
    EXPECT_EQ(d.scaleDiv, 1000.0) << why;
    EXPECT_TRUE(d.items.empty()) << why;
    EXPECT_TRUE(d.rawCoeffs.empty()) << why;
}

// Starts from one creature of order 1, which needs 4 coefficients, and applies a JSON merge patch.
// Such a patch merges objects member by member but replaces an array whole, so a patch with items
// has to spell out complete entries.
std::string metaWith(const nlohmann::json& patch) {
    nlohmann::json doc = {{"count", 1}, {"order", 1}, {"scale", 1000},
                          {"items", {{{"id", 7}, {"name", "Nib"}, {"c1", "#000001"}, {"c2", "#000002"}}}}};
    doc.merge_patch(patch);
    return doc.dump();
}

}  // namespace

struct ColourCase {
    std::string text;
    RGBColor expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ColourCase. The quotes make leading spaces visible in the output.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ColourText : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourText, ReadsTheHexNumberAfterTrimming) {
    EXPECT_EQ(VyrnDataset::parseColor(GetParam().text), GetParam().expected);
}

// After trimming and an optional 0x, hex digits are read up to the first other character, and the
// low 24 bits are the colour. So 12ab is 0x0012AB, giving 0, 18, 171; #1FF5400 loses its leading
// 1; #ff54zz00 stops at 0xFF54.
INSTANTIATE_TEST_SUITE_P(
    VyrnDataset, ColourText,
    ::testing::Values(ColourCase{"#FF5400", {255, 84, 0}}, ColourCase{"ff5400", {255, 84, 0}},
                      ColourCase{"0xff5400", {255, 84, 0}}, ColourCase{"0XFF5400", {255, 84, 0}},
                      ColourCase{"  #ff5400;", {255, 84, 0}}, ColourCase{"12ab", {0, 18, 171}},
                      ColourCase{"#1FF5400", {255, 84, 0}}, ColourCase{"", {0, 0, 0}}, ColourCase{"#zz", {0, 0, 0}},
                      ColourCase{"#ff54zz00", {0, 0xff, 0x54}},
                      // Non-ASCII punctuation is trimmed too; letters, marks and digits of any
                      // script are not, so a colour text starting with one reads as 0.
                      ColourCase{"\u2022ff5400\u2026", {255, 84, 0}}, ColourCase{"\u00e9ff5400", {0, 0, 0}},
                      ColourCase{"\u00b2ff5400", {0, 0, 0}}, ColourCase{"\u00bdff5400", {0, 0, 0}},
                      ColourCase{"\u0483ff5400", {0, 0, 0}}, ColourCase{"\U0001D165ff5400", {0, 0, 0}},
                      ColourCase{"\u0663ff5400", {0, 0, 0}}, ColourCase{"\U0001F600ff5400", {255, 84, 0}},
                      // Too many digits read as the largest number: all ones, not the low
                      // digits a wrapping reader would keep (0x0EF012 here).
                      ColourCase{"#123456789ABCDEF012", {255, 255, 255}}));

TEST(VyrnDataset, LoadsTheGoodFixture) {
    const auto d = VyrnDataset::loadFrom(kLibraryFixtures / "good");
    ASSERT_EQ(d->count, 3);
    EXPECT_EQ(d->order, 2);
    EXPECT_EQ(d->stride, 8);
    EXPECT_EQ(d->scaleDiv, 250.0);
    ASSERT_EQ(d->items.size(), 3u);
    // The index is the position in the document and is unrelated to the id: index 0 has id 25.
    EXPECT_EQ(d->items[0], (VyrnItem{0, 25, "Frillo", {255, 84, 0}, {255, 255, 255}, {1, 2}}));
    EXPECT_EQ(d->items[1], (VyrnItem{1, 1, "Brisk", {0, 18, 171}, {0, 0, 0}, {}}));
    EXPECT_EQ(d->items[2], (VyrnItem{2, 4, "Mossel", {0, 255, 0}, {0, 0, 255}, {}}));
    ASSERT_EQ(d->rawCoeffs.size(), 24u);
    // Creature 2's record starts at value 2 × stride.
    EXPECT_EQ(d->rawCoeffs[16], 750);
    // Values stay as stored, signed and not divided by the scale of 250. Index 23 is the last of 3
    // × 8.
    EXPECT_EQ(d->rawCoeffs[19], -7);
    EXPECT_EQ(d->rawCoeffs[23], 2);
}

TEST(VyrnDataset, EveryBrokenDocumentGivesTheEmptyLibrary) {
    // The same good coefficients go with each document, so an empty result has to come from the
    // metadata.
    const auto coeffs = goodCoefficients();
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(kLibraryFixtures / "broken")) {
        const auto meta = platform::readFile(entry.path());
        ASSERT_TRUE(meta);
        expectEmptyLibrary(*VyrnDataset::fromBytes(*meta, coeffs), entry.path().filename().string());
        ++seen;
    }
    // Without this, an empty folder would pass.
    EXPECT_GT(seen, 0);
}

TEST(VyrnDataset, MissingFilesGiveTheEmptyLibrary) {
    const fs::path dir = fs::temp_directory_path() / "umbrascope-dataset-missing";
    fs::remove_all(dir);
    fs::create_directories(dir);
    expectEmptyLibrary(*VyrnDataset::loadFrom(dir), "no files");
    fs::copy_file(kLibraryFixtures / "good" / "vyrn-meta.json", dir / "vyrn-meta.json");
    expectEmptyLibrary(*VyrnDataset::loadFrom(dir), "no coefficient file");
    // Removed before the other file arrives, or the folder would hold the complete good pair.
    fs::remove(dir / "vyrn-meta.json");
    fs::copy_file(kLibraryFixtures / "good" / "vyrn.bin", dir / "vyrn.bin");
    expectEmptyLibrary(*VyrnDataset::loadFrom(dir), "no metadata");
    fs::remove_all(dir);
}

TEST(VyrnDataset, DocumentRules) {
    const std::vector<std::uint8_t> twoValues{1, 0, 2, 0};  // order 1 needs 4 values
    const std::vector<std::uint8_t> fourValues{1, 0, 2, 0, 3, 0, 4, 0};
    struct Case {
        const char* name;
        nlohmann::json patch;
        double scaleDiv;
    };
    // A zero or negative scale is replaced, not refused: the creature still loads.
    const std::vector<Case> cases{
        {"negative scale", {{"scale", -5}}, 1000},
        {"zero scale", {{"scale", 0}}, 1000},
        {"fractional scale", {{"scale", 250.5}}, 250.5},
        {"scale 250", {{"scale", 250}}, 250},
    };
    for (const auto& c : cases) {
        const auto d = VyrnDataset::fromBytes(bytesOf(metaWith(c.patch)), fourValues);
        EXPECT_EQ(d->count, 1) << c.name;
        EXPECT_EQ(d->scaleDiv, c.scaleDiv) << c.name;
    }
    expectEmptyLibrary(*VyrnDataset::fromBytes(bytesOf(metaWith({})), twoValues), "too few coefficients");
    // An empty library document is consistent.
    const auto none = VyrnDataset::fromBytes(bytesOf(R"({"count":0,"order":8,"scale":1,"items":[]})"), {});
    EXPECT_EQ(none->count, 0);
    EXPECT_EQ(none->stride, 32);
}

// One integer rule for the library and the settings and playback documents: a JSON number
// with no fraction that fits 64 bits.
TEST(VyrnDataset, IntegersFollowTheDocumentsRule) {
    const std::vector<std::uint8_t> fourValues{1, 0, 2, 0, 3, 0, 4, 0};
    auto entry = [](nlohmann::json patch) {
        nlohmann::json e = {{"id", 7}, {"name", "Nib"}, {"c1", "#000001"}, {"c2", "#000002"}};
        e.merge_patch(patch);
        return nlohmann::json{{"items", {e}}};
    };
    const auto whole = VyrnDataset::fromBytes(bytesOf(metaWith({{"count", 1.0}, {"order", 1e0}})), fourValues);
    EXPECT_EQ(whole->count, 1);
    EXPECT_EQ(whole->order, 1);
    // Entries of near aren't checked against the count: 1 and -2 both lie outside a library of one
    // creature yet are kept, so code that indexes with them can't assume they are in range.
    const auto ids = VyrnDataset::fromBytes(bytesOf(metaWith(entry({{"id", 7.0}, {"near", {1.0, -2}}}))), fourValues);
    ASSERT_EQ(ids->count, 1);
    EXPECT_EQ(ids->items[0].id, 7);
    EXPECT_EQ(ids->items[0].near, (std::vector<std::int64_t>{1, -2}));
    // This is 2^32 + 1, which would turn into 1 if cut to 32 bits.
    const auto big = VyrnDataset::fromBytes(bytesOf(metaWith(entry({{"id", 4294967297}}))), fourValues);
    ASSERT_EQ(big->count, 1);
    EXPECT_EQ(big->items[0].id, 4294967297);
    // The first is 2^63, one above the largest signed 64-bit value; one such id empties the whole
    // library.
    for (const nlohmann::json& bad : {nlohmann::json(9223372036854775808u), nlohmann::json(7.5), nlohmann::json(1e19)}) {
        SCOPED_TRACE(bad.dump());
        expectEmptyLibrary(*VyrnDataset::fromBytes(bytesOf(metaWith(entry({{"id", bad}}))), fourValues), bad.dump());
    }
}

TEST(VyrnDataset, CoefficientFileReading) {
    // Order 8 gives stride 32; a file of 7 bytes gives 3 values and ignores the last byte.
    const std::string meta = R"({"count":0,"order":8,"scale":1,"items":[]})";
    // Little-endian pairs: 01 00 is 1, ff ff is -1, 00 80 is -32768, and 7f has no partner. A
    // count of 0 needs no coefficients, and the surplus values are kept.
    const std::vector<std::uint8_t> seven{0x01, 0x00, 0xff, 0xff, 0x00, 0x80, 0x7f};
    const auto d = VyrnDataset::fromBytes(bytesOf(meta), seven);
    EXPECT_EQ(d->stride, 32);
    EXPECT_EQ(d->rawCoeffs, (std::vector<std::int16_t>{1, -1, -32768}));
    EXPECT_TRUE(VyrnDataset::fromBytes(bytesOf(meta), std::vector<std::uint8_t>{9})->rawCoeffs.empty());
}

TEST(VyrnDataset, ResourceLookupPrefersTheComponentFolder) {
    // Test executables run from the build tree's bin/, whose resources/ is the application's.
    const fs::path dir = VyrnDataset::locateResourceBundle();
    // Compares the last path component alone, so the location of the build tree doesn't matter.
    EXPECT_EQ(dir.filename(), "resources");
}
