#include "platform/PreferenceStore.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/FileIO.h"
#include "platform/Locations.h"
#include "platform/SystemCall.h"

namespace umbrascope::platform {

namespace fs = std::filesystem;

namespace {

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The file's dictionary, for merging into: empty when there is no file or it is no property
// list dictionary (nothing in it can be lost); an error when the file could not be read or
// holds a property list that would not survive being written back.
Result<PlistValue> readDictionary(const fs::path& file) {
    auto bytes = readFile(file);
    if (!bytes) {
        if (bytes.error().code == ENOENT) return PlistValue(PlistDict{});
        return std::move(bytes).error();
    }
    auto root = parsePropertyList(*bytes, file);
    if (!root) {
        if (root.error().code == kPropertyListUnreadable) return PlistValue(PlistDict{});
        return std::move(root).error();
    }
    if (!root->is<PlistDict>()) return PlistValue(PlistDict{});
    return root;
}

// Serialises read-modify-write cycles on one store across processes. The lock lives in a
// file of its own because the store's file is replaced by rename on every write. The lock file
// is opened without following a link: a link planted there would otherwise make us create a
// file wherever it points. Any failure costs only the lock; the write goes ahead unlocked.
class StoreLock {
public:
    explicit StoreLock(const fs::path& file) {
        const fs::path lockFile = file.parent_path() / ("." + file.filename().string() + ".lock");
        do fd_ = sys::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) return;
        while (sys::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            sys::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) sys::close(fd_);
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

const PlistValue& PlistPreferenceStore::contents() const {
    if (!loaded_) {
        auto read = readDictionary(file_);
        contents_ = read ? std::move(*read) : PlistValue(PlistDict{});
        loaded_ = true;
    }
    return contents_;
}

std::optional<std::vector<std::uint8_t>> PlistPreferenceStore::data(const std::string& key) const {
    if (auto it = pending_.find(key); it != pending_.end()) return it->second;
    if (const auto* value = contents().findAs<PlistData>(key)) return *value;
    return std::nullopt;
}

void PlistPreferenceStore::setData(const std::string& key, std::span<const std::uint8_t> value) {
    pending_[key].assign(value.begin(), value.end());
}

Result<void> PlistPreferenceStore::synchronize() {
    if (pending_.empty()) {
        loaded_ = false;  // re-read on next use, to see what other processes wrote
        return {};
    }
    TRY(createDirectories(file_.parent_path()));

    StoreLock lock(file_);
    PlistValue merged = TRY(readDictionary(file_));
    for (const auto& [key, value] : pending_) merged.set(key, PlistData(value));
    const auto bytes = TRY(binaryPropertyList(merged, file_));
    TRY(writeFileAtomically(file_, bytes));
    contents_ = std::move(merged);
    loaded_ = true;
    pending_.clear();
    return {};
}

}  // namespace umbrascope::platform
