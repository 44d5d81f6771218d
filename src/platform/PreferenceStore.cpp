#include "platform/PreferenceStore.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

#include "platform/FileIO.h"
#include "platform/Locations.h"

namespace umbrascope::platform {

namespace fs = std::filesystem;

namespace {

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

PlistPtr readDictionary(const fs::path& file) {
    const auto bytes = readFile(file);
    if (!bytes) return nullptr;
    PlistPtr root = parsePropertyList(*bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return nullptr;
    return root;
}

// Serialises read-modify-write cycles on one store across processes. The lock lives in a
// file of its own because the store's file is replaced by rename on every write.
class StoreLock {
public:
    explicit StoreLock(const fs::path& file) {
        const fs::path lockFile = file.parent_path() / ("." + file.filename().string() + ".lock");
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

fs::path storePath(const fs::path& folder, std::string_view name) {
    if (!isPlainName(name) || folder.empty()) return {};
    return folder / (std::string(name) + ".plist");
}

std::unique_ptr<PreferenceStore> openAt(fs::path file) {
    if (file.empty()) return nullptr;
    return std::make_unique<PlistPreferenceStore>(std::move(file));
}

}  // namespace

fs::path preferencesSuitePath(std::string_view name) { return storePath(configHome(), name); }

fs::path modulePreferencesPath(std::string_view moduleName) {
    const fs::path config = configHome();
    return storePath(config.empty() ? config : config / "ByHost", moduleName);
}

std::unique_ptr<PreferenceStore> openPreferencesSuite(std::string_view name) {
    return openAt(preferencesSuitePath(name));
}

std::unique_ptr<PreferenceStore> openModulePreferences(std::string_view moduleName) {
    return openAt(modulePreferencesPath(moduleName));
}

PlistPreferenceStore::PlistPreferenceStore(fs::path file) : file_(std::move(file)) {}

const PlistPtr& PlistPreferenceStore::contents() const {
    if (!loaded_) {
        contents_ = readDictionary(file_);
        loaded_ = true;
    }
    return contents_;
}

std::optional<std::vector<std::uint8_t>> PlistPreferenceStore::data(const std::string& key) const {
    if (auto it = pending_.find(key); it != pending_.end()) return it->second;
    return dictionaryData(contents().get(), key);
}

void PlistPreferenceStore::setData(const std::string& key, std::span<const std::uint8_t> value) {
    pending_[key].assign(value.begin(), value.end());
}

bool PlistPreferenceStore::synchronize() {
    if (pending_.empty()) {
        loaded_ = false;  // re-read on next use, to see what other processes wrote
        return true;
    }
    if (!createDirectories(file_.parent_path())) return false;

    StoreLock lock(file_);
    PlistPtr merged = readDictionary(file_);
    if (!merged) merged.reset(plist_new_dict());
    for (const auto& [key, value] : pending_) setDictionaryData(merged.get(), key, value);
    const auto bytes = binaryPropertyList(merged.get());
    if (!bytes || !writeFileAtomically(file_, *bytes)) return false;
    contents_ = std::move(merged);
    loaded_ = true;
    pending_.clear();
    return true;
}

}  // namespace umbrascope::platform
