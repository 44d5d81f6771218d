#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace umbrascope::install {

// The little of the XDG desktop-entry format the host entries need: an Exec line from an
// argument list, and back.

// One Exec value: each argument as is when it holds only safe characters, else in double
// quotes with ", `, $ and \ escaped; then every \ doubled again, as the value escaping asks.
std::string execLine(const std::vector<std::string>& arguments);

// The arguments of an Exec value (field codes such as %f are kept as they are). Nothing when
// the quoting is broken.
std::optional<std::vector<std::string>> execArguments(std::string_view value);

// The value of key in the [Desktop Entry] group of a file's text; nothing when absent.
std::optional<std::string> entryValue(std::string_view text, std::string_view key);

}  // namespace umbrascope::install
