// The render command's command line: never a crash; what it accepts is within the documented
// bounds, and a sequence's frames never share a file name.
#include <cmath>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "cli/RenderOptions.h"

using namespace umbrascope;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Empty input still yields one empty argument, so the parser is never run here with an empty
    // list.
    const std::vector<std::string> args = fuzz::fields(data, size);
    const auto parsed = cli::parseArguments(args);
    if (const auto* error = std::get_if<cli::UsageError>(&parsed)) {
        FUZZ_CHECK(!error->message.empty());
        return 0;
    }
    const auto& o = std::get<cli::RenderOptions>(parsed);
    // Help returns before the checks, so the bounds below are not required of options that come
    // with it.
    if (o.help) return 0;
    FUZZ_CHECK(o.width >= 1 && o.width <= 16384 && o.height >= 1 && o.height <= 16384);
    FUZZ_CHECK(o.frames >= 1 && o.frames <= 100000);
    FUZZ_CHECK(std::isfinite(o.fps) && o.fps > 0 && o.fps <= 1000);
    FUZZ_CHECK(!o.clockMs || std::isfinite(*o.clockMs));
    FUZZ_CHECK(!o.creature || *o.creature >= 0);
    FUZZ_CHECK(!(o.creature && o.stateFile));
    FUZZ_CHECK(o.format.has_value() && !o.output.empty());
    if (o.output != "-") {
        // Frames count from zero: 10 frames compare the names of 0 and 9. Only the two ends are
        // compared, and a single frame is exempt because both indexes are then 0.
        const auto first = cli::frameFileName(o.output.string(), 0, o.frames);
        const auto last = cli::frameFileName(o.output.string(), o.frames - 1, o.frames);
        FUZZ_CHECK(first && last);
        if (o.frames > 1) FUZZ_CHECK(*first != *last);
    }
    return 0;
}
