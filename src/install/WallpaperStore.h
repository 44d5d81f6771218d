#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <plist/plist.h>

namespace umbrascope {

// The system's wallpaper store (a property list of sections, each with an idle choice).
namespace wallpaperstore {

inline constexpr const char* screenSaverProvider = "com.apple.wallpaper.choice.screen-saver";

// The binary property list { "module": { "relative": moduleUrl } } an idle choice carries.
std::optional<std::vector<std::uint8_t>> choiceConfiguration(const std::string& moduleUrl);

// Points the first idle choice of one section at the configuration and stamps "LastSet" and
// "LastUse" with the current time. A section of any other shape is left exactly as it was.
// True when the section was changed.
bool patchIdleSection(plist_t section, std::span<const std::uint8_t> configuration);

// Patches every section of a store root: "AllSpacesAndDisplays", "SystemDefault", each display
// under "Displays" and, under "Spaces", each space's "Default" and displays. A map holding
// anything but dictionaries is left alone as a whole. Returns the number of sections patched.
int patchStore(plist_t root, std::span<const std::uint8_t> configuration);

// The module reference of the first idle choice of "AllSpacesAndDisplays", as stored; nothing
// when the bytes are not a store of that shape.
std::optional<std::string> idleModule(std::span<const std::uint8_t> storeBytes);

}  // namespace wallpaperstore
}  // namespace umbrascope
