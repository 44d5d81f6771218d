#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace umbrascope::saver {

// Where the screen saver draws.
struct SaverTarget {
    enum class Kind { ownWindow, rootWindow, foreignWindow };
    Kind kind = Kind::ownWindow;
    // The X window for foreignWindow.
    std::uint32_t windowId = 0;
    bool operator==(const SaverTarget&) const = default;
};

struct SaverArguments {
    SaverTarget target;
    // The X display named by -display, used for everything this process draws or asks.
    std::optional<std::string> display;
    bool help = false;
    bool version = false;
    // Set when the command line cannot be used; the program prints it and exits non-zero.
    std::string error;
    bool operator==(const SaverArguments&) const = default;
};

// Reads the command line (without the program name) and XScreenSaver's window variable.
// An explicit -window-id wins, then XSCREENSAVER_WINDOW (which the daemon sets for programs it
// starts with -root), then -root itself; with none of them the saver opens its own window.
// Options take one or two dashes (XScreenSaver's programs take one), a value after a blank or
// an "="; ids are decimal or 0x-hexadecimal.
SaverArguments parseSaverArguments(const std::vector<std::string>& arguments,
                                   const std::optional<std::string>& xscreensaverWindow);

// A window id in decimal or 0x-hexadecimal; nothing for anything else, zero included.
std::optional<std::uint32_t> parseWindowId(const std::string& text);

extern const char* const saverUsage;

}  // namespace umbrascope::saver
