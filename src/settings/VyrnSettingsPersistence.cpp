/*
 * Turns the settings into a JSON document and back, and moves that document between the preference
 * stores, the shared file and the change notification. One field visitor drives both directions,
 * with small overloads that read, check or write a value by its type. Loading takes the first
 * stored document that decodes. Saving encodes first, then writes the stores, then the legacy
 * copy, and posts last, so a receiver that goes back to the stores looks after the writes were
 * tried.
 */
#include "settings/VyrnSettingsPersistence.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/FileIO.h"
#include "platform/Locations.h"
#include "platform/PreferenceStore.h"
#include "platform/PropertyList.h"
#include "settings/JsonFields.h"

namespace umbrascope {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using json_fields::readBool;
using json_fields::readNumber;


// A view, not a copy: the text must outlive the span.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <class E>
bool readEnum(const json& v, E& out) {
    if (!v.is_string()) return false;
    const auto value = fromRaw<E>(v.get_ref<const std::string&>());
    if (!value) return false;
    out = *value;
    return true;
}

// Channels are gathered in a local, so a colour that fails halfway leaves the target as it was.
// {"r": 1, "g": 2} is refused for its missing b; extra members are ignored.
bool readColor(const json& v, RGBColor& out) {
    if (!v.is_object()) return false;
    RGBColor c;
    for (auto [key, field] : {std::pair{"r", &c.r}, std::pair{"g", &c.g}, std::pair{"b", &c.b}}) {
        const auto it = v.find(key);
        if (it == v.end() || !readNumber(*it, *field)) return false;
    }
    out = c;
    return true;
}

// One bad element refuses the whole list: [1, 3.0] reads as 1 and 3, while [1, 3.5] fails. An
// empty array is accepted, and neither duplicates nor range are checked here.
bool readGenerations(const json& v, std::vector<std::int64_t>& out) {
    if (!v.is_array()) return false;
    std::vector<std::int64_t> list;
    list.reserve(v.size());
    for (const auto& element : v) {
        std::int64_t n = 0;
        if (!json_fields::readInteger(element, n)) return false;
        list.push_back(n);
    }
    out = std::move(list);
    return true;
}

// Visits every field with its document key, in field order.
template <class S, class F>
bool forEachField(S& s, F&& f) {
    // This list is the document format for both directions: a field left out here is neither saved
    // nor loaded, and a renamed key makes older documents fall back to the default for it. The &&
    // chain stops at the first field whose visitor returns false. S is const when encoding and
    // mutable when decoding.
    return f("poolMode", s.poolMode) && f("selectedGenerations", s.selectedGenerations) &&
           f("order", s.order) && f("speed", s.speed) && f("holdSeconds", s.holdSeconds) &&
           f("morphSeconds", s.morphSeconds) && f("scale", s.scale) && f("stroke", s.stroke) &&
           f("tilt", s.tilt) && f("noise", s.noise) && f("ripple", s.ripple) &&
           f("spread", s.spread) && f("breathing", s.breathing) && f("colorMode", s.colorMode) &&
           f("customStrand1", s.customStrand1) && f("customStrand2", s.customStrand2) &&
           f("customStrand3", s.customStrand3) && f("backgroundMode", s.backgroundMode) &&
           f("customBackground", s.customBackground) && f("glowEnabled", s.glowEnabled) &&
           f("glowIntensity", s.glowIntensity) && f("showName", s.showName) &&
           f("showDexNumber", s.showDexNumber) && f("showClock", s.showClock) &&
           f("hudPosition", s.hudPosition);
}

bool readField(const json& v, double& out) { return readNumber(v, out); }
bool readField(const json& v, bool& out) { return readBool(v, out); }
bool readField(const json& v, RGBColor& out) { return readColor(v, out); }
bool readField(const json& v, std::vector<std::int64_t>& out) { return readGenerations(v, out); }
template <class E>
    requires std::is_enum_v<E>
bool readField(const json& v, E& out) {
    return readEnum(v, out);
}

bool finite(double d) { return std::isfinite(d); }
bool finite(const RGBColor& c) { return finite(c.r) && finite(c.g) && finite(c.b); }
// Catches the types that cannot hold a non-finite number. For a bool this exact match wins over
// the conversion to double.
template <class T>
bool finite(const T&) {
    return true;
}

nlohmann::ordered_json toJson(double d) { return d; }
nlohmann::ordered_json toJson(bool b) { return b; }
nlohmann::ordered_json toJson(const std::vector<std::int64_t>& list) { return list; }
nlohmann::ordered_json toJson(const RGBColor& c) { return {{"r", c.r}, {"g", c.g}, {"b", c.b}}; }
template <class E>
    requires std::is_enum_v<E>
nlohmann::ordered_json toJson(E e) {
    // Stores the raw value, not the label, so picker texts can change without affecting saved
    // documents.
    return std::string(rawValue(e));
}

}  // namespace

const std::string& VyrnSettingsPersistence::notificationName() {
    static const std::string name = std::string(moduleIdentifier) + ".settingsChanged";
    return name;
}

fs::path VyrnSettingsPersistence::sharedFolder() {
    // The application-support folder derives from the home folder when not set on its own, so
    // with neither there is nowhere safe to write (a relative path would land in whatever the
    // working folder is): the shared file is then skipped.
    const auto dirs = platform::applicationSupportDirs();
    return dirs.empty() ? fs::path{} : dirs.front() / "Umbrascope";
}

fs::path VyrnSettingsPersistence::sharedJSONURL() {
    const fs::path folder = sharedFolder();
    // Joining onto an empty folder would give the relative path "settings.json", so the empty path
    // is passed on for callers to test.
    return folder.empty() ? folder : folder / "settings.json";
}

fs::path VyrnSettingsPersistence::legacyContainerPlistURL() {
#ifdef __APPLE__
    const fs::path home = platform::homeDir();
    if (home.empty()) return {};
    return home / "Library/Containers/com.apple.ScreenSaver.Engine.legacyScreenSaver/Data/Library/Preferences" /
           (std::string(moduleIdentifier) + ".plist");
#else
    // That host exists only there: elsewhere nothing is ever written under ~/Library.
    return {};
#endif
}

std::optional<std::string> VyrnSettingsPersistence::encodeDocument(const VyrnSettings& settings) {
    // The JSON library would write a non-finite number as null, which reads back as the
    // default: check first so such settings are never stored.
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    // Returning false ends the visit at the first non-finite number, and the half-built document
    // is dropped.
    const bool ok = forEachField(settings, [&](const char* key, const auto& value) {
        if (!finite(value)) return false;
        doc[key] = toJson(value);
        return true;
    });
    if (!ok) return std::nullopt;
    return doc.dump();
}

std::optional<VyrnSettings> VyrnSettingsPersistence::decodeDocument(std::span<const std::uint8_t> bytes) {
    // With exceptions off, malformed text yields a discarded value, which is not an object, so the
    // next test covers both broken JSON and a document of another kind.
    const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return std::nullopt;
    // Starts from the defaults, so a skipped member already has its value. If a later field fails,
    // this partly filled record is discarded.
    VyrnSettings settings;
    const bool ok = forEachField(settings, [&](const char* key, auto& field) {
        const auto it = doc.find(key);
        // True here means "carry on", not "was read".
        if (it == doc.end() || it->is_null()) return true;
        return readField(*it, field);
    });
    if (!ok) return std::nullopt;
    return settings;
}

std::optional<VyrnSettings> VyrnSettingsPersistence::decodeDocument(std::string_view text) {
    return decodeDocument(bytesOf(text));
}

std::optional<VyrnSettings> VyrnSettingsPersistence::decode(
    const platform::NotificationObject& fromNotificationObject) {
    const auto* text = std::get_if<std::string>(&fromNotificationObject);
    if (!text || text->size() > kMaxBroadcastBytes) return std::nullopt;
    return decodeDocument(std::string_view(*text));
}

// When accept() refuses a value the search moves on, so a damaged document in one store does not
// hide a good one in the next. The file comes last, so its verdict is not needed. Use the bytes
// within accept() and do not keep the span.
void VyrnSettingsPersistence::readStores(const std::string& key, const fs::path& file,
                                         const std::function<bool(std::span<const std::uint8_t>)>& accept) {
    if (auto store = platform::openModulePreferences(moduleIdentifier))
        if (auto value = store->data(key); value && accept(*value)) return;
    if (auto store = platform::openPreferencesSuite(moduleIdentifier))
        if (auto value = store->data(key); value && accept(*value)) return;
    if (file.empty()) return;
    if (auto bytes = platform::readFile(file)) accept(*bytes);
}

// A failed write does not stop the later ones. If the suite and the file both fail, the suite's
// error is returned, as the earlier one.
Result<void> VyrnSettingsPersistence::writeStores(const std::string& key, const fs::path& file,
                                                  std::string_view document) {
    const auto bytes = bytesOf(document);
    Result<void> first;
    auto keep = [&first](Result<void> r) {
        if (first && !r) first = std::move(r);
    };
    std::unique_ptr<platform::PreferenceStore> stores[] = {platform::openModulePreferences(moduleIdentifier),
                                                            platform::openPreferencesSuite(moduleIdentifier)};
    for (const auto& store : stores) {
        // A store that does not open is passed over without an error, so success means that no
        // attempted write failed.
        if (!store) continue;
        store->setData(key, bytes);
        keep(store->synchronize());
    }
    if (!file.empty()) keep(platform::writeFileAtomically(file, bytes, {.createParents = true}));
    return first;
}

VyrnSettings VyrnSettingsPersistence::load() {
    std::optional<VyrnSettings> found;
    readStores(std::string(kSettingsKey), sharedJSONURL(), [&](std::span<const std::uint8_t> bytes) {
        // Each attempt overwrites the last, so after a refusal the variable is empty again and the
        // defaults apply if no store delivers.
        found = decodeDocument(bytes);
        return found.has_value();
    });
    return found ? *found : VyrnSettings::defaultSettings();
}

Result<void> VyrnSettingsPersistence::save(const VyrnSettings& settings, bool broadcast) {
    // Encoding comes before any write, so unencodable settings leave the existing documents as
    // they are.
    const auto document = encodeDocument(settings);
    if (!document) return Error::umbrascope(kSettingsNotEncodable, "The settings hold a number that cannot be stored.");
    auto written = writeStores(std::string(kSettingsKey), sharedJSONURL(), *document);

    // The legacy host owns this folder; it is never created here.
    const fs::path legacy = legacyContainerPlistURL();
    // The result of this copy is dropped on purpose: the settings are never read back from it.
    if (!legacy.empty() && platform::isDirectory(legacy.parent_path())) {
        const auto plist = platform::binaryDataDictionary(
            {{std::string(kSettingsKey), std::vector<std::uint8_t>(document->begin(), document->end())}}, legacy);
        if (plist) (void)platform::writeFileAtomically(legacy, *plist);
    }

    // Posted even when a store failed: the notification carries the whole document, so receivers
    // can take the change without reading the stores.
    if (broadcast) platform::NotificationCenter::shared().post(notificationName(), *document);
    return written;
}

}  // namespace umbrascope
