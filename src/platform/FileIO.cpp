/*
 * Reads whole files and replaces them in one step, reporting failures as Error values built from
 * errno. A write clears out abandoned temporaries, creates its own, sets its permissions, fills
 * and closes it and then renames it, so every failure it reports comes before the target changes.
 * temporaryPrefix serves both for naming a temporary and for recognising leftovers in
 * isTemporaryNameFor, so a change to the name pattern has to suit both.
 */
#include "platform/FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/SystemCall.h"

namespace umbrascope::platform {

namespace fs = std::filesystem;

namespace {

// Closes a descriptor on every path out of a function.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) sys::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports what close said; a write error may only surface here.
    int release() {
        const int fd = fd_;
        // Cleared before closing, so the destructor does not close the same number again, even
        // when this close fails.
        fd_ = -1;
        return sys::close(fd);
    }

private:
    int fd_;
};

Result<void> writeAll(int fd, const std::uint8_t* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        const ssize_t n = sys::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::posix(errno, "Could not write", path);
        }
        // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round offers the
        // remaining 6.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

void syncFolder(const fs::path& folder) {
    const int fd = sys::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Errors are ignored here: the rename has already happened, so the new content is in place
    // either way.
    if (fd < 0) return;
    sys::fsync(fd);
    sys::close(fd);
}

// With the cap a temporary name has at most 1 + 200 + 1 + 6 = 208 bytes.
constexpr std::size_t kTemporaryNameCap = 200;
constexpr std::string_view kTemporarySuffix = ".XXXXXX";

std::string temporaryPrefix(std::string_view target) {
    return "." + std::string(target.substr(0, kTemporaryNameCap)) + ".";
}

// Removes this target's temporaries that no writer has touched for a while: a writer killed
// between creating and renaming its temporary leaves one behind, and nothing else ever would.
void removeStaleTemporaries(const fs::path& folder, const std::string& target) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryNameFor(entry->d_name, target)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Links are not followed, so one with a matching name is not a regular file here and
        // stays. Writing renews the modification time, which keeps a temporary in use young.
        if (!S_ISREG(st.st_mode) || now - st.st_mtime < kStaleTemporaryAgeSeconds) continue;
        sys::unlink((folder / entry->d_name).c_str());
    }
    ::closedir(dir);
}

}  // namespace

bool isTemporaryNameFor(std::string_view name, std::string_view target) {
    const std::string prefix = temporaryPrefix(target);
    // For "a.json" the prefix ".a.json." has 8 characters and the suffix adds 6 without its dot,
    // which the prefix already holds, so only names of 14 characters match.
    if (name.size() != prefix.size() + kTemporarySuffix.size() - 1 || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size())) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

Result<std::vector<std::uint8_t>> readFile(const fs::path& path) {
    int fd = -1;
    do fd = sys::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return Error::posix(errno, "Could not open", path);
    Descriptor file(fd);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = sys::read(file.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::posix(errno, "Could not read", path);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

Result<void> writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes,
                                 AtomicWriteOptions options) {
    // A path ending in a slash has no file name and is refused.
    if (path.empty() || !path.has_filename())
        return Error::posix(EINVAL, "Could not write", path);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (options.createParents) TRY(createDirectories(folder));
    const std::string target = path.filename().string();
    removeStaleTemporaries(folder, target);

    // Beside the target, so the rename stays on one file system. Names are capped so the
    // temporary name fits where the target's did.
    std::string tmp = (folder / (temporaryPrefix(target) + std::string(kTemporarySuffix.substr(1)))).string();
    // mkostemp replaces the six X in tmp itself, so from here on tmp holds the real name that
    // unlink and rename need.
    const int fd = sys::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return Error::posix(errno, "Could not write", path);
    Descriptor file(fd);

    // mkostemp creates the file for its owner only, so the mode is set explicitly; fchmod is not
    // narrowed by the umask.
    mode_t mode = 0644;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;

    // Takes the error number by value, because unlink may overwrite errno before the Error is
    // built.
    auto fail = [&](int errnum) -> Result<void> {
        sys::unlink(tmp.c_str());
        return Error::posix(errnum, "Could not write", path);
    };
    if (sys::fchmod(file.get(), mode) != 0) return fail(errno);
    if (auto written = writeAll(file.get(), bytes.data(), bytes.size(), path); !written) {
        sys::unlink(tmp.c_str());
        return written;
    }
    // Must come before the rename, or a crash could leave the target's name on data that never
    // reached the disk.
    if (options.durable && sys::fdatasync(file.get()) != 0) return fail(errno);
    if (file.release() != 0) return fail(errno);
    if (sys::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
    // The rename is a change to the folder, so the folder needs its own sync to survive a crash.
    if (options.durable) syncFolder(folder);
    return {};
}

Result<void> writeFileAtomically(const fs::path& path, std::string_view bytes, AtomicWriteOptions options) {
    return writeFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), options);
}

Result<void> createDirectories(const fs::path& path) {
    if (path.empty()) return Error::posix(ENOENT, "Could not create the folder", path);
    if (isDirectory(path)) return {};
    const fs::path parent = path.parent_path();
    // The recursion ends at an existing folder, at an empty parent for a relative path, or at the
    // root, which is its own parent. For /a/b/c with only /a present, b is made first, then c.
    if (!parent.empty() && parent != path) TRY(createDirectories(parent));
    if (sys::mkdir(path.c_str(), 0755) != 0) {
        const int errnum = errno;
        // Another process may have made it meanwhile.
        if (errnum == EEXIST && isDirectory(path)) return {};
        // Something other than a folder holds the name, which ENOTDIR tells better than "exists".
        return Error::posix(errnum == EEXIST ? ENOTDIR : errnum, "Could not create the folder", path);
    }
    return {};
}

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace umbrascope::platform
