#include "install/XScreenSaverPreferences.h"

#include <charconv>
#include <vector>

namespace umbrascope::install::xscreensaver {

namespace {

using Lines = std::vector<std::string>;

constexpr std::string_view blanks = " \t";

// Split so that joining with '\n' gives the text back exactly.
Lines splitLines(std::string_view text) {
    Lines lines;
    std::size_t start = 0;
    for (;;) {
        const auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

std::string joinLines(const Lines& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// A line ending in an odd number of backslashes continues on the next one.
bool continues(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[line.size() - 1 - n] == '\\') ++n;
    return n % 2 == 1;
}

struct Resource {
    std::size_t first = 0;  // physical lines [first, last]
    std::size_t last = 0;
    std::size_t valueStart = 0;  // offset of the value within the first line
};

// The resource's name without "*" or "Class." qualifiers, when the line starts one.
std::optional<std::pair<std::string_view, std::size_t>> resourceName(std::string_view line) {
    const auto b = line.find_first_not_of(blanks);
    if (b == std::string_view::npos || line[b] == '#' || line[b] == '!') return std::nullopt;
    const auto colon = line.find(':', b);
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view name = trim(line.substr(b, colon - b));
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '*' || c == '.' || c == '_' || c == '-';
        if (!ok) return std::nullopt;
    }
    const auto qualifier = name.find_last_of("*.");
    if (qualifier != std::string_view::npos) name = name.substr(qualifier + 1);
    return std::pair{name, colon + 1};
}

std::optional<Resource> findResource(const Lines& lines, std::string_view key) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t first = i;
        while (continues(lines[i]) && i + 1 < lines.size()) ++i;
        const auto name = resourceName(lines[first]);
        if (name && name->first == key) return Resource{first, i, name->second};
    }
    return std::nullopt;
}

// Text of a physical line of a resource without its key and its continuation backslash.
std::string_view valuePart(const Lines& lines, const Resource& r, std::size_t line) {
    std::string_view s = lines[line];
    if (line == r.first) s.remove_prefix(r.valueStart);
    if (continues(s)) s.remove_suffix(1);
    return s;
}

struct Entry {
    // Whitespace runs, line breaks included, count as one space.
    std::string text;
    // From the first character of the entry to just after its last one.
    std::size_t firstLine = 0, startColumn = 0;
    std::size_t lastLine = 0, endColumn = 0;
};

// Entries of "programs:" are separated by the two characters \n; blank ones do not count.
// The settings program wraps a long entry over several continued lines.
std::vector<Entry> entriesOf(const Lines& lines, const Resource& r) {
    std::vector<Entry> entries;
    Entry current;
    bool open = false, space = false;
    auto finish = [&] {
        if (open) entries.push_back(current);
        open = space = false;
    };
    for (std::size_t line = r.first; line <= r.last; ++line) {
        const std::string& s = lines[line];
        std::size_t end = s.size();
        if (continues(s)) --end;
        for (std::size_t i = line == r.first ? r.valueStart : 0; i < end; ++i) {
            if (s[i] == '\\' && i + 1 < end && s[i + 1] == 'n') {
                finish();
                ++i;
                continue;
            }
            if (s[i] == ' ' || s[i] == '\t') {
                space = open;
                continue;
            }
            if (!open) {
                current = {{}, line, i, line, i};
                open = true;
            } else if (space) {
                current.text += ' ';
            }
            space = false;
            current.text += s[i];
            current.lastLine = line;
            current.endColumn = i + 1;
        }
        space = open;
    }
    finish();
    return entries;
}

std::string normalised(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : trim(text)) {
        if (c == ' ' || c == '\t') {
            space = true;
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::string entryText(const Program& p) { return "\"" + p.name + "\"  " + p.command; }

// Sets a single-line resource's value in place, or adds the resource before `before`.
void setValue(Lines& lines, std::string_view key, const std::string& value, std::size_t before) {
    if (const auto r = findResource(lines, key)) {
        std::string& line = lines[r->first];
        std::size_t v = r->valueStart;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
        const std::string prefix = line.substr(0, v) + (v == r->valueStart ? "\t" : "");
        if (trim(std::string_view(line).substr(v)) == value && r->first == r->last) return;
        line = prefix + value;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(r->first) + 1,
                    lines.begin() + static_cast<std::ptrdiff_t>(r->last) + 1);
        return;
    }
    const std::string tabs = key.size() < 7 ? "\t\t" : "\t";
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before), std::string(key) + ":" + tabs + value);
}

// Appends an entry after the last line of "programs:" that holds one.
void appendEntry(Lines& lines, const Resource& r, const std::string& entry) {
    std::size_t last = r.first;
    for (std::size_t i = r.first; i <= r.last; ++i) {
        if (!trim(valuePart(lines, r, i)).empty()) last = i;
    }
    const bool listEmpty = trim(valuePart(lines, r, last)).empty();
    std::string& tail = lines[last];
    std::string added = "\t\t\t\t" + entry + "\t\t\t    \\n";
    // The last entry must end in its separator, or ours would be read as part of it.
    auto separated = [](std::string_view body) {
        body = body.substr(0, body.find_last_not_of(blanks) + 1);
        return body.size() >= 2 && body.substr(body.size() - 2) == "\\n";
    };
    if (continues(tail)) {
        if (!listEmpty && !separated(std::string_view(tail).substr(0, tail.size() - 1)))
            tail.insert(tail.size() - 1, "\\n");
        // What followed the last entry (the blank line that ends the list) now follows ours.
        added += "\\";
    } else if (listEmpty) {
        tail += " \\";
    } else {
        tail += separated(tail) ? "\\" : "\\n\\";
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, added);
}

// The "programs:" lines of a resource file (as "programs:"), or one empty list.
Lines programsBlock(std::string_view appDefaultsText) {
    const Lines source = splitLines(appDefaultsText);
    const auto r = findResource(source, "programs");
    if (!r) return {"programs:"};
    Lines block(source.begin() + static_cast<std::ptrdiff_t>(r->first),
                source.begin() + static_cast<std::ptrdiff_t>(r->last) + 1);
    block.front() = "programs:" + block.front().substr(r->valueStart);
    // The list must end here, not run on into whatever follows it in this file.
    if (continues(block.back())) block.emplace_back();
    return block;
}

}  // namespace

std::optional<std::string> plainCommand(const std::string& executable, std::string_view arguments) {
    static constexpr std::string_view allowed = "/._-+,@%:";
    if (executable.empty() || executable.front() != '/') return std::nullopt;
    for (const char ch : executable) {
        const auto c = static_cast<unsigned char>(ch);
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && allowed.find(ch) == std::string_view::npos) return std::nullopt;
    }
    return arguments.empty() ? executable : executable + " " + std::string(arguments);
}

std::string registerProgram(std::string_view text, const Program& program, std::string_view appDefaultsText) {
    Lines lines = splitLines(text);
    auto programs = findResource(lines, "programs");
    if (!programs) {
        if (text.empty()) lines = {"# XScreenSaver Preferences File", ""};
        const Lines block = programsBlock(appDefaultsText);
        if (continues(lines.back())) {
            // The file ends inside a continued line, with no newline after it: anything added
            // below would be read as part of that line. The list goes before it instead, and
            // the line stays the file's end as it was.
            std::size_t start = lines.size() - 1;
            while (start > 0 && continues(lines[start - 1])) --start;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(start), block.begin(), block.end());
        } else {
            if (!lines.back().empty()) lines.emplace_back();
            if (lines.size() >= 2 && continues(lines[lines.size() - 2])) lines.emplace_back();
            lines.insert(lines.end() - 1, block.begin(), block.end());
        }
        programs = findResource(lines, "programs");
    }

    const std::string ours = entryText(program);
    const auto entries = entriesOf(lines, *programs);
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < entries.size() && !index; ++i) {
        const Entry& e = entries[i];
        if (e.text.find(program.marker) == std::string::npos) continue;
        index = i;
        if (e.text == normalised(ours)) break;
        // One line for the whole entry, in place of however many it was wrapped over.
        lines[e.firstLine] =
            lines[e.firstLine].substr(0, e.startColumn) + ours + lines[e.lastLine].substr(e.endColumn);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(e.firstLine) + 1,
                    lines.begin() + static_cast<std::ptrdiff_t>(e.lastLine) + 1);
    }
    if (!index) {
        appendEntry(lines, *programs, ours);
        index = entries.size();
    }

    const std::size_t before = findResource(lines, "programs")->first;
    setValue(lines, "mode", "one", before);
    setValue(lines, "selected", std::to_string(*index), findResource(lines, "programs")->first);
    return joinLines(lines);
}

std::vector<std::string> programEntries(std::string_view text) {
    const Lines lines = splitLines(text);
    const auto programs = findResource(lines, "programs");
    std::vector<std::string> out;
    if (!programs) return out;
    for (auto& e : entriesOf(lines, *programs)) out.push_back(std::move(e.text));
    return out;
}

std::optional<std::string> selectedProgram(std::string_view text) {
    const Lines lines = splitLines(text);
    const auto mode = findResource(lines, "mode");
    const auto selected = findResource(lines, "selected");
    const auto programs = findResource(lines, "programs");
    if (!mode || !selected || !programs) return std::nullopt;
    if (trim(valuePart(lines, *mode, mode->first)) != "one") return std::nullopt;
    const auto number = trim(valuePart(lines, *selected, selected->first));
    long index = -1;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), index);
    if (ec != std::errc{} || end != number.data() + number.size() || index < 0) return std::nullopt;
    const auto entries = entriesOf(lines, *programs);
    if (static_cast<std::size_t>(index) >= entries.size()) return std::nullopt;
    return entries[static_cast<std::size_t>(index)].text;
}

std::string unregisterProgram(std::string_view text, std::string_view marker, std::string_view mode,
                              std::optional<long> selected) {
    Lines lines = splitLines(text);
    auto programs = findResource(lines, "programs");
    if (!programs) return std::string(text);
    const auto entries = entriesOf(lines, *programs);
    long current = -1;
    if (const auto r = findResource(lines, "selected")) {
        const auto number = trim(valuePart(lines, *r, r->first));
        std::from_chars(number.data(), number.data() + number.size(), current);
    }
    bool removed = false;
    // From the last entry back, so earlier positions stay valid.
    for (std::size_t k = entries.size(); k-- > 0;) {
        const Entry& e = entries[k];
        if (e.text.find(marker) == std::string::npos) continue;
        removed = true;
        if (selected && *selected > static_cast<long>(k)) --*selected;
        if (current > static_cast<long>(k)) --current;
        const std::string& first = lines[e.firstLine];
        std::string tail = lines[e.lastLine].substr(e.endColumn);
        // The entry's own separator goes with it.
        const auto sep = tail.find_first_not_of(blanks);
        if (sep != std::string::npos && tail.compare(sep, 2, "\\n") == 0) tail.erase(0, sep + 2);
        const std::string_view rest = trim(tail);
        const bool wholeLines = e.firstLine != programs->first &&
                                trim(std::string_view(first).substr(0, e.startColumn)).empty() &&
                                (rest.empty() || rest == "\\");
        if (wholeLines) {
            const bool continued = !rest.empty();
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(e.firstLine),
                        lines.begin() + static_cast<std::ptrdiff_t>(e.lastLine) + 1);
            // The list ended with our lines: the line before now ends it.
            if (!continued && continues(lines[e.firstLine - 1])) lines[e.firstLine - 1].pop_back();
        } else {
            lines[e.firstLine] = first.substr(0, e.startColumn) + tail;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(e.firstLine) + 1,
                        lines.begin() + static_cast<std::ptrdiff_t>(e.lastLine) + 1);
        }
        programs = findResource(lines, "programs");
    }
    if (!removed) return std::string(text);
    const std::size_t before = findResource(lines, "programs")->first;
    setValue(lines, "mode", std::string(mode), before);
    const long keep = selected.value_or(current < 0 ? 0 : current);
    setValue(lines, "selected", std::to_string(keep < 0 ? 0 : keep), findResource(lines, "programs")->first);
    return joinLines(lines);
}

}  // namespace umbrascope::install::xscreensaver
