#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/PropertyList.h"
#include "platform/Result.h"

namespace umbrascope::install {

// The system's wallpaper store (a property list of sections, each with an idle choice).
namespace wallpaperstore {

inline constexpr const char* kScreenSaverProvider = "com.apple.wallpaper.choice.screen-saver";

// The binary property list { "module": { "relative": moduleUrl } } an idle choice carries.
Result<std::vector<std::uint8_t>> choiceConfiguration(const std::string& moduleUrl);

// Points the first idle choice of one section at the configuration and stamps "LastSet" and
// "LastUse" with the current time. A section of any other shape is left exactly as it was.
// True when the section was changed.
bool patchIdleSection(platform::PlistValue& section, std::span<const std::uint8_t> configuration);

// Patches every section of a store root: "AllSpacesAndDisplays", "SystemDefault", each display
// under "Displays" and, under "Spaces", each space's "Default" and displays. A map holding
// anything but dictionaries is left alone as a whole. Returns the number of sections patched.
int patchStore(platform::PlistValue& root, std::span<const std::uint8_t> configuration);

// The store in storeBytes with every idle choice pointed at moduleUrl, in binary form; every
// other value comes out as it went in. An error, naming storePath, when the bytes are not a
// property-list dictionary or hold text that could not be written back unchanged.
Result<std::vector<std::uint8_t>> patchedStore(std::span<const std::uint8_t> storeBytes, const std::string& moduleUrl,
                                               const std::filesystem::path& storePath);

// The module reference of the first idle choice of "AllSpacesAndDisplays", as stored; nothing
// when the bytes are not a store of that shape.
std::optional<std::string> idleModule(std::span<const std::uint8_t> storeBytes);

}  // namespace wallpaperstore
}  // namespace umbrascope::install
