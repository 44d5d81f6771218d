#include "platform/Desktop.h"

#include <cctype>

#include "platform/ProcessRunner.h"

namespace umbrascope::platform {

namespace {

// scheme ":" rest, with the scheme as RFC 3986 spells it; no spaces or control characters.
bool isAbsoluteUrl(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == url.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

bool openUrl(const std::string& url) {
    if (!isAbsoluteUrl(url)) return false;
    const auto opener = findExecutable("xdg-open");
    if (opener.empty()) return false;
    return startTool(opener.string(), {url});
}

bool openApplication(const std::string& path, const std::vector<std::string>& arguments) {
    return startTool(path, arguments);
}

bool activateScreenSaver() {
    const auto command = findExecutable("xscreensaver-command");
    if (command.empty()) return false;
    return runTool(command.string(), {"-activate"}) == 0;
}

bool openScreenSaverSettings() {
    // The settings program was renamed in XScreenSaver 6; older releases call it -demo.
    for (const char* name : {"xscreensaver-settings", "xscreensaver-demo"}) {
        const auto program = findExecutable(name);
        if (!program.empty()) return startTool(program.string(), {});
    }
    return false;
}

}  // namespace umbrascope::platform
