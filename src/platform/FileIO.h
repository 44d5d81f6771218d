#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace umbrascope::platform {

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path);

struct AtomicWriteOptions {
    // Create the containing folder and its missing parents first.
    bool createParents = false;
    // Also push the data to the disk before the rename. Costs milliseconds per file here, so
    // it is off for documents rewritten on every slider step; readers are safe either way.
    bool durable = false;
};

// Replaces the file as a whole: the bytes go to a temporary file beside it, which is then
// renamed over the target, so a concurrent reader sees the old or the new content, never a
// mixture. A symbolic link at the target is replaced, not followed. An existing file keeps its
// permission bits; a new one gets 0644. False on any failure, and the target is untouched.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         AtomicWriteOptions options = {});
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         AtomicWriteOptions options = {});

// Creates the folder with all missing parents; true when it exists as a folder afterwards.
bool createDirectories(const std::filesystem::path& path);

// True when the path names an existing folder (following links).
bool isDirectory(const std::filesystem::path& path);

}  // namespace umbrascope::platform
