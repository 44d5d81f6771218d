#include "saver/SaverArguments.h"

#include <charconv>

namespace umbrascope {

const char* const saverUsage =
    "Usage: umbrascope-saver [-root | -window-id ID]\n"
    "  -root          draw into the root window (or XScreenSaver's window when it sets\n"
    "                 XSCREENSAVER_WINDOW)\n"
    "  -window-id ID  draw into the X window ID (decimal or 0x-hexadecimal)\n"
    "  -help          show this text\n"
    "With no option the saver opens a full-screen window of its own; Escape closes it.\n";

std::optional<std::uint32_t> parseWindowId(const std::string& text) {
    std::string_view digits = text;
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc{} || end != digits.data() + digits.size() || value == 0) return std::nullopt;
    return value;
}

SaverArguments parseSaverArguments(const std::vector<std::string>& arguments,
                                   const std::optional<std::string>& xscreensaverWindow) {
    SaverArguments out;
    bool root = false;
    std::optional<std::uint32_t> windowId;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        if (option.starts_with("--")) option.erase(0, 1);
        std::optional<std::string> inlineValue;
        if (const auto eq = option.find('='); option.starts_with("-") && eq != std::string::npos) {
            inlineValue = option.substr(eq + 1);
            option.resize(eq);
        }
        if (option == "-root" && !inlineValue) {
            root = true;
        } else if (option == "-window-id") {
            std::string value;
            if (inlineValue) value = *inlineValue;
            else if (i + 1 < arguments.size()) value = arguments[++i];
            else {
                out.error = "-window-id needs a window id";
                return out;
            }
            windowId = parseWindowId(value);
            if (!windowId) {
                out.error = "not a window id: '" + value + "'";
                return out;
            }
        } else if ((option == "-help" || option == "-h") && !inlineValue) {
            out.help = true;
        } else {
            out.error = "unknown option '" + arguments[i] + "'";
            return out;
        }
    }
    if (windowId) {
        out.target = {SaverTarget::Kind::foreignWindow, *windowId};
    } else if (xscreensaverWindow && !xscreensaverWindow->empty()) {
        const auto id = parseWindowId(*xscreensaverWindow);
        if (!id) {
            out.error = "XSCREENSAVER_WINDOW is not a window id: '" + *xscreensaverWindow + "'";
            return out;
        }
        out.target = {SaverTarget::Kind::foreignWindow, *id};
    } else if (root) {
        out.target = {SaverTarget::Kind::rootWindow, 0};
    }
    return out;
}

}  // namespace umbrascope
