#include "settings/VyrnStatePersistence.h"

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "settings/VyrnSettingsPersistence.h"

namespace umbrascope {

namespace {

using json = nlohmann::json;

constexpr const char* kKey = "vyrn_playback_state_v1";

std::filesystem::path stateFile() {
    const auto folder = VyrnSettingsPersistence::sharedFolder();
    return folder.empty() ? folder : folder / "state.json";
}

bool readInt(const json& v, std::int64_t& out) {
    if (v.is_number_unsigned()) {
        const auto x = v.get<std::uint64_t>();
        if (x > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(x);
        return true;
    }
    if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
        return true;
    }
    // An integral value written with a fraction part (3.0) is still that integer.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (d != std::trunc(d) || d < -0x1p63 || d >= 0x1p63) return false;
        out = static_cast<std::int64_t>(d);
        return true;
    }
    return false;
}

bool readNumber(const json& v, double& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return true;
}

bool readBool(const json& v, bool& out) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
}

bool readField(const json& v, std::int64_t& out) { return readInt(v, out); }
bool readField(const json& v, double& out) { return readNumber(v, out); }
bool readField(const json& v, bool& out) { return readBool(v, out); }

template <class S, class F>
bool forEachField(S& s, F&& f) {
    return f("currentIndex", s.currentIndex) && f("nextIndex", s.nextIndex) && f("stage", s.stage) &&
           f("isMorphing", s.isMorphing) && f("phaseTimeMs", s.phaseTimeMs) && f("timeMs", s.timeMs) &&
           f("driftU", s.driftU);
}

}  // namespace

std::optional<std::string> VyrnStatePersistence::encodeDocument(const VyrnPlaybackState& state) {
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

void VyrnStatePersistence::save(const VyrnPlaybackState& state) {
    const auto document = encodeDocument(state);
    if (!document) return;
    VyrnSettingsPersistence::writeStores(kKey, stateFile(), *document);
}

}  // namespace umbrascope
