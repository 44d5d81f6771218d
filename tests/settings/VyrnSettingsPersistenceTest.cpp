/*
 * Tests the settings document's encoding and decoding, and the save and load built on them, inside
 * throwaway home folders. A save puts one encoded document into the module preferences, the
 * preferences suite and a shared JSON file; load takes the first of these, in that order, that
 * decodes, and otherwise the defaults. Settings with a non-finite number have no encoding, so save
 * refuses them and leaves the stores as they were. Fixture files supply documents to accept or
 * reject, and Python's plistlib gives a second, independent view of the property lists.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/PreferenceStore.h"
#include "platform/TempHome.h"
#include "settings/VyrnSettingsPersistence.h"

using namespace umbrascope;
using umbrascope::test::TempHome;
using umbrascope::test::bytesOf;
using umbrascope::test::readText;
using umbrascope::test::runPython;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(UMBRASCOPE_FIXTURES_DIR) / "settings";
const std::string kKey(VyrnSettingsPersistence::kSettingsKey);

std::string fixture(const std::string& relative) { return readText(kFixtures / relative); }

// Starts from the defaults, so a case names just the members it cares about.
VyrnSettings with(const std::function<void(VyrnSettings&)>& change) {
    VyrnSettings s;
    change(s);
    return s;
}

// Prints each entry of a property list as "<key> <type> <value>", bytes as text.
const char* kDumpPlist = R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    root = plistlib.load(f)
print(type(root).__name__)
for k in sorted(root):
    v = root[k]
    print(k, type(v).__name__, v.decode() if isinstance(v, bytes) else v)
)";

// Returns void because the ASSERT macros leave the function with a plain return. A failure here is
// recorded, but the calling test goes on. The store is taken by value and destroyed on return, so
// a later reader depends on what synchronize() wrote.
void putPreference(std::unique_ptr<platform::PreferenceStore> store, const std::string& document) {
    ASSERT_NE(store, nullptr);
    store->setData(kKey, bytesOf(document));
    ASSERT_TRUE(store->synchronize());
}

// Gives back the raw bytes without decoding them, so a test can compare them with the encoder's
// output byte for byte. A store that could not be opened and a missing entry both give nullopt.
std::optional<std::string> preference(std::unique_ptr<platform::PreferenceStore> store) {
    if (!store) return std::nullopt;
    const auto bytes = store->data(kKey);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Where the legacy host keeps our preferences, on the platform that has it.
fs::path legacyPlist(const fs::path& home) {
    return home / "Library/Containers/com.apple.ScreenSaver.Engine.legacyScreenSaver/Data/Library/Preferences" /
           "org.umbrascope.saver.plist";
}

}  // namespace

TEST(VyrnSettingsPersistence, NamesAndLocations) {
    // Must come before the lookups, which resolve under the temporary home. They follow the home
    // in force at the time of the call, as later tests create a new one for each case.
    TempHome home;
    EXPECT_EQ(VyrnSettingsPersistence::notificationName(), "org.umbrascope.saver.settingsChanged");
    EXPECT_EQ(VyrnSettingsPersistence::sharedJSONURL(), home.data() / "Umbrascope" / "settings.json");
#ifdef __APPLE__
    EXPECT_EQ(VyrnSettingsPersistence::legacyContainerPlistURL(), legacyPlist(home.root()));
#else
    EXPECT_EQ(VyrnSettingsPersistence::legacyContainerPlistURL(), fs::path());
#endif
}

TEST(VyrnSettingsPersistence, DecodesGoodDocuments) {
    struct Case {
        const char* file;
        VyrnSettings expected;
    };
    const std::vector<Case> cases{
        {"only-speed.json", with([](VyrnSettings& s) { s.speed = 1.5; })},
        {"empty-generations.json", with([](VyrnSettings& s) { s.selectedGenerations.clear(); })},
        {"generations-beyond-32-bits.json", with([](VyrnSettings& s) {
             // 4294967297 is 2^32 + 1 and would turn into 1 if it were cut to 32 bits; the
             // smallest 64-bit value checks the other end of the range.
             s.selectedGenerations = {4294967297, 2, std::numeric_limits<std::int64_t>::min()};
             s.speed = 1.5;
         })},
        {"nulls.json", VyrnSettings{}},
        {"empty-object.json", VyrnSettings{}},
        {"out-of-range.json", with([](VyrnSettings& s) {
             // Decoding checks the form of a document, not its ranges: a negative speed, a colour
             // of 300 and a repeated generation come through as written.
             s.speed = -2;
             s.holdSeconds = 0;
             s.customStrand2 = {300, -5, 0.25};
             s.selectedGenerations = {42, -1, 3, 3};
         })},
        {"unknown-members.json", with([](VyrnSettings& s) {
             s.colorMode = ColorMode::custom;
             s.customStrand3 = {1, 2, 3};
         })},
        {"full.json", with([](VyrnSettings& s) {
             s.poolMode = PoolMode::generations;
             s.selectedGenerations = {2, 5};
             s.order = PlaybackOrder::random;
             s.speed = 0.65;
             s.holdSeconds = 8;
             s.morphSeconds = 3.2;
             s.scale = 0.94;
             s.stroke = 0.92;
             s.tilt = 0.12;
             s.noise = 0.018;
             s.ripple = 0.012;
             s.spread = 0.04;
             s.breathing = false;
             s.colorMode = ColorMode::orvel;
             s.customStrand1 = {1, 2, 3};
             s.customStrand2 = {4, 5, 6};
             s.customStrand3 = {7, 8, 9};
             s.backgroundMode = BackgroundMode::orvelCharcoal;
             s.customBackground = {10.5, 11, 12};
             s.glowEnabled = true;
             s.glowIntensity = 0.45;
             s.showName = true;
             s.showDexNumber = false;
             s.showClock = true;
             s.hudPosition = HudPosition::topRight;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto decoded = VyrnSettingsPersistence::decodeDocument(fixture(std::string("good/") + c.file));
        // Stops before the dereference below, which needs a value.
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.expected);
    }
}

// Every file in the broken folder is rejected as a whole.
TEST(VyrnSettingsPersistence, RejectsBrokenDocuments) {
    std::size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(kFixtures / "broken")) {
        SCOPED_TRACE(entry.path().filename().string());
        // A rejected document must give nullopt, not defaults, or load() could not tell that it
        // has to try the next store.
        EXPECT_EQ(VyrnSettingsPersistence::decodeDocument(readText(entry.path())), std::nullopt);
        ++seen;
    }
    // An empty fixture folder would run no checks and still pass, so at least one file must have
    // been seen.
    EXPECT_GT(seen, 0u);
}

TEST(VyrnSettingsPersistence, EncodesAllMembersCompactlyAndRoundTrips) {
    const std::vector<VyrnSettings> cases{
        VyrnSettings{},
        with([](VyrnSettings& s) {
            s.poolMode = PoolMode::popular;
            s.selectedGenerations = {};
            // Negative zero equals positive zero under ==, so the round trip of its sign is
            // checked separately with signbit below.
            s.speed = -0.0;
            s.holdSeconds = 1e-300;
            // The sum is 0.30000000000000004, not 0.3, so it comes back equal only if the encoder
            // writes enough digits. 1e-300, the largest double and 1.0 / 3 press on the same
            // point.
            s.morphSeconds = 0.1 + 0.2;
            s.scale = std::numeric_limits<double>::max();
            s.customBackground = {300, -1, 1.0 / 3};
            s.hudPosition = HudPosition::bottomCenter;
            s.backgroundMode = BackgroundMode::custom;
        }),
        *VyrnSettingsPersistence::decodeDocument(fixture("good/full.json")),
    };
    for (const auto& s : cases) {
        const auto text = VyrnSettingsPersistence::encodeDocument(s);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->find_first_of(" \n\t"), std::string::npos) << *text;
        const auto doc = nlohmann::json::parse(*text);
        // The document has 25 top-level members, with each colour counting as one. A setting added
        // to the encoder has to raise this number too.
        EXPECT_EQ(doc.size(), 25u);
        EXPECT_TRUE(doc["customStrand1"].is_object());
        EXPECT_EQ(doc["customStrand1"].size(), 3u);
        const auto back = VyrnSettingsPersistence::decodeDocument(*text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, s) << *text;
        EXPECT_EQ(std::signbit(back->speed), std::signbit(s.speed));
    }
    EXPECT_EQ(nlohmann::json::parse(*VyrnSettingsPersistence::encodeDocument(VyrnSettings{}))["hudPosition"],
              "bottomLeft");
}

// The document with an unknown member making it exactly size bytes long.
std::string padded(const std::string& document, std::size_t size) {
    // Drops the closing brace and appends ten bytes that end in an empty string and a new brace.
    // The document must be a non-empty object, or the comma would make it invalid JSON.
    std::string out = document.substr(0, document.size() - 1) + ",\"pad\":\"\"}";
    // Two from the end is the spot between the pad's quotes. A 7-byte document such as {"a":1}
    // grows to 16 bytes, so a size of 20 inserts four letters. The size must not be smaller than
    // that base length, since the unsigned subtraction would wrap.
    out.insert(out.size() - 2, size - out.size(), 'p');
    return out;
}

TEST(VyrnSettingsPersistence, DecodesNotificationObjects) {
    const std::string good = *VyrnSettingsPersistence::encodeDocument(with([](VyrnSettings& s) { s.speed = 2; }));
    struct Case {
        const char* name;
        platform::NotificationObject object;
        std::optional<double> speed;
    };
    // The bound is inclusive: a document of exactly kMaxBroadcastBytes decodes, and one more byte
    // makes the same valid JSON come back as nullopt. The rest of the nullopt cases cover a
    // missing object, a foreign type and text that does not decode.
    const std::vector<Case> cases{
        {"absent", std::monostate{}, std::nullopt},
        {"not text", platform::ForeignObject{"i"}, std::nullopt},
        {"text that is no document", std::string("hello"), std::nullopt},
        {"text with a broken document", fixture("broken/colour-partial.json"), std::nullopt},
        {"a document", good, 2.0},
        {"a document padded to the bound", padded(good, VyrnSettingsPersistence::kMaxBroadcastBytes), 2.0},
        {"a document padded past the bound", padded(good, VyrnSettingsPersistence::kMaxBroadcastBytes + 1),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = VyrnSettingsPersistence::decode(c.object);
        // Asserted rather than expected, because the body below dereferences c.speed on the
        // strength of it.
        ASSERT_EQ(decoded.has_value(), c.speed.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->speed, *c.speed);
        }
    }
}

TEST(VyrnSettingsPersistence, LoadFallsBackSourceBySource) {
    // The values matter: good1 to good3 are 1 to 3, and document() uses that number as the speed.
    enum Source { absent, good1, good2, good3, broken, notData };
    struct Case {
        const char* name;
        Source module, suite, file;
        double expectedSpeed;
    };
    const double defaults = VyrnSettings::defaultSettings().speed;
    const std::vector<Case> cases{
        {"nothing stored", absent, absent, absent, defaults},
        {"module first", good1, good2, good3, 1},
        {"undecodable module, good suite", broken, good2, good3, 2},
        {"non-data module value, good suite", notData, good2, absent, 2},
        {"only the file", absent, absent, good3, 3},
        {"broken module and suite, good file", broken, broken, good3, 3},
        {"all broken", broken, broken, broken, defaults},
        {"suite skipped when absent", good1, absent, good3, 1},
    };
    // For good2 this gives {"speed":2}, so the loaded speed points to the store it came from. Must
    // not be called with absent or notData, which the loop below handles itself.
    auto document = [](Source s) -> std::string {
        if (s == broken) return fixture("broken/breathing-number.json");
        return "{\"speed\":" + std::to_string(static_cast<int>(s)) + "}";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so that a store left by one case cannot answer for the next.
        TempHome home;
        if (c.module == notData) {
            const fs::path file = platform::modulePreferencesPath(moduleIdentifier);
            fs::create_directories(file.parent_path());
            // Writes the JSON as a property list string where the store keeps data bytes. The text
            // would decode to speed 1, so getting 2 from the suite shows that load() goes by the
            // type of the value.
            runPython("import plistlib,sys; plistlib.dump({sys.argv[2]: '{\"speed\":1}'}, open(sys.argv[1],'wb'))",
                      {file.string(), kKey});
        } else if (c.module != absent) {
            putPreference(platform::openModulePreferences(moduleIdentifier), document(c.module));
        }
        if (c.suite != absent) putPreference(platform::openPreferencesSuite(moduleIdentifier), document(c.suite));
        if (c.file != absent) {
            ASSERT_TRUE(platform::writeFileAtomically(VyrnSettingsPersistence::sharedJSONURL(), document(c.file),
                                          {.createParents = true}));
        }

        // Names and contents are both recorded before loading: names alone would miss a broken
        // document rewritten in place.
        const auto before = home.files();
        std::vector<std::string> contents;
        for (const auto& f : before) contents.push_back(readText(home.root() / f));

        EXPECT_EQ(VyrnSettingsPersistence::load().speed, c.expectedSpeed);

        // Reading never writes, repairs or deletes.
        EXPECT_EQ(home.files(), before);
        // Indexing by position works because contents was filled in the order of before.
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(readText(home.root() / before[i]), contents[i]);
    }
}

TEST(VyrnSettingsPersistence, SaveWritesTheSameBytesToEveryStore) {
    const VyrnSettings s = with([](VyrnSettings& v) {
        v.speed = 1.25;
        v.customStrand1 = {1, 2, 3};
    });
    const std::string expected = *VyrnSettingsPersistence::encodeDocument(s);
    // The legacy folder decides whether its plist may be written at all, so the same save runs
    // once with it missing and once with it there, already holding another program's entries.
    for (const bool legacyExists : {false, true}) {
        SCOPED_TRACE(legacyExists ? "legacy folder present" : "legacy folder absent");
        TempHome home;
        const fs::path legacy = legacyPlist(home.root());
        if (legacyExists) {
            // The two foreign entries show afterwards whether the file was replaced or left alone.
            fs::create_directories(legacy.parent_path());
            runPython("import plistlib,sys; plistlib.dump({'other': 'x', 'n': 1}, open(sys.argv[1],'wb'))",
                      {legacy.string()});
        }
        ASSERT_TRUE(VyrnSettingsPersistence::save(s, false));

        EXPECT_EQ(preference(platform::openModulePreferences(moduleIdentifier)), expected);
        EXPECT_EQ(preference(platform::openPreferencesSuite(moduleIdentifier)), expected);
        EXPECT_EQ(readText(VyrnSettingsPersistence::sharedJSONURL()), expected);
        // The stores an independent reader sees: dictionaries holding the data value.
        EXPECT_EQ(runPython(kDumpPlist, {platform::modulePreferencesPath(moduleIdentifier).string()}),
                  "dict\nvyrn_settings_v1 bytes " + expected + "\n");
        if (legacyExists) {
#ifdef __APPLE__
            // Both earlier entries are gone: the legacy plist is replaced by a dictionary holding
            // just our key, unlike the two preference stores, which keep what else they hold.
            EXPECT_EQ(runPython(kDumpPlist, {legacy.string()}), "dict\nvyrn_settings_v1 bytes " + expected + "\n");
#else
            // Only the legacy host reads that file, and it does not exist here: left as it was.
            EXPECT_EQ(runPython(kDumpPlist, {legacy.string()}), "dict\nn int 1\nother str x\n");
#endif
        } else {
            // A save must not create the legacy folder by itself.
            EXPECT_FALSE(fs::exists(home.root() / "Library"));
        }
        EXPECT_EQ(VyrnSettingsPersistence::load(), s);
    }
}

TEST(VyrnSettingsPersistence, SaveKeepsOtherPreferenceEntries) {
    TempHome home;
    // Both openers share one signature, so the same steps run against each store. The entry is
    // synchronized first, so the save has to merge its own key into what is already stored.
    for (auto open : {&platform::openModulePreferences, &platform::openPreferencesSuite}) {
        auto store = open(moduleIdentifier);
        store->setData("vyrn_playback_state_v1", bytesOf("position"));
        ASSERT_TRUE(store->synchronize());
    }
    ASSERT_TRUE(VyrnSettingsPersistence::save(VyrnSettings{}, false));
    for (auto open : {&platform::openModulePreferences, &platform::openPreferencesSuite}) {
        auto store = open(moduleIdentifier);
        // The store is opened afresh, so this reads what the save left behind and not an object
        // from before it.
        EXPECT_EQ(store->data("vyrn_playback_state_v1"), bytesOf("position"));
        EXPECT_TRUE(store->data(kKey).has_value());
    }
}

TEST(VyrnSettingsPersistence, NonFiniteValueWritesNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<const char*, std::function<void(VyrnSettings&)>>> cases{
        {"speed NaN", [&](VyrnSettings& s) { s.speed = nan; }},
        {"hold +inf", [&](VyrnSettings& s) { s.holdSeconds = inf; }},
        {"glow -inf", [&](VyrnSettings& s) { s.glowIntensity = -inf; }},
        {"strand colour NaN", [&](VyrnSettings& s) { s.customStrand2.g = nan; }},
        {"background colour inf", [&](VyrnSettings& s) { s.customBackground.b = inf; }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        TempHome home;
        // With the legacy folder in place, a refused save would have somewhere to write there as
        // well. files() does not list folders, so it must still come back empty.
        fs::create_directories(legacyPlist(home.root()).parent_path());
        EXPECT_EQ(VyrnSettingsPersistence::encodeDocument(with(change)), std::nullopt);
        // Broadcasting is on, so the refusal is checked on the path that would also post.
        const auto refused = VyrnSettingsPersistence::save(with(change), true);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, kSettingsNotEncodable);
        EXPECT_TRUE(home.files().empty());

        // An earlier document stays as it was.
        const VyrnSettings earlier = with([](VyrnSettings& s) { s.speed = 3; });
        // The second half needs a document in place: a refused save must neither remove it nor
        // replace it with a partial one.
        ASSERT_TRUE(VyrnSettingsPersistence::save(earlier, false));
        const auto files = home.files();
        EXPECT_FALSE(VyrnSettingsPersistence::save(with(change), false));
        EXPECT_EQ(home.files(), files);
        EXPECT_EQ(VyrnSettingsPersistence::load(), earlier);
        EXPECT_EQ(readText(VyrnSettingsPersistence::sharedJSONURL()), *VyrnSettingsPersistence::encodeDocument(earlier));
    }
}

TEST(VyrnSettingsPersistence, UnwritableStoresDoNotStopTheOthers) {
    TempHome home;
    // The shared folder's place is taken by a file: the JSON file is skipped, the rest written.
    fs::create_directories(home.data());
    // Uses the folder's own name, so creating settings.json beneath it cannot work.
    ASSERT_TRUE(platform::writeFileAtomically(home.data() / "Umbrascope", "not a folder"));
    const VyrnSettings s = with([](VyrnSettings& v) { v.tilt = 0.5; });
    const auto saved = VyrnSettingsPersistence::save(s, false);
    ASSERT_FALSE(saved) << "a store that was not written is reported";
    // The system's own error code comes through: a component of the path is a file, which gives
    // ENOTDIR. The description has to name that path so that a user can find the obstacle.
    EXPECT_EQ(saved.error().code, ENOTDIR);
    EXPECT_NE(saved.error().description.find((home.data() / "Umbrascope").string()), std::string::npos);
    EXPECT_EQ(readText(home.data() / "Umbrascope"), "not a folder");
    // The JSON file does not exist, so this value comes from the preferences, which were written
    // in spite of the failure.
    EXPECT_EQ(VyrnSettingsPersistence::load(), s);
}
