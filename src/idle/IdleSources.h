#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace umbrascope::idle {

// Milliseconds since the user's last real input, as the session reports it.
class IdleClock {
public:
    virtual ~IdleClock() = default;
    // Nothing when the source cannot answer right now.
    virtual std::optional<std::int64_t> idleMs() = 0;
};

// The X server's own count (MIT-SCREEN-SAVER): only device input resets it, so windows
// appearing, synthetic events and our own drawing do not.
std::unique_ptr<IdleClock> makeX11Clock();

// Mutter's idle monitor on the session bus (GNOME on Wayland or X11).
std::unique_ptr<IdleClock> makeMutterClock();

}  // namespace umbrascope::idle
