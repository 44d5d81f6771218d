#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <plist/plist.h>

namespace umbrascope::platform {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
// Owns a libplist node tree.
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Parses a binary or XML property list; nothing when the bytes are neither.
PlistPtr parsePropertyList(std::span<const std::uint8_t> bytes);

// The binary form of a node tree; nothing when libplist cannot serialise it.
std::optional<std::vector<std::uint8_t>> binaryPropertyList(plist_t root);

// The bytes of a data value stored under key in a dictionary node, if there is one.
std::optional<std::vector<std::uint8_t>> dictionaryData(plist_t dict, const std::string& key);

// Sets key to a data value holding bytes, replacing any previous entry.
void setDictionaryData(plist_t dict, const std::string& key, std::span<const std::uint8_t> bytes);

// A binary property list whose root dictionary holds exactly these data values.
std::optional<std::vector<std::uint8_t>> binaryDataDictionary(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries);

}  // namespace umbrascope::platform
