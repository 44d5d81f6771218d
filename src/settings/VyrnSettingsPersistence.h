#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/NotificationCenter.h"
#include "platform/Result.h"
#include "settings/VyrnSettings.h"

namespace umbrascope {

// The screen-saver module's identifier. It names the preference stores and the change
// notification, so the application and the module must agree on it.
inline constexpr std::string_view moduleIdentifier = "org.umbrascope.saver";

// The "Umbrascope" error code of settings that hold a number with no JSON form.
inline constexpr int kSettingsNotEncodable = 7;

// The settings document (compact JSON, one member per field) in its four stores, and the
// change notification that carries it to other processes. Reads fall back silently; a write
// that fails is returned to the caller, which decides whether the user hears of it.
struct VyrnSettingsPersistence {
    static constexpr std::string_view kSettingsKey = "vyrn_settings_v1";

    // moduleIdentifier + ".settingsChanged".
    static const std::string& notificationName();

    // The user's application-support folder, then "Umbrascope"; empty when the user has none.
    // The playback document lives here too.
    static std::filesystem::path sharedFolder();
    static std::filesystem::path sharedJSONURL();
    // The legacy screen-saver host's copy; written only when its folder already exists.
    static std::filesystem::path legacyContainerPlistURL();  // empty where that host does not exist

    // The first document that decodes, from the module preferences, then the preferences suite,
    // then settings.json; else the defaults. Reads only.
    static VyrnSettings load();

    // Writes the document to every store it can, then posts the change notification when asked.
    // The error is that of the first of the three stores the settings are read from that could
    // not be written (the legacy host's copy does not count). A non-finite number has no JSON
    // form: then nothing is written or posted, and that is an error too.
    static Result<void> save(const VyrnSettings& settings, bool broadcast);

    // The settings in a received notification; nothing when it carries no text, the text is
    // longer than kMaxBroadcastBytes or it is not a settings document. Any process on the bus
    // can post, and every receiver decodes on its main thread: the bound keeps a flood of huge
    // texts from stalling the frames (a real document is about a kilobyte).
    static constexpr std::size_t kMaxBroadcastBytes = 256 * 1024;
    static std::optional<VyrnSettings> decode(const platform::NotificationObject& fromNotificationObject);

    // The document for the settings; nothing when a number is not finite.
    static std::optional<std::string> encodeDocument(const VyrnSettings& settings);

    // Absent or null members keep their defaults; a wrong type, an unknown raw value or an
    // incomplete colour rejects the whole document. Values are not range-limited.
    static std::optional<VyrnSettings> decodeDocument(std::span<const std::uint8_t> bytes);
    static std::optional<VyrnSettings> decodeDocument(std::string_view text);

    // The store pattern shared with the playback document: each of the three readable stores
    // in order until accept() takes a value; and writing one value to all three.
    static void readStores(const std::string& key, const std::filesystem::path& file,
                           const std::function<bool(std::span<const std::uint8_t>)>& accept);
    static Result<void> writeStores(const std::string& key, const std::filesystem::path& file,
                                    std::string_view document);
};

}  // namespace umbrascope
