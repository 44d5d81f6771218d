#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/NotificationCenter.h"
#include "settings/VyrnSettings.h"

namespace umbrascope {

// The screen-saver module's identifier. It names the preference stores and the change
// notification, so the application and the module must agree on it.
inline constexpr std::string_view moduleIdentifier = "org.umbrascope.saver";

// The settings document (compact JSON, one member per field) in its four stores, and the
// change notification that carries it to other processes. Every failure is silent.
struct VyrnSettingsPersistence {
    static constexpr std::string_view settingsKey = "vyrn_settings_v1";

    // moduleIdentifier + ".settingsChanged".
    static const std::string& notificationName();

    // The user's application-support folder, then "Umbrascope"; empty when the user has none.
    // The playback document lives here too.
    static std::filesystem::path sharedFolder();
    static std::filesystem::path sharedJSONURL();
    // The legacy screen-saver host's copy; written only when its folder already exists.
    static std::filesystem::path legacyContainerPlistURL();

    // The first document that decodes, from the module preferences, then the preferences suite,
    // then settings.json; else the defaults. Reads only.
    static VyrnSettings load();

    // Writes the document to every store it can, then posts the change notification when asked.
    // A non-finite number has no JSON form: then nothing is written and nothing is posted.
    static void save(const VyrnSettings& settings, bool broadcast);

    // The settings in a received notification; nothing when it carries no text or the text is
    // not a settings document.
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
    static void writeStores(const std::string& key, const std::filesystem::path& file,
                            std::string_view document);
};

}  // namespace umbrascope
