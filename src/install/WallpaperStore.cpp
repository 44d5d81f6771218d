#include "install/WallpaperStore.h"

#include <chrono>
#include <cstdlib>

#include "platform/PropertyList.h"

namespace umbrascope::wallpaperstore {

namespace {

// Seconds between the Unix epoch and the property-list epoch, 2001-01-01.
constexpr std::int64_t plistEpochOffset = 978307200;

plist_t childOfType(plist_t dict, const char* key, plist_type type) {
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return nullptr;
    plist_t child = plist_dict_get_item(dict, key);
    return child && plist_get_node_type(child) == type ? child : nullptr;
}

plist_t nowAsDate() {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t sec = us / 1'000'000 - plistEpochOffset;
    return plist_new_date(static_cast<std::int32_t>(sec), static_cast<std::int32_t>(us % 1'000'000));
}

std::vector<plist_t> values(plist_t map) {
    std::vector<plist_t> out;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(map, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(map, it, &key, &value);
        if (!key) break;
        std::free(key);
        out.push_back(value);
    }
    std::free(it);
    return out;
}

// A dictionary whose values are all dictionaries: the only shape of map that is patched.
bool isDictionaryOfDictionaries(plist_t map) {
    if (!map || plist_get_node_type(map) != PLIST_DICT) return false;
    for (plist_t value : values(map))
        if (!value || plist_get_node_type(value) != PLIST_DICT) return false;
    return true;
}

int patchMap(plist_t map, std::span<const std::uint8_t> configuration) {
    if (!isDictionaryOfDictionaries(map)) return 0;
    int patched = 0;
    for (plist_t section : values(map)) patched += patchIdleSection(section, configuration) ? 1 : 0;
    return patched;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> choiceConfiguration(const std::string& moduleUrl) {
    platform::PlistPtr root(plist_new_dict());
    plist_t module = plist_new_dict();
    plist_dict_set_item(module, "relative", plist_new_string(moduleUrl.c_str()));
    plist_dict_set_item(root.get(), "module", module);
    return platform::binaryPropertyList(root.get());
}

bool patchIdleSection(plist_t section, std::span<const std::uint8_t> configuration) {
    plist_t idle = childOfType(section, "Idle", PLIST_DICT);
    plist_t content = childOfType(idle, "Content", PLIST_DICT);
    plist_t choices = childOfType(content, "Choices", PLIST_ARRAY);
    if (!choices || plist_array_get_size(choices) == 0) return false;
    for (std::uint32_t i = 0; i < plist_array_get_size(choices); ++i) {
        if (plist_get_node_type(plist_array_get_item(choices, i)) != PLIST_DICT) return false;
    }
    plist_t first = plist_array_get_item(choices, 0);
    plist_dict_set_item(first, "Provider", plist_new_string(screenSaverProvider));
    plist_dict_set_item(first, "Configuration",
                        plist_new_data(reinterpret_cast<const char*>(configuration.data()),
                                       configuration.size()));
    plist_dict_set_item(idle, "LastSet", nowAsDate());
    plist_dict_set_item(idle, "LastUse", nowAsDate());
    return true;
}

int patchStore(plist_t root, std::span<const std::uint8_t> configuration) {
    int patched = 0;
    for (const char* key : {"AllSpacesAndDisplays", "SystemDefault"}) {
        if (plist_t section = childOfType(root, key, PLIST_DICT))
            patched += patchIdleSection(section, configuration) ? 1 : 0;
    }
    patched += patchMap(childOfType(root, "Displays", PLIST_DICT), configuration);
    plist_t spaces = childOfType(root, "Spaces", PLIST_DICT);
    if (isDictionaryOfDictionaries(spaces)) {
        for (plist_t space : values(spaces)) {
            if (plist_t def = childOfType(space, "Default", PLIST_DICT))
                patched += patchIdleSection(def, configuration) ? 1 : 0;
            patched += patchMap(childOfType(space, "Displays", PLIST_DICT), configuration);
        }
    }
    return patched;
}

std::optional<std::string> idleModule(std::span<const std::uint8_t> storeBytes) {
    platform::PlistPtr root = platform::parsePropertyList(storeBytes);
    plist_t section = childOfType(root.get(), "AllSpacesAndDisplays", PLIST_DICT);
    plist_t content = childOfType(childOfType(section, "Idle", PLIST_DICT), "Content", PLIST_DICT);
    plist_t choices = childOfType(content, "Choices", PLIST_ARRAY);
    if (!choices || plist_array_get_size(choices) == 0) return std::nullopt;
    for (std::uint32_t i = 0; i < plist_array_get_size(choices); ++i) {
        if (plist_get_node_type(plist_array_get_item(choices, i)) != PLIST_DICT) return std::nullopt;
    }
    plist_t first = plist_array_get_item(choices, 0);
    plist_t configuration = childOfType(first, "Configuration", PLIST_DATA);
    if (!configuration) return std::nullopt;
    char* data = nullptr;
    std::uint64_t length = 0;
    plist_get_data_val(configuration, &data, &length);
    platform::PlistPtr inner = platform::parsePropertyList(
        std::span(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)));
    std::free(data);
    plist_t relative = childOfType(childOfType(inner.get(), "module", PLIST_DICT), "relative", PLIST_STRING);
    if (!relative) return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(relative, &text);
    std::optional<std::string> out;
    if (text) out = text;
    std::free(text);
    return out;
}

}  // namespace umbrascope::wallpaperstore
