#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace umbrascope::platform {

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path);

}  // namespace umbrascope::platform
