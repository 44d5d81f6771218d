/*
 * Turns the command line and the XSCREENSAVER_WINDOW value into one SaverArguments. Each argument
 * is split into a name and an optional inline value, the name is looked up in a table, and the
 * entry found writes into a Collected. The target is settled only after the loop, so the order of
 * -root and -window-id does not matter. The first error ends the parse and leaves the target at
 * its default.
 */
#include "saver/SaverArguments.h"

#include <array>
#include <charconv>
#include <string_view>

namespace umbrascope::saver {

const char* const saverUsage =
    "Usage: umbrascope-saver [-root | -window-id ID] [-display NAME]\n"
    "  -root          draw into the root window (or XScreenSaver's window when it sets\n"
    "                 XSCREENSAVER_WINDOW)\n"
    "  -window-id ID  draw into the X window ID (decimal or 0x-hexadecimal)\n"
    "  -display NAME  the X display to use instead of $DISPLAY\n"
    "  -help          show this text\n"
    "  -version       show the version\n"
    "With no option the saver covers every screen with windows of its own; Escape closes them.\n";

std::optional<std::uint32_t> parseWindowId(const std::string& text) {
    std::string_view digits = text;
    int base = 10;
    // std::from_chars takes no 0x prefix even in base 16, so it is cut off here: "0x1F" is read as
    // "1F" and gives 31.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // from_chars stops at the first character it cannot use, so "12ab" parses as 12 with end short
    // of the text; comparing end rejects it. A number beyond 32 bits sets ec.
    if (ec != std::errc{} || end != digits.data() + digits.size() || value == 0) return std::nullopt;
    return value;
}

namespace {

struct Collected {
    SaverArguments out;
    bool root = false;
    std::optional<std::uint32_t> windowId;
};

struct OptionSpec {
    std::string_view name;
    // What a missing value is called in the error ("needs a window id"); empty for flags.
    std::string_view valueName;
    // Takes the value (empty for flags); returns an error text, or empty.
    std::string (*apply)(Collected&, const std::string& value);
};

constexpr std::array kOptions{
    OptionSpec{"root", "", [](Collected& c, const std::string&) {
                   c.root = true;
                   return std::string();
               }},
    OptionSpec{"window-id", "a window id", [](Collected& c, const std::string& v) {
                   c.windowId = parseWindowId(v);
                   return c.windowId ? std::string() : "not a window id: '" + v + "'";
               }},
    OptionSpec{"display", "a display name", [](Collected& c, const std::string& v) {
                   // Catches "-display=" and an empty argument; a value missing altogether is
                   // reported by the parser before this runs.
                   if (v.empty()) return std::string("-display needs a display name");
                   c.out.display = v;
                   return std::string();
               }},
    OptionSpec{"help", "", [](Collected& c, const std::string&) {
                   c.out.help = true;
                   return std::string();
               }},
    OptionSpec{"h", "", [](Collected& c, const std::string&) {
                   c.out.help = true;
                   return std::string();
               }},
    OptionSpec{"version", "", [](Collected& c, const std::string&) {
                   c.out.version = true;
                   return std::string();
               }},
};

}  // namespace

SaverArguments parseSaverArguments(const std::vector<std::string>& arguments,
                                   const std::optional<std::string>& xscreensaverWindow) {
    Collected c;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& given = arguments[i];
        std::string_view name = given;
        // Two dashes are tried first because "--root" also starts with one. A bare word gets an
        // empty name, which matches no option, and so ends as unknown.
        if (name.starts_with("--")) name.remove_prefix(2);
        else if (name.starts_with("-")) name.remove_prefix(1);
        else name = {};
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so "-display=a=b" gives the value "a=b".
        if (const auto eq = name.find('='); eq != std::string_view::npos) {
            inlineValue = std::string(name.substr(eq + 1));
            name = name.substr(0, eq);
        }
        const OptionSpec* spec = nullptr;
        for (const auto& o : kOptions) {
            if (!name.empty() && o.name == name) spec = &o;
        }
        // A flag given a value is not that flag.
        if (!spec || (spec->valueName.empty() && inlineValue)) {
            c.out.error = "unknown option '" + given + "'";
            return c.out;
        }
        std::string value;
        if (!spec->valueName.empty()) {
            // The next argument is taken as it stands, even with a leading dash: "-display -root"
            // names the display "-root", and the increment keeps it from being read as an option.
            if (inlineValue) value = *inlineValue;
            else if (i + 1 < arguments.size()) value = arguments[++i];
            else {
                c.out.error = "-" + std::string(spec->name) + " needs " + std::string(spec->valueName);
                return c.out;
            }
        }
        if (std::string error = spec->apply(c, value); !error.empty()) {
            c.out.error = std::move(error);
            return c.out;
        }
    }
    if (c.windowId) {
        c.out.target = {SaverTarget::Kind::foreignWindow, *c.windowId};
    } else if (xscreensaverWindow && !xscreensaverWindow->empty()) {
        // Reached only without -window-id, so a malformed variable is an error even beside -root
        // but goes unread when an id was given.
        const auto id = parseWindowId(*xscreensaverWindow);
        if (!id) {
            c.out.error = "XSCREENSAVER_WINDOW is not a window id: '" + *xscreensaverWindow + "'";
            return c.out;
        }
        c.out.target = {SaverTarget::Kind::foreignWindow, *id};
    } else if (c.root) {
        c.out.target = {SaverTarget::Kind::rootWindow, 0};
    }
    return c.out;
}

}  // namespace umbrascope::saver
