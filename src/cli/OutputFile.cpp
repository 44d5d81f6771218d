/*
 * Puts a finished byte buffer into a file, a device or standard output. writeOutput looks at what
 * the path names and picks the route: regular files and new names go through a temporary file and
 * a rename, devices and FIFOs are opened and written in place, and the rest is refused. These
 * routes share one write loop, and a failed system call comes back as an Error built from its
 * errno.
 */
#include "cli/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace umbrascope::cli {

namespace {

constexpr const char* kWhat = "Could not write";

// All of the bytes to an open descriptor, going on after interruptions and short writes.
Result<void> writeAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::posix(errno, kWhat, path);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Opens without O_CREAT or O_TRUNC, so the target must already exist. O_NOCTTY keeps a terminal
// device from becoming the controlling terminal.
Result<void> writeStraight(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Error::posix(errno, kWhat, path);
    auto written = writeAll(fd, bytes, path);
    if (::close(fd) != 0 && written && errno != EINTR) return Error::posix(errno, kWhat, path);
    return written;
}

Result<void> replaceRegular(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                            mode_t mode) {
    // Beside the target, because rename cannot move a file across file systems.
    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Error::posix(errno, kWhat, path);
    const auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Error::posix(err, kWhat, path);
    };
    // mkstemp gives access to the owner alone, so the wanted mode is set on the descriptor, where
    // the umask does not apply.
    if (::fchmod(fd, mode) != 0) return fail(errno);
    if (auto written = writeAll(fd, bytes, path); !written) {
        const int err = written.error().code;
        return fail(err);
    }
    if (::close(fd) != 0) {
        // Copied first, since unlink may overwrite errno.
        const int err = errno;
        ::unlink(temp.c_str());
        return Error::posix(err, kWhat, path);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Error::posix(err, kWhat, path);
    }
    return {};
}

}  // namespace

Result<void> writeOutput(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (path == "-") return writeAll(STDOUT_FILENO, bytes, "standard output");

    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) return Error::posix(errno, kWhat, path);
        // A new file: readable by all, as documents are.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // A umask of 022 gives 0644 here. The mask can only be read by setting it, hence the two
        // calls above.
        return replaceRegular(path, bytes, 0666 & ~mask);
    }
    std::filesystem::path target = path;
    struct stat st = link;
    if (S_ISLNK(link.st_mode)) {
        if (::stat(path.c_str(), &st) != 0) return Error::posix(errno, kWhat, path);
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) return Error::posix(errno, kWhat, path);
        // The rename must land on the link's target; renaming over the path itself would replace
        // the link.
        target = resolved;
    }
    if (S_ISREG(st.st_mode)) return replaceRegular(target, bytes, st.st_mode & 07777);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) return writeStraight(path, bytes);
    return Error::posix(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, kWhat, path);
}

}  // namespace umbrascope::cli
