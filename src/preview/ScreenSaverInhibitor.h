#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace umbrascope::preview {

// Asks the desktop's screen-saver service on the session bus not to start while held.
// Does nothing where no such service answers.
class ScreenSaverInhibitor {
public:
    ScreenSaverInhibitor() = default;
    ~ScreenSaverInhibitor() { release(); }
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    // True when a service granted the request.
    bool inhibit(const QString& reason);
    void release();
    bool isHeld() const { return cookie_.has_value(); }

    static constexpr const char* kService = "org.freedesktop.ScreenSaver";

private:
    std::optional<std::uint32_t> cookie_;
    QString path_;
};

}  // namespace umbrascope::preview
