#pragma once

// Property lists as plain C++ values. The parsing library stays behind this header: its nodes
// never leave PropertyList.cpp, what it is handed is checked first and what it gives back is
// checked before use, so a damaged or foreign-encoded file is an error here and never an abort
// or a silently mangled entry.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Result.h"

namespace umbrascope::platform {

// Codes of the "Umbrascope" error domain for property lists: bytes that are no property list;
// a value that cannot be encoded faithfully; a property list holding text or structure that
// could not be written back unchanged (a NUL in a string, text not in UTF-8, a repeated key).
inline constexpr int kPropertyListUnreadable = 4;
inline constexpr int kPropertyListUnwritable = 5;
inline constexpr int kPropertyListUnsupported = 6;

class PlistValue;

using PlistArray = std::vector<PlistValue>;
// Entries in file order; keys are unique.
using PlistDict = std::vector<std::pair<std::string, PlistValue>>;
using PlistData = std::vector<std::uint8_t>;
// Seconds and microseconds since 2001-01-01 UTC.
struct PlistDate {
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
    bool operator==(const PlistDate&) const = default;
};
// An integer: the 64 bits of a signed value, or of an unsigned one from 2^63 up (isUnsigned),
// which the format stores apart from the negative numbers with the same bits.
struct PlistInteger {
    std::uint64_t bits = 0;
    bool isUnsigned = false;
    bool operator==(const PlistInteger&) const = default;
};
struct PlistUid {
    std::uint64_t value = 0;
    bool operator==(const PlistUid&) const = default;
};
// A string: always valid UTF-8 without NUL characters.
struct PlistString {
    std::string text;
    bool operator==(const PlistString&) const = default;
};

// One value of a property list, owning everything below it.
class PlistValue {
public:
    using Variant = std::variant<bool, PlistInteger, double, PlistString, PlistArray, PlistDict, PlistDate,
                                 PlistData, PlistUid>;

    PlistValue() : v_(PlistDict{}) {}
    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, PlistValue> && std::is_constructible_v<Variant, T &&>)
    PlistValue(T&& value) : v_(std::forward<T>(value)) {}  // NOLINT: implicit by design

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(v_);
    }
    template <class T>
    T* as() {
        return std::get_if<T>(&v_);
    }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&v_);
    }
    const Variant& variant() const { return v_; }

    // Dictionary access; nothing (or no effect) when this is not a dictionary.
    PlistValue* find(std::string_view key);
    const PlistValue* find(std::string_view key) const;
    template <class T>
    T* findAs(std::string_view key) {
        PlistValue* v = find(key);
        return v ? v->as<T>() : nullptr;
    }
    template <class T>
    const T* findAs(std::string_view key) const {
        const PlistValue* v = find(key);
        return v ? v->as<T>() : nullptr;
    }
    // Replaces the entry's value in place, or appends a new entry.
    void set(std::string key, PlistValue value);

    // Exact: reals compare by bit pattern, so a value equals what it was read from.
    bool operator==(const PlistValue& other) const;

private:
    Variant v_;
};

// A binary or XML property list. An error naming origin: kPropertyListUnreadable when the bytes
// are neither; kPropertyListUnsupported when a string or key holds a NUL or is not UTF-8 (a
// damaged or foreign-encoded file), which could not be written back faithfully.
Result<PlistValue> parsePropertyList(std::span<const std::uint8_t> bytes, const std::filesystem::path& origin);

// The binary form. Checked by reading it back: an error (naming origin) when the result would
// not read back as exactly this value, or when a string or key is not UTF-8 without NUL.
Result<std::vector<std::uint8_t>> binaryPropertyList(const PlistValue& root, const std::filesystem::path& origin);

// A binary property list whose root dictionary holds exactly these data values.
Result<std::vector<std::uint8_t>> binaryDataDictionary(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries, const std::filesystem::path& origin);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view text);

}  // namespace umbrascope::platform
