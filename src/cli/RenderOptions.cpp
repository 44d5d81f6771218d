#include "cli/RenderOptions.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace umbrascope::cli {

namespace {

constexpr int kMaxSide = 16384;
constexpr int kMaxFrames = 100000;

template <class T>
std::optional<T> parseInteger(const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> parseFinite(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (...) {
        return std::nullopt;
    }
    if (used != text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::pair<int, int>> parseSize(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    const auto w = parseInteger<int>(text.substr(0, x));
    const auto h = parseInteger<int>(text.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide) return std::nullopt;
    return std::pair{*w, *h};
}

}  // namespace

std::string helpText() {
    return R"(Usage: umbrascope-render --output FILE [options]

Renders frames of the creature animation to PNG or SVG files. It never reads or writes
the saved playback position of the app or the screen saver.

Picture
  -s, --settings FILE   settings document (JSON, as the app stores it); the defaults when
                        omitted
  -l, --library DIR     folder holding vyrn-meta.json and vyrn.bin; the installed shape
                        library when omitted. An empty or missing library draws only the
                        background
      --size WxH        surface size in pixels, 1 to 16384 each (default 1920x1080)

Where in the animation (the first creature of the playback order at clock 0 by default)
      --state FILE      playback-state document (JSON, as the app stores it): resume there
  -c, --creature INDEX  hold this creature (library index, from 0); not with --state
  -t, --clock MS        animation clock in milliseconds; drives drift, ripple, tilt and
                        breathing. With --state it replaces the document's clock
      --seed N          seed of the random draws (noise and free-strand shapes), so the
                        same options give the same picture (default 1)

Output
  -o, --output FILE     file to write. For more than one frame it must contain one %d or
                        %0Nd (e.g. frame-%04d.png), replaced by the frame number from 0;
                        write %% for a literal %
  -f, --format FMT      png or svg; by default from the output's extension
  -n, --frames N        number of frames (default 1); frame k is drawn after k steps
      --fps F           frames per second of a sequence (default 60); steps longer than
                        100 ms count as 100 ms, as in the app
  -h, --help            this text

Files are written whole or not at all. Exit status: 0 on success, 1 when a file cannot be
read, is invalid or cannot be written, 2 for a bad command line.
)";
}

std::variant<RenderOptions, UsageError> parseArguments(std::span<const std::string> args) {
    RenderOptions o;
    std::optional<std::string> output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        const auto needs = [&](const std::string& what) { return UsageError{arg + " needs " + what}; };

        if (arg == "-h" || arg == "--help") {
            o.help = true;
            return o;
        } else if (arg == "-s" || arg == "--settings") {
            const auto v = value();
            if (!v || v->empty()) return needs("a settings file");
            o.settingsFile = *v;
        } else if (arg == "-l" || arg == "--library") {
            const auto v = value();
            if (!v || v->empty()) return needs("a library folder");
            o.libraryDir = *v;
        } else if (arg == "--state") {
            const auto v = value();
            if (!v || v->empty()) return needs("a playback-state file");
            o.stateFile = *v;
        } else if (arg == "-c" || arg == "--creature") {
            const auto v = value();
            const auto n = v ? parseInteger<std::int64_t>(*v) : std::nullopt;
            if (!n || *n < 0) return needs("a library index (a whole number from 0)");
            o.creature = *n;
        } else if (arg == "-t" || arg == "--clock") {
            const auto v = value();
            const auto ms = v ? parseFinite(*v) : std::nullopt;
            if (!ms) return needs("a finite number of milliseconds");
            o.clockMs = *ms;
        } else if (arg == "--size") {
            const auto v = value();
            const auto size = v ? parseSize(*v) : std::nullopt;
            if (!size) return needs("WIDTHxHEIGHT with both from 1 to 16384, e.g. 1920x1080");
            o.width = size->first;
            o.height = size->second;
        } else if (arg == "--seed") {
            const auto v = value();
            const auto n = v ? parseInteger<std::uint64_t>(*v) : std::nullopt;
            if (!n) return needs("a whole number from 0");
            o.seed = *n;
        } else if (arg == "-n" || arg == "--frames") {
            const auto v = value();
            const auto n = v ? parseInteger<int>(*v) : std::nullopt;
            if (!n || *n < 1 || *n > kMaxFrames) return needs("a number of frames from 1 to 100000");
            o.frames = *n;
        } else if (arg == "--fps") {
            const auto v = value();
            const auto f = v ? parseFinite(*v) : std::nullopt;
            if (!f || *f <= 0 || *f > 1000) return needs("a rate above 0 and at most 1000");
            o.fps = *f;
        } else if (arg == "-f" || arg == "--format") {
            const auto v = value();
            if (v == "png") o.format = ImageFormat::png;
            else if (v == "svg") o.format = ImageFormat::svg;
            else return needs("png or svg");
        } else if (arg == "-o" || arg == "--output") {
            const auto v = value();
            if (!v || v->empty()) return needs("a file name");
            output = *v;
        } else {
            return UsageError{"unknown option " + args[i] + " (see --help)"};
        }
    }
    if (!output) return UsageError{"no output file: give one with --output (see --help)"};
    o.output = *output;
    if (o.stateFile && o.creature) return UsageError{"--state and --creature both say where to start: give one"};
    if (!frameFileName(*output, 0, o.frames)) {
        return UsageError{o.frames > 1 ? "--output needs one %d or %0Nd placeholder for the frame number when "
                                         "rendering more than one frame, and no other % but %%"
                                       : "--output has a % that is not %%, %d or %0Nd"};
    }
    if (!o.format) {
        std::string ext = o.output.extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".png") o.format = ImageFormat::png;
        else if (ext == ".svg") o.format = ImageFormat::svg;
        else return UsageError{"cannot tell the format from the output's extension: use .png or .svg, or --format"};
    }
    return o;
}

std::optional<std::string> frameFileName(const std::string& pattern, int index, int frames) {
    std::string out;
    int placeholders = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %d or %0Nd with N from 1 to 9.
        std::size_t j = i + 1;
        int pad = 0;
        if (j + 1 < pattern.size() && pattern[j] == '0' && pattern[j + 1] >= '1' && pattern[j + 1] <= '9') {
            pad = pattern[j + 1] - '0';
            j += 2;
        }
        if (j >= pattern.size() || pattern[j] != 'd') return std::nullopt;
        std::string number = std::to_string(index);
        if (static_cast<int>(number.size()) < pad) number.insert(0, static_cast<std::size_t>(pad) - number.size(), '0');
        out += number;
        ++placeholders;
        i = j;
    }
    if (placeholders > 1 || (frames > 1 && placeholders == 0)) return std::nullopt;
    return out;
}

}  // namespace umbrascope::cli
