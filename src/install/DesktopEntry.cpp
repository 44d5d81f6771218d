/*
 * Turns an argument list into the Exec value of a desktop entry and back, and finds a key's value
 * in an entry's text. Two layers of escaping are involved: writing quotes the arguments and then
 * escapes the whole value, so reading must undo them in the opposite order. entryValue() returns
 * the value still escaped, in the form execArguments() expects.
 */
#include "install/DesktopEntry.h"

#include <cctype>

namespace umbrascope::install {

namespace {

// An empty argument is not plain, since without quotes it would vanish from the line. Bytes from
// 0x80 up pass, so UTF-8 names alone do not cause quoting.
bool plain(const std::string& a) {
    if (a.empty()) return false;
    for (const char ch : a) {
        const auto c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c) && std::string_view("/._-+,:@=").find(ch) == std::string_view::npos && c < 0x80)
            return false;
    }
    return true;
}

}  // namespace

std::string execLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& a : arguments) {
        if (!line.empty()) line += ' ';
        if (plain(a)) {
            line += a;
            continue;
        }
        line += '"';
        for (const char c : a) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') line += '\\';
            line += c;
        }
        line += '"';
    }
    // The string-value escape comes on top of the Exec quoting.
    std::string value;
    // For example, a$b was quoted as "a\$b" and now becomes "a\\$b"; a single backslash in an
    // argument ends up as four.
    for (const char c : line) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

std::optional<std::vector<std::string>> execArguments(std::string_view value) {
    // Undo the string-value escapes first.
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            // An unknown escape yields the character itself, which also covers the doubled
            // backslash. A lone backslash at the very end is kept.
            line += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
            continue;
        }
        line += value[i];
    }
    std::vector<std::string> out;
    std::string current;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size()) current += line[++i];
            else if (c == '"') quoted = false;
            else current += c;
        } else if (c == '"') {
            // Marking the word as begun here lets "" yield an empty argument. A quote may also
            // open in mid-word: a"b c" is the one argument ab c.
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) out.push_back(std::move(current));
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inWord) out.push_back(std::move(current));
    return out;
}

std::optional<std::string> entryValue(std::string_view text, std::string_view key) {
    bool inGroup = false;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The last line may lack a newline; then the rest of the text is consumed and the loop
        // ends.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup || line.starts_with('#')) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view k = line.substr(0, eq);
        while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
        // The whole key must match, so Name does not find Name[de]. The first match wins.
        if (k != key) continue;
        std::string_view v = line.substr(eq + 1);
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        return std::string(v);
    }
    return std::nullopt;
}

}  // namespace umbrascope::install
