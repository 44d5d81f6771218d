#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace umbrascope::platform {

// The whole file; an error naming the path and the system's reason when it cannot be opened
// or read (a folder cannot be read).
Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path);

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
// permission bits; a new one gets 0644. On failure the target is untouched and no temporary is
// left. Temporaries of this target that a killed writer left behind (older than
// kStaleTemporaryAge) are removed on the next write.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                 AtomicWriteOptions options = {});
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                 AtomicWriteOptions options = {});

// How old a temporary must be before a later writer takes it for abandoned: far longer than
// any write takes, so a writer in progress never loses its file.
inline constexpr int kStaleTemporaryAgeSeconds = 60;

// Whether name is one of the temporaries writeFileAtomically makes for a file named target.
bool isTemporaryNameFor(std::string_view name, std::string_view target);

// Creates the folder with all missing parents; an error when it is not a folder afterwards.
Result<void> createDirectories(const std::filesystem::path& path);

// True when the path names an existing folder (following links).
bool isDirectory(const std::filesystem::path& path);

}  // namespace umbrascope::platform
