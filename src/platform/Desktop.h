#pragma once

#include <string>
#include <vector>

namespace umbrascope::platform {

// Hands a URL to the desktop (xdg-open) without waiting. Only absolute URLs with a scheme are
// passed on, so nothing can reach the opener as an option. False when nothing was started.
bool openUrl(const std::string& url);

// Starts an application by its absolute path without waiting for it.
bool openApplication(const std::string& path, const std::vector<std::string>& arguments = {});

// Starts the screen saver now (xscreensaver-command -activate). False when XScreenSaver is
// absent or its daemon is not running.
bool activateScreenSaver();

// Opens the screen-saver settings program of XScreenSaver. False when it is absent.
bool openScreenSaverSettings();

}  // namespace umbrascope::platform

#include <optional>

namespace umbrascope::platform {

// Runs the tool at an absolute path, waits for it and returns what it wrote to standard
// output when it exited with status 0; nothing otherwise. At most 64 KiB are kept.
std::optional<std::string> runToolOutput(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace umbrascope::platform
