#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyList.h"
#include "platform/Result.h"

namespace umbrascope::platform {

// A named set of preferences: key → value, read when opened, written by synchronize().
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    // The data value under key; nothing when the key is absent or holds another kind of value.
    virtual std::optional<std::vector<std::uint8_t>> data(const std::string& key) const = 0;

    // Replaces the value under key; stays in memory until synchronize().
    virtual void setData(const std::string& key, std::span<const std::uint8_t> value) = 0;

    // Writes the changes made here to disk; the error says what could not be written and why.
    virtual Result<void> synchronize() = 0;
};

// The preferences suite named name: $XDG_CONFIG_HOME/<name>.plist.
std::filesystem::path preferencesSuitePath(std::string_view name);

// A screen-saver module's own preferences: $XDG_CONFIG_HOME/ByHost/<module>.plist.
std::filesystem::path modulePreferencesPath(std::string_view moduleName);

// Nothing when the name cannot name a file (empty, a path, "." or "..") or there is no
// configuration folder.
std::unique_ptr<PreferenceStore> openPreferencesSuite(std::string_view name);
std::unique_ptr<PreferenceStore> openModulePreferences(std::string_view moduleName);

// A binary property-list dictionary in one file. Other entries of the file, including ones
// this program does not know, are kept as they are. synchronize() merges the changes into what
// the file holds at that moment under an exclusive lock, so two processes each writing their
// own key (the previews and the screen-saver module) never drop each other's values. A file
// that is no property list, or not a dictionary, reads as empty and is replaced by the next
// synchronize(). A property list that could not be written back unchanged (damaged or foreign
// text) reads as empty too, but is never replaced: synchronize() reports it instead, as it does
// a file that cannot be read at all.
class PlistPreferenceStore final : public PreferenceStore {
public:
    explicit PlistPreferenceStore(std::filesystem::path file);

    std::optional<std::vector<std::uint8_t>> data(const std::string& key) const override;
    void setData(const std::string& key, std::span<const std::uint8_t> value) override;
    Result<void> synchronize() override;

    const std::filesystem::path& file() const { return file_; }

private:
    // Read on first use: a store opened only to be written needs the file once, under the lock.
    const PlistValue& contents() const;

    std::filesystem::path file_;
    mutable PlistValue contents_;
    mutable bool loaded_ = false;
    std::map<std::string, std::vector<std::uint8_t>> pending_;
};

}  // namespace umbrascope::platform
