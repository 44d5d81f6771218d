// The saver's command line and the host's window variable: never a crash; an accepted command
// line names a real window or none, and a window id reads back the same in both notations.
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "saver/SaverArguments.h"

using namespace umbrascope;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first field is XSCREENSAVER_WINDOW when it is not empty.
    const std::vector<std::string> fields = fuzz::fields(data, size);
    const std::optional<std::string> variable =
        fields.front().empty() ? std::nullopt : std::optional<std::string>(fields.front());
    const std::vector<std::string> args(fields.begin() + 1, fields.end());

    const auto parsed = saver::parseSaverArguments(args, variable);
    FUZZ_CHECK(parsed == saver::parseSaverArguments(args, variable));
    if (parsed.error.empty() && parsed.target.kind == saver::SaverTarget::Kind::foreignWindow)
        FUZZ_CHECK(parsed.target.windowId != 0);
    FUZZ_CHECK(!parsed.display || !parsed.display->empty() || !parsed.error.empty());

    for (const auto& field : fields) {
        const auto id = saver::parseWindowId(field);
        if (!id) continue;
        FUZZ_CHECK(*id != 0);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(*id));
        FUZZ_CHECK(saver::parseWindowId(std::to_string(*id)) == id);
        FUZZ_CHECK(saver::parseWindowId(hex) == id);
    }
    return 0;
}
