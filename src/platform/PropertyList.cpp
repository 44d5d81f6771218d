#include "platform/PropertyList.h"

#include <cstdlib>
#include <limits>

namespace umbrascope::platform {

PlistPtr parsePropertyList(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()), &root);
    return PlistPtr(root);
}

std::optional<std::vector<std::uint8_t>> binaryPropertyList(plist_t root) {
    if (!root) return std::nullopt;
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    if (!out) return std::nullopt;
    std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(out),
                                    reinterpret_cast<std::uint8_t*>(out) + length);
    plist_to_bin_free(out);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> dictionaryData(plist_t dict, const std::string& key) {
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return std::nullopt;
    plist_t item = plist_dict_get_item(dict, key.c_str());
    if (!item || plist_get_node_type(item) != PLIST_DATA) return std::nullopt;
    char* value = nullptr;
    std::uint64_t length = 0;
    plist_get_data_val(item, &value, &length);
    std::vector<std::uint8_t> bytes;
    if (value) {
        bytes.assign(reinterpret_cast<std::uint8_t*>(value),
                     reinterpret_cast<std::uint8_t*>(value) + length);
        std::free(value);
    }
    return bytes;
}

void setDictionaryData(plist_t dict, const std::string& key, std::span<const std::uint8_t> bytes) {
    static const char empty = 0;
    const char* data = bytes.empty() ? &empty : reinterpret_cast<const char*>(bytes.data());
    plist_dict_set_item(dict, key.c_str(), plist_new_data(data, bytes.size()));
}

std::optional<std::vector<std::uint8_t>> binaryDataDictionary(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) {
    PlistPtr dict(plist_new_dict());
    for (const auto& [key, value] : entries) setDictionaryData(dict.get(), key, value);
    return binaryPropertyList(dict.get());
}

}  // namespace umbrascope::platform
