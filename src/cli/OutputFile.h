#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/Result.h"

namespace umbrascope::cli {

// Writes one output file of the render command.
// - "-" is standard output.
// - A device or a FIFO (or a link to one) is written straight, never replaced.
// - A regular file, a link to one, or a new name is replaced whole: the bytes go to a
//   temporary file beside it that is renamed over it, so the old file stays intact until the
//   new one is complete; a link keeps pointing where it did.
// - A folder, a socket or anything else is refused.
// The error carries the system's reason, captured at the failing call.
Result<void> writeOutput(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace umbrascope::cli
