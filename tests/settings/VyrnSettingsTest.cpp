/*
 * Pins down the plain settings value: its defaults, its equality, the four presets, and the names
 * and labels of its enums. Presets are applied on top of a settings value, and matchingPresetID()
 * works the other way, finding the preset whose values the settings currently hold. Most of the
 * tests go back and forth between these two, changing single members to see which of them count
 * towards a match.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/VyrnSettings.h"

using namespace umbrascope;

namespace {

// An unknown id applies nothing and returns s as it came in. Members that a preset does not set
// keep their value from s, which is the defaults unless the caller passes something else.
VyrnSettings withPreset(const std::string& id, VyrnSettings s = {}) {
    for (const auto& p : VyrnSettings::presets())
        if (p.id == id) p.apply(s);
    return s;
}

}  // namespace

TEST(VyrnSettings, DefaultsAreTheDocumentedValues) {
    const VyrnSettings s;
    EXPECT_EQ(s, VyrnSettings::defaultSettings());
    EXPECT_EQ(s.poolMode, PoolMode::all);
    EXPECT_EQ(s.selectedGenerations, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(s.order, PlaybackOrder::closest);
    EXPECT_EQ(s.customStrand1, (RGBColor{255, 84, 0}));
    EXPECT_EQ(s.customBackground, (RGBColor{12, 12, 14}));
    EXPECT_FALSE(s.glowEnabled);
    EXPECT_FALSE(s.showName);
    EXPECT_TRUE(s.showDexNumber);
    EXPECT_EQ(s.hudPosition, HudPosition::bottomLeft);
    // Untouched settings already count as a preset, which is why the cases further down that
    // change one member start from "classic".
    EXPECT_EQ(s.matchingPresetID(), "classic");
}

TEST(VyrnSettings, EqualityIsExact) {
    VyrnSettings a, b;
    // The order of the list counts, so the same generations in another order make the settings
    // different.
    a.selectedGenerations = {1, 2};
    b.selectedGenerations = {2, 1};
    EXPECT_NE(a, b);

    a = b = VyrnSettings{};
    a.speed = -0.0;
    b.speed = 0.0;
    // Follows the rules for doubles: the two zeros are equal, although their bits differ.
    EXPECT_EQ(a, b);

    a.speed = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, so settings that hold one never compare equal, not even to
    // themselves. Code that uses equality to detect a change would see one each time.
    EXPECT_NE(a, a);

    b = VyrnSettings{};
    b.customStrand3.b = 0.5;
    EXPECT_NE(b, VyrnSettings{});
}

TEST(VyrnSettings, PresetsInCardOrder) {
    const auto& presets = VyrnSettings::presets();
    // Asserted, because the indexing below needs all four entries. The position in the list is the
    // card order, so moving a preset breaks these checks.
    ASSERT_EQ(presets.size(), 4u);
    EXPECT_EQ(presets[0].id, "classic");
    EXPECT_EQ(presets[1].name, "Chill");
    EXPECT_EQ(presets[2].summary, "Faster morphs, playful tilt & bright glow.");
    EXPECT_EQ(presets[3].summary, "Signature orange & amber on dark charcoal.");

    const VyrnSettings orvel = withPreset("orvel");
    EXPECT_EQ(orvel.colorMode, ColorMode::orvel);
    EXPECT_EQ(orvel.backgroundMode, BackgroundMode::orvelCharcoal);
    EXPECT_EQ(orvel.holdSeconds, 4.5);
    EXPECT_EQ(orvel.stroke, 1.05);
    const VyrnSettings lively = withPreset("lively");
    EXPECT_EQ(lively.speed, 1.55);
    EXPECT_EQ(lively.glowIntensity, 0.55);
}

TEST(VyrnSettings, MatchingPreset) {
    struct Case {
        const char* name;
        std::function<void(VyrnSettings&)> change;
        std::optional<std::string> expected;
    };
    // Glow strength counts only while the glow is on: 0.9 still matches "classic" with the glow
    // off, but not with it on. Numbers are compared exactly, so a speed of 1.0000001 is no longer
    // "classic", and no nearest preset is offered.
    const std::vector<Case> cases{
        {"chill applied", [](VyrnSettings& s) { s = withPreset("chill"); }, "chill"},
        {"chill then other glow strength",
         [](VyrnSettings& s) { s = withPreset("chill"); s.glowIntensity = 0.5; }, std::nullopt},
        {"lively applied", [](VyrnSettings& s) { s = withPreset("lively"); }, "lively"},
        {"orvel applied", [](VyrnSettings& s) { s = withPreset("orvel"); }, "orvel"},
        {"classic numbers, glow off, any strength", [](VyrnSettings& s) { s.glowIntensity = 0.9; }, "classic"},
        {"classic numbers, glow on", [](VyrnSettings& s) { s.glowIntensity = 0.9; s.glowEnabled = true; }, std::nullopt},
        {"almost classic speed", [](VyrnSettings& s) { s.speed = 1.0000001; }, std::nullopt},
        {"breathing off", [](VyrnSettings& s) { s.breathing = false; }, std::nullopt},
    };
    for (const auto& c : cases) {
        // Cases that do not apply a preset change these defaults directly.
        VyrnSettings s;
        c.change(s);
        EXPECT_EQ(s.matchingPresetID(), c.expected) << c.name;
    }
}

// Custom colours belong to this group too: the values of the strands and the background may change
// without losing the match, as long as the colour and background modes stay as they are.
TEST(VyrnSettings, CollectionAndBadgeFieldsNeverChangeTheMatch) {
    const std::vector<std::function<void(VyrnSettings&)>> changes{
        [](VyrnSettings& s) { s.poolMode = PoolMode::popular; },
        [](VyrnSettings& s) { s.order = PlaybackOrder::random; },
        [](VyrnSettings& s) { s.selectedGenerations = {3}; },
        [](VyrnSettings& s) { s.customStrand1 = {1, 2, 3}; },
        [](VyrnSettings& s) { s.customStrand2 = {1, 2, 3}; },
        [](VyrnSettings& s) { s.customStrand3 = {1, 2, 3}; },
        [](VyrnSettings& s) { s.customBackground = {1, 2, 3}; },
        [](VyrnSettings& s) { s.showName = true; },
        [](VyrnSettings& s) { s.showDexNumber = false; },
        [](VyrnSettings& s) { s.showClock = true; },
        [](VyrnSettings& s) { s.hudPosition = HudPosition::topRight; },
    };
    for (const char* preset : {"classic", "chill", "lively", "orvel"}) {
        for (std::size_t i = 0; i < changes.size(); ++i) {
            // Starts again from the preset each time, so a failure points to one change. With four
            // presets and eleven changes this makes 44 combinations.
            VyrnSettings s = withPreset(preset);
            changes[i](s);
            EXPECT_EQ(s.matchingPresetID(), preset) << preset << " change #" << i;
        }
    }
}

TEST(SettingsEnums, RawValuesOrderAndLabels) {
    // Arrays compare element by element, so this fixes the order of the cases as well as which
    // ones exist.
    EXPECT_EQ(allCases<PoolMode>(), (std::array{PoolMode::popular, PoolMode::all, PoolMode::generations}));
    EXPECT_EQ(allCases<HudPosition>(), (std::array{HudPosition::topLeft, HudPosition::bottomLeft,
                                                    HudPosition::bottomCenter, HudPosition::topRight}));
    EXPECT_EQ(rawValue(BackgroundMode::orvelCharcoal), "orvelCharcoal");
    EXPECT_EQ(rawValue(PlaybackOrder::dex), "dex");
    EXPECT_EQ(label(PoolMode::popular), "Favorites (66)");
    EXPECT_EQ(label(PoolMode::all), "All 1,025");
    EXPECT_EQ(label(PoolMode::generations), "Custom");
    // The collection pane has its own wording for the generations pool, "Choose Generations"
    // instead of "Custom", and shares the ordinary label for "all".
    EXPECT_EQ(collectionPaneLabel(PoolMode::generations), "Choose Generations");
    EXPECT_EQ(collectionPaneLabel(PoolMode::all), "All 1,025");
    EXPECT_EQ(label(PlaybackOrder::random), "Surprise Me");
    EXPECT_EQ(label(ColorMode::vyrn), "Vyrn Colors");
    EXPECT_EQ(label(HudPosition::bottomCenter), "Bottom Center");

    EXPECT_EQ(fromRaw<BackgroundMode>("pureBlack"), BackgroundMode::pureBlack);
    EXPECT_EQ(fromRaw<ColorMode>("orvel"), ColorMode::orvel);
    // Raw names must match exactly, with no trimming or case folding: " all" is not "all", and
    // "Vyrn" is not a colour mode. An empty string gives nullopt too, not a default.
    for (const char* bad : {"PUREBLACK", "PureBlack", "Vyrn", "", " all"}) {
        EXPECT_FALSE(fromRaw<BackgroundMode>(bad).has_value()) << bad;
        EXPECT_FALSE(fromRaw<ColorMode>(bad).has_value()) << bad;
        EXPECT_FALSE(fromRaw<PoolMode>(bad).has_value()) << bad;
    }
}
