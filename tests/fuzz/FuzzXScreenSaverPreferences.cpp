// Registering with XScreenSaver on a preferences file of any content. Two properties on every
// input: the lines we do not own (everything but "programs:", "mode:" and "selected:") come
// out byte for byte, in order; editing twice gives what editing once gave. And the meaning of
// the list: the user's entries stay as they were, ours is selected.
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "install/XScreenSaverPreferences.h"

using namespace umbrascope;

namespace {

const install::xscreensaver::Program kProgram{"Umbrascope", "/home/user/.local/share/Umbrascope/umbrascope-saver --root",
                                     "Umbrascope/umbrascope-saver"};

std::vector<std::string> physicalLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto nl = text.find('\n', start);
        lines.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) return lines;
        start = nl + 1;
    }
}

bool continues(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[line.size() - 1 - n] == '\\') ++n;
    return n % 2 == 1;
}

// The resource a logical line sets, without qualifiers; empty for anything else.
std::string resourceName(std::string_view line) {
    const auto b = line.find_first_not_of(" \t");
    if (b == std::string_view::npos || line[b] == '#' || line[b] == '!') return {};
    const auto colon = line.find(':', b);
    if (colon == std::string_view::npos) return {};
    std::string_view name = line.substr(b, colon - b);
    name = name.substr(0, name.find_last_not_of(" \t") + 1);
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) return {};
    }
    const auto q = name.find_last_of("*.");
    return std::string(q == std::string_view::npos ? name : name.substr(q + 1));
}

// Logical lines (a line and the lines it continues into) that set none of our resources.
std::vector<std::string> foreignLines(std::string_view text) {
    const auto lines = physicalLines(text);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string logical = lines[i];
        const std::size_t first = i;
        while (continues(lines[i]) && i + 1 < lines.size()) logical += "\n" + lines[++i];
        const std::string name = resourceName(lines[first]);
        if (name != "programs" && name != "mode" && name != "selected") out.push_back(std::move(logical));
    }
    return out;
}

bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::size_t k = 0;
    for (const auto& line : whole)
        if (k < part.size() && line == part[k]) ++k;
    return k == part.size();
}

std::string normalised(std::string_view s) {
    std::string out;
    bool space = false;
    for (const char c : s) {
        if (c == ' ' || c == '\t') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text(data, size);
    const std::string once = install::xscreensaver::registerProgram(text, kProgram);
    const std::string twice = install::xscreensaver::registerProgram(once, kProgram);
    FUZZ_CHECK(twice == once);
    FUZZ_CHECK(isSubsequence(foreignLines(text), foreignLines(once)));

    auto expected = install::xscreensaver::programEntries(text);
    const std::string ours = normalised("\"" + kProgram.name + "\"  " + kProgram.command);
    std::size_t index = 0;
    while (index < expected.size() && expected[index].find(kProgram.marker) == std::string::npos) ++index;
    if (index < expected.size()) expected[index] = ours;
    else expected.push_back(ours);
    FUZZ_CHECK(install::xscreensaver::programEntries(once) == expected);
    FUZZ_CHECK(install::xscreensaver::selectedProgram(once) == ours);
    return 0;
}
