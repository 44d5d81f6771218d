#pragma once

// The macOS steps of making the module the default screen saver: the wallpaper store's idle
// choices, the per-host preference written with `defaults`, and the agents restarted with
// `killall`. Compiled for macOS builds only; Linux builds register with their own hosts.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace umbrascope::install::mac {

inline constexpr const char* kSaverFileName = "Umbrascope.saver";

std::filesystem::path installFolder();        // ~/Library/Screen Savers
std::filesystem::path installedModulePath();  // install folder + Umbrascope.saver
std::filesystem::path wallpaperStorePath();
// The installed module's file URL, percent-encoded, without slashes at either end.
std::string moduleURLString();

// The idle module reference the wallpaper store holds, as stored.
std::optional<std::string> readCurrentDefaultModule();
// Whether that reference points at the installed module.
bool pointsAtModule(const std::optional<std::string>& reference);

// Points every idle choice of the store at the module, writes the preference, restarts the
// agents. A missing store is skipped; the tools' exit statuses are not looked at.
Result<void> registerAsDefault();

}  // namespace umbrascope::install::mac
