/*
 * Turns the command line of the renderer into a checked RenderOptions, or into a message saying
 * what is wrong with it. Each argument is looked up in a table whose rows hold the option's names
 * and a function that validates and stores its value; rules that involve several options are
 * checked after the last argument. The output pattern is tried out once during parsing with the
 * same function that later names each frame, so a bad pattern is reported before anything is
 * drawn.
 */
#include "cli/RenderOptions.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace umbrascope::cli {

namespace {

// The help text and the message for --size spell this limit out, and the message for --frames does
// so for the next one, so they must change together.
constexpr int kMaxSide = 16384;
constexpr int kMaxFrames = 100000;

// Accepts the text only when the whole of it is a number that fits T: "12x" leaves the end pointer
// short, and an overflow sets the error code. from_chars skips no blanks and takes no plus sign,
// and it takes a minus only for signed types.
template <class T>
std::optional<T> parseInteger(const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// stod throws both for text that is no number and for one out of range, such as "1e999", so both
// end as nothing. It stops quietly at trailing text, which the count of used characters reveals:
// "16ms" uses 2 of 4. It also reads "inf" and "nan", which the finite check turns away.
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

// Splits at the first lower-case x, so "1920x1080" gives 1920 and 1080, while "10x20x30" fails
// because "20x30" is not an integer.
std::optional<std::pair<int, int>> parseSize(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    const auto w = parseInteger<int>(text.substr(0, x));
    const auto h = parseInteger<int>(text.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide) return std::nullopt;
    return std::pair{*w, *h};
}

}  // namespace

// The defaults quoted here repeat the initialisers in RenderOptions and have to follow them.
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
  -o, --output FILE     file to write; - writes to standard output (one file after the
                        other for a sequence). For more than one frame a file name must
                        contain one %d or %0Nd (e.g. frame-%04d.png), replaced by the frame
                        number from 0; write %% for a literal %
  -f, --format FMT      png or svg; by default from the output's extension
      --small           the smallest PNG files, compressed harder and several times slower
                        (by default compression is quick and files a little larger)
  -n, --frames N        number of frames (default 1); frame k is drawn after k steps
      --fps F           frames per second of a sequence (default 60); steps longer than
                        100 ms count as 100 ms, as in the app
  -h, --help            this text

A regular file is replaced whole or not at all: a frame that cannot be written leaves the
file it names as it was. A device or a FIFO is written straight (never replaced), and a
folder is refused. A sequence stops at the first frame that cannot be written and says
which one and why; the frames before it stay written.

Exit status: 0 on success, 1 when a file cannot be read, is invalid or cannot be written,
2 for a bad command line.
)";
}

namespace {

// One option of the command line: its names, what its value must be (for the message when it
// is not), and how a value is taken into the options. Flags have no value.
struct Option {
    const char* shortName;  // or nullptr
    const char* longName;
    const char* needs;  // nullptr for a flag
    // Returns false, with the options left untouched, when the value is unacceptable; the parser
    // then builds its message from the needs text.
    bool (*take)(RenderOptions& o, const std::string& value);
};

// A repeated option simply runs its function again, so the last value given wins.
const Option kOptions[] = {
    {"-h", "--help", nullptr, [](RenderOptions& o, const std::string&) { return o.help = true; }},
    {nullptr, "--small", nullptr, [](RenderOptions& o, const std::string&) { return o.smallPng = true; }},
    {"-s", "--settings", "a settings file",
     [](RenderOptions& o, const std::string& v) {
         if (v.empty()) return false;
         o.settingsFile = v;
         return true;
     }},
    {"-l", "--library", "a library folder",
     [](RenderOptions& o, const std::string& v) {
         if (v.empty()) return false;
         o.libraryDir = v;
         return true;
     }},
    {nullptr, "--state", "a playback-state file",
     [](RenderOptions& o, const std::string& v) {
         if (v.empty()) return false;
         o.stateFile = v;
         return true;
     }},
    {"-c", "--creature", "a library index (a whole number from 0)",
     [](RenderOptions& o, const std::string& v) {
         const auto n = parseInteger<std::int64_t>(v);
         // Only the lower bound can be checked here, as the library is not loaded yet; main checks
         // the upper one.
         if (!n || *n < 0) return false;
         o.creature = *n;
         return true;
     }},
    {"-t", "--clock", "a finite number of milliseconds",
     [](RenderOptions& o, const std::string& v) {
         const auto ms = parseFinite(v);
         if (!ms) return false;
         o.clockMs = *ms;
         return true;
     }},
    {nullptr, "--size", "WIDTHxHEIGHT with both from 1 to 16384, e.g. 1920x1080",
     [](RenderOptions& o, const std::string& v) {
         const auto size = parseSize(v);
         if (!size) return false;
         o.width = size->first;
         o.height = size->second;
         return true;
     }},
    {nullptr, "--seed", "a whole number from 0",
     [](RenderOptions& o, const std::string& v) {
         // Parsed as unsigned, so "-1" is refused instead of wrapping round to a huge seed.
         const auto n = parseInteger<std::uint64_t>(v);
         if (!n) return false;
         o.seed = *n;
         return true;
     }},
    {"-n", "--frames", "a number of frames from 1 to 100000",
     [](RenderOptions& o, const std::string& v) {
         const auto n = parseInteger<int>(v);
         if (!n || *n < 1 || *n > kMaxFrames) return false;
         o.frames = *n;
         return true;
     }},
    {nullptr, "--fps", "a rate above 0 and at most 1000",
     [](RenderOptions& o, const std::string& v) {
         const auto f = parseFinite(v);
         if (!f || *f <= 0 || *f > 1000) return false;
         o.fps = *f;
         return true;
     }},
    {"-f", "--format", "png or svg",
     [](RenderOptions& o, const std::string& v) {
         if (v == "png") o.format = ImageFormat::png;
         else if (v == "svg") o.format = ImageFormat::svg;
         else return false;
         return true;
     }},
    {"-o", "--output", "a file name",
     [](RenderOptions& o, const std::string& v) {
         if (v.empty()) return false;
         o.output = v;
         return true;
     }},
};

// Matches whole names only, without abbreviations. The result points into the static table and is
// null for an unknown name; a row may lack a short name but must have a long one.
const Option* findOption(const std::string& name) {
    for (const Option& option : kOptions)
        if ((option.shortName && name == option.shortName) || name == option.longName) return &option;
    return nullptr;
}

}  // namespace

// Stops at the first problem and reports that one alone. On success without help, the output is
// set, the format has a value and frameFileName accepts the output pattern for every frame, unless
// the output is "-"; main dereferences both on the strength of this.
std::variant<RenderOptions, UsageError> parseArguments(std::span<const std::string> args) {
    RenderOptions o;
    bool hasOutput = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Only long options can carry a value after an equals sign. The split is at the first one,
        // so "--output=a=b.png" keeps "a=b.png" as its value, whereas "-o=x" is looked up whole
        // and is unknown.
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        const Option* option = findOption(arg);
        if (!option) return UsageError{"unknown option " + args[i] + " (see --help)"};
        std::optional<std::string> value;
        if (option->needs) {
            // An inline value wins and leaves the next argument alone. Otherwise the next argument
            // is consumed whatever it looks like, which is what lets "-o -" through.
            if (inlineValue) value = inlineValue;
            else if (i + 1 < args.size()) value = args[++i];
            if (!value || !option->take(o, *value)) return UsageError{arg + " needs " + option->needs};
        } else {
            option->take(o, {});
        }
        // Help ends the parsing at once, so the checks below are skipped and the other fields may
        // be unset; the caller must look at help first.
        if (o.help) return o;
        hasOutput = hasOutput || std::string_view(option->longName) == "--output";
    }
    const std::optional<std::string> output =
        hasOutput ? std::optional<std::string>(o.output.string()) : std::nullopt;
    if (!output) return UsageError{"no output file: give one with --output (see --help)"};
    o.output = *output;
    if (o.stateFile && o.creature) return UsageError{"--state and --creature both say where to start: give one"};
    // A trial run with index 0 is enough, because whether a pattern is usable depends on its text
    // and the number of frames, not on the index.
    if (*output != "-" && !frameFileName(*output, 0, o.frames)) {
        return UsageError{o.frames > 1 ? "--output needs one %d or %0Nd placeholder for the frame number when "
                                         "rendering more than one frame, and no other % but %%"
                                       : "--output has a % that is not %%, %d or %0Nd"};
    }
    // The extension is compared in lower case, so "A.PNG" counts as png. "-" has no extension, so
    // standard output needs an explicit --format.
    if (!o.format) {
        std::string ext = o.output.extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".png") o.format = ImageFormat::png;
        else if (ext == ".svg") o.format = ImageFormat::svg;
        else return UsageError{"cannot tell the format from the output's extension: use .png or .svg, or --format"};
    }
    return o;
}

// Copies the pattern while replacing its placeholder: "frame-%04d.png" with index 7 has a pad of
// 4, puts three zeros before "7" and gives "frame-0007.png". The width is a minimum, so index
// 12345 keeps all five digits.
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
        // The zero and the width count only together. In "%0d" and "%5d" nothing is skipped, and
        // the check for the letter d then rejects them; "%010d" fails on its second zero.
        if (j + 1 < pattern.size() && pattern[j] == '0' && pattern[j + 1] >= '1' && pattern[j + 1] <= '9') {
            pad = pattern[j + 1] - '0';
            j += 2;
        }
        if (j >= pattern.size() || pattern[j] != 'd') return std::nullopt;
        std::string number = std::to_string(index);
        if (static_cast<int>(number.size()) < pad) number.insert(0, static_cast<std::size_t>(pad) - number.size(), '0');
        out += number;
        ++placeholders;
        // Leaves i on the d, which the loop's own increment then passes.
        i = j;
    }
    // Without a placeholder, the frames of a sequence would all get the same name and replace one
    // another.
    if (placeholders > 1 || (frames > 1 && placeholders == 0)) return std::nullopt;
    return out;
}

}  // namespace umbrascope::cli
