/*
 * Turns the playback position into a small JSON document and back, and moves it to and from the
 * stores behind VyrnSettingsPersistence. One field list, forEachField, drives both directions, so
 * the keys written and the keys required stay the same. Saving encodes once and hands that text to
 * writeStores; loading decodes what readStores offers and reports back whether it was usable.
 */
#include "settings/VyrnStatePersistence.h"

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "settings/JsonFields.h"
#include "settings/VyrnSettingsPersistence.h"

namespace umbrascope {

namespace {

using json = nlohmann::json;

constexpr const char* kKey = "vyrn_playback_state_v1";

// An unknown shared folder stays an empty path; appending to it would give a relative "state.json"
// in the working directory.
std::filesystem::path stateFile() {
    const auto folder = VyrnSettingsPersistence::sharedFolder();
    return folder.empty() ? folder : folder / "state.json";
}

// Overload resolution picks the reader from the field's type; a field of any other type does not
// compile.
bool readField(const json& v, std::int64_t& out) { return json_fields::readInteger(v, out); }
bool readField(const json& v, double& out) { return json_fields::readNumber(v, out); }
bool readField(const json& v, bool& out) { return json_fields::readBool(v, out); }

template <class S, class F>
bool forEachField(S& s, F&& f) {
    // The chain stops at the first callback that returns false, so a visitor that wants all seven
    // fields must return true.
    return f("currentIndex", s.currentIndex) && f("nextIndex", s.nextIndex) && f("stage", s.stage) &&
           f("isMorphing", s.isMorphing) && f("phaseTimeMs", s.phaseTimeMs) && f("timeMs", s.timeMs) &&
           f("driftU", s.driftU);
}

}  // namespace

std::optional<std::string> VyrnStatePersistence::encodeDocument(const VyrnPlaybackState& state) {
    // JSON has no NaN or infinity: the library would write null, which is not a number when read
    // back.
    if (!std::isfinite(state.phaseTimeMs) || !std::isfinite(state.timeMs) || !std::isfinite(state.driftU))
        return std::nullopt;
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    forEachField(state, [&](const char* key, const auto& value) {
        doc[key] = value;
        return true;
    });
    return doc.dump();
}

std::optional<VyrnPlaybackState> VyrnStatePersistence::decodeDocument(std::span<const std::uint8_t> bytes) {
    const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return std::nullopt;
    VyrnPlaybackState state;
    const bool ok = forEachField(state, [&](const char* key, auto& field) {
        const auto it = doc.find(key);
        return it != doc.end() && readField(*it, field);
    });
    if (!ok) return std::nullopt;
    return state;
}

std::optional<VyrnPlaybackState> VyrnStatePersistence::load() {
    std::optional<VyrnPlaybackState> found;
    VyrnSettingsPersistence::readStores(kKey, stateFile(), [&](std::span<const std::uint8_t> bytes) {
        found = decodeDocument(bytes);
        return found.has_value();
    });
    return found;
}

Result<void> VyrnStatePersistence::save(const VyrnPlaybackState& state) {
    const auto document = encodeDocument(state);
    if (!document) return {};
    return VyrnSettingsPersistence::writeStores(kKey, stateFile(), *document);
}

}  // namespace umbrascope
