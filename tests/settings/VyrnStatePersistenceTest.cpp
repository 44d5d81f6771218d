/*
 * Saves a playback state, reads it back and inspects what reached storage. A save puts one JSON
 * document in three places: the shared state.json, the module preferences and the suite
 * preferences; a load needs one copy that decodes. Each test, and each pass of a table loop, opens
 * its own TempHome first, so that nothing stored by one case can satisfy the next. Two tests plant
 * fixture text in a single store to see how load treats it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/PreferenceStore.h"
#include "platform/TempHome.h"
#include "settings/VyrnSettingsPersistence.h"
#include "settings/VyrnStatePersistence.h"

using namespace umbrascope;
using umbrascope::test::TempHome;
using umbrascope::test::bytesOf;
using umbrascope::test::readText;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(UMBRASCOPE_FIXTURES_DIR) / "settings" / "playback";
const std::string kKey = "vyrn_playback_state_v1";

// A function and not a constant, because a namespace constant would be worked out at program
// start, before any TempHome exists.
fs::path stateFile() { return VyrnSettingsPersistence::sharedFolder() / "state.json"; }

// Has to match valid.json field for field, since DecodingIsStrict compares for equality. The
// fractions .5, .25 and .75 are exact in binary, so rounding can't blur that comparison.
const VyrnPlaybackState kFixtureState{3, 4, 2, true, 120.5, 98765.25, 0.75};

}  // namespace

TEST(VyrnStatePersistence, NothingStoredLoadsNothing) {
    TempHome home;
    EXPECT_EQ(VyrnStatePersistence::load(), std::nullopt);
    EXPECT_TRUE(home.files().empty());
}

TEST(VyrnStatePersistence, RoundTripsFieldForField) {
    // The extremes test number formatting: 0.1 + 0.2 needs 17 significant digits to come back
    // unchanged, and the int64 maximum would become 2^63 if it passed through a double.
    const std::vector<VyrnPlaybackState> cases{
        {},
        kFixtureState,
        {1024, 0, 1, false, 0.1 + 0.2, 1e15, -0.0},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), -7, true,
         std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), 1.0 / 3},
    };
    for (const auto& state : cases) {
        TempHome home;
        ASSERT_TRUE(VyrnStatePersistence::save(state));
        const auto back = VyrnStatePersistence::load();
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->currentIndex, state.currentIndex);
        EXPECT_EQ(back->nextIndex, state.nextIndex);
        EXPECT_EQ(back->stage, state.stage);
        EXPECT_EQ(back->isMorphing, state.isMorphing);
        EXPECT_EQ(back->phaseTimeMs, state.phaseTimeMs);
        EXPECT_EQ(back->timeMs, state.timeMs);
        EXPECT_EQ(back->driftU, state.driftU);
        // Each store holds the same document on its own.
        const std::string document = readText(stateFile());
        for (auto open : {&platform::openModulePreferences, &platform::openPreferencesSuite})
            EXPECT_EQ(open(moduleIdentifier)->data(kKey), bytesOf(document));
    }
}

// Only the file holds the fixture, so load() returns exactly what the decoder makes of it.
TEST(VyrnStatePersistence, DecodingIsStrict) {
    struct Case {
        const char* file;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"valid.json", true},
        {"extra-member.json", true},
        {"integral-numbers.json", true},
        {"missing-driftU.json", false},
        {"null-stage.json", false},
        {"fractional-index.json", false},
        {"isMorphing-number.json", false},
        {"phase-string.json", false},
        {"index-beyond-int64.json", false},
        {"array.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempHome home;
        ASSERT_TRUE(platform::writeFileAtomically(stateFile(), readText(kFixtures / c.file), {.createParents = true}));
        const auto loaded = VyrnStatePersistence::load();
        EXPECT_EQ(loaded.has_value(), c.accepted);
        // A wrong verdict is already reported above, so values are compared just for cases meant
        // to load.
        if (loaded && c.accepted) {
            VyrnPlaybackState expected = kFixtureState;
            if (std::string(c.file) == "integral-numbers.json") expected.phaseTimeMs = 120;
            EXPECT_EQ(*loaded, expected);
        }
    }
}

TEST(VyrnStatePersistence, LoadFallsBackFromAnInvalidModuleCopy) {
    TempHome home;
    const VyrnPlaybackState suiteState{7, 8, 1, false, 5, 6, 0.5};
    ASSERT_TRUE(VyrnStatePersistence::save(suiteState));
    auto module = platform::openModulePreferences(moduleIdentifier);
    // The save left a good copy in all three places; this spoils one, so load has to pass over it
    // and use another.
    module->setData(kKey, bytesOf(readText(kFixtures / "missing-driftU.json")));
    ASSERT_TRUE(module->synchronize());
    EXPECT_EQ(VyrnStatePersistence::load(), suiteState);
}

TEST(VyrnStatePersistence, SaveLeavesTheSettingsAlone) {
    TempHome home;
    // The legacy host's folder exists only where that host does.
    const fs::path legacy = VyrnSettingsPersistence::legacyContainerPlistURL();
    // With the parent folder in place, a stray write to the legacy file could succeed and be
    // noticed by the check below.
    if (!legacy.empty()) fs::create_directories(legacy.parent_path());
    ASSERT_TRUE(VyrnStatePersistence::save(kFixtureState));
    for (auto open : {&platform::openModulePreferences, &platform::openPreferencesSuite})
        EXPECT_EQ(open(moduleIdentifier)->data(std::string(VyrnSettingsPersistence::kSettingsKey)), std::nullopt);
    EXPECT_FALSE(fs::exists(VyrnSettingsPersistence::sharedJSONURL()));
    if (!legacy.empty()) {
        EXPECT_FALSE(fs::exists(legacy));
    }
}

TEST(VyrnStatePersistence, NonFiniteValueWritesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One field at a time is non-finite, which JSON can't express. No file appears, yet save
    // returns true, so true doesn't prove that something was stored.
    for (const auto& state : {VyrnPlaybackState{1, 2, 0, false, nan, 0, 0}, VyrnPlaybackState{1, 2, 0, false, 0, inf, 0},
                              VyrnPlaybackState{1, 2, 0, false, 0, 0, -inf}}) {
        TempHome home;
        ASSERT_TRUE(VyrnStatePersistence::save(state));
        EXPECT_TRUE(home.files().empty());
    }
}
