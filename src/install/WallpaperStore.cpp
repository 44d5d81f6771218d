/*
 * Rewrites the screen-saver choice inside a wallpaper store held in memory, and reads the current
 * one back. patchedStore parses the bytes, builds the encoded module reference once, has
 * patchStore walk the sections with it, and encodes the tree again. Both directions find the
 * choice through idleChoices, so a section shape that cannot be patched cannot be read either.
 * Nothing here touches the disk: storePath only serves parsing, encoding and error texts.
 */
#include "install/WallpaperStore.h"

#include <chrono>

namespace umbrascope::install::wallpaperstore {

namespace {

using platform::PlistArray;
using platform::PlistData;
using platform::PlistDate;
using platform::PlistDict;
using platform::PlistString;
using platform::PlistValue;

// Seconds between the Unix epoch and the property-list epoch, 2001-01-01.
constexpr std::int64_t kPlistEpochOffset = 978307200;

// Splits the time into whole seconds since 2001 and leftover microseconds: 978307201500000 µs
// since 1970 gives 1 second and 500000 µs.
PlistDate now() {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return {static_cast<std::int32_t>(us / 1'000'000 - kPlistEpochOffset), static_cast<std::int32_t>(us % 1'000'000)};
}

// A dictionary whose values are all dictionaries: the only shape of map that is patched.
bool isDictionaryOfDictionaries(const PlistValue* map) {
    const auto* dict = map ? map->as<PlistDict>() : nullptr;
    if (!dict) return false;
    // An empty dictionary passes, and patchMap then counts 0 for it.
    for (const auto& [key, value] : *dict)
        if (!value.is<PlistDict>()) return false;
    return true;
}

int patchMap(PlistValue* map, std::span<const std::uint8_t> configuration) {
    // The whole map is checked before the first write, so a mixed map is not left half patched. A
    // null map, from a key that is absent, also ends here with 0.
    if (!isDictionaryOfDictionaries(map)) return 0;
    int patched = 0;
    for (auto& [key, section] : *map->as<PlistDict>()) patched += patchIdleSection(section, configuration) ? 1 : 0;
    return patched;
}

// The choices of a section's idle content when there is at least one and all are dictionaries.
template <class V>
auto idleChoices(V& section) -> decltype(section.template findAs<PlistArray>("")) {
    auto* idle = section.find("Idle");
    auto* content = idle ? idle->find("Content") : nullptr;
    auto* choices = content ? content->template findAs<PlistArray>("Choices") : nullptr;
    // Callers take front() without a check of their own, so an empty list must count as no
    // choices.
    if (!choices || choices->empty()) return nullptr;
    for (const auto& choice : *choices)
        if (!choice.template is<PlistDict>()) return nullptr;
    return choices;
}

}  // namespace

Result<std::vector<std::uint8_t>> choiceConfiguration(const std::string& moduleUrl) {
    PlistValue module;
    module.set("relative", PlistString{moduleUrl});
    PlistValue root;
    root.set("module", std::move(module));
    return platform::binaryPropertyList(root, "module reference");
}

bool patchIdleSection(PlistValue& section, std::span<const std::uint8_t> configuration) {
    if (!section.is<PlistDict>()) return false;
    // Every shape check comes before the first set, which is what keeps a refused section
    // unchanged.
    PlistArray* choices = idleChoices(section);
    if (!choices) return false;
    PlistValue& first = choices->front();
    first.set("Provider", PlistString{kScreenSaverProvider});
    first.set("Configuration", PlistData(configuration.begin(), configuration.end()));
    // Not checked for null, since idleChoices has already found "Idle" in this section.
    PlistValue* idle = section.find("Idle");
    idle->set("LastSet", now());
    idle->set("LastUse", now());
    return true;
}

// Absent keys and refused sections add nothing. With "AllSpacesAndDisplays", two displays and one
// space holding a "Default" and one display, all patchable, the result is 1 + 2 + 1 + 1 = 5.
int patchStore(PlistValue& root, std::span<const std::uint8_t> configuration) {
    int patched = 0;
    for (const char* key : {"AllSpacesAndDisplays", "SystemDefault"}) {
        if (PlistValue* section = root.find(key)) patched += patchIdleSection(*section, configuration) ? 1 : 0;
    }
    patched += patchMap(root.find("Displays"), configuration);
    PlistValue* spaces = root.find("Spaces");
    if (isDictionaryOfDictionaries(spaces)) {
        for (auto& [key, space] : *spaces->as<PlistDict>()) {
            if (PlistValue* def = space.find("Default")) patched += patchIdleSection(*def, configuration) ? 1 : 0;
            patched += patchMap(space.find("Displays"), configuration);
        }
    }
    return patched;
}

Result<std::vector<std::uint8_t>> patchedStore(std::span<const std::uint8_t> storeBytes, const std::string& moduleUrl,
                                               const std::filesystem::path& storePath) {
    auto root = platform::parsePropertyList(storeBytes, storePath);
    if (!root) {
        // Only the unreadable case gets the new text below; other parse errors reach the caller as
        // they are.
        if (root.error().code != platform::kPropertyListUnreadable) return std::move(root).error();
        return Error{"PropertyList", 1, "The wallpaper store \u201c" + storePath.string() + "\u201d is not a property list."};
    }
    if (!root->is<PlistDict>()) return Error::umbrascope(2, "Could not parse macOS wallpaper Index.plist.");
    const auto configuration = choiceConfiguration(moduleUrl);
    if (!configuration) return Error{"PropertyList", 2, "Could not encode the screen-saver choice."};
    // The count is dropped, so a store with no patchable section still succeeds and is simply
    // encoded again.
    patchStore(*root, *configuration);
    return platform::binaryPropertyList(*root, storePath);
}

std::optional<std::string> idleModule(std::span<const std::uint8_t> storeBytes) {
    const auto root = platform::parsePropertyList(storeBytes, "wallpaper store");
    const PlistValue* section = root ? root->find("AllSpacesAndDisplays") : nullptr;
    const PlistArray* choices = section && section->is<PlistDict>() ? idleChoices(*section) : nullptr;
    if (!choices) return std::nullopt;
    const auto* configuration = choices->front().findAs<PlistData>("Configuration");
    if (!configuration) return std::nullopt;
    // The configuration is itself a property list stored as bytes, the form choiceConfiguration
    // produces, so it needs a second parse. Failure at this or any later step gives nullopt, not
    // an error.
    const auto inner = platform::parsePropertyList(*configuration, "module reference");
    const PlistValue* module = inner ? inner->find("module") : nullptr;
    const auto* relative = module ? module->findAs<PlistString>("relative") : nullptr;
    if (!relative) return std::nullopt;
    return relative->text;
}

}  // namespace umbrascope::install::wallpaperstore
