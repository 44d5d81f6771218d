/*
 * Passes file and lock calls to the system unless an installed hook wants one to fail. Each
 * wrapper first asks injected() under its own name; on a fault that sets errno and the wrapper
 * returns -1, otherwise the system's result comes back unchanged. Short counts and EINTR are left
 * to the caller, as nothing here retries.
 */
#include "platform/SystemCall.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace umbrascope::platform::sys {

namespace {

// Built on first use, so a file call made during static initialisation finds it ready.
FaultHook& hook() {
    static FaultHook installed;
    return installed;
}

// True when the hook asks this call to fail; errno then holds its answer.
bool injected(std::string_view call) {
    // No hook, or an answer of 0, leaves errno alone and lets the real call run.
    const FaultHook& h = hook();
    if (!h) return false;
    const int errnum = h(call);
    if (errnum == 0) return false;
    errno = errnum;
    return true;
}

}  // namespace

// An empty function turns injection off again.
void setFaultHook(FaultHook h) { hook() = std::move(h); }

int open(const char* path, int flags, mode_t mode) {
    return injected("open") ? -1 : ::open(path, flags, mode);
}

int mkostemp(char* pathTemplate, int flags) {
    return injected("mkostemp") ? -1 : ::mkostemp(pathTemplate, flags);
}

ssize_t read(int fd, void* buffer, size_t size) { return injected("read") ? -1 : ::read(fd, buffer, size); }

ssize_t write(int fd, const void* data, size_t size) {
    return injected("write") ? -1 : ::write(fd, data, size);
}

int close(int fd) {
    // The descriptor is released either way, as the real call does even when it reports an error.
    if (injected("close")) {
        // The real close may overwrite errno, so the hook's answer is put back: an injected EIO is
        // still EIO for the caller.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return ::close(fd);
}

int fchmod(int fd, mode_t mode) { return injected("fchmod") ? -1 : ::fchmod(fd, mode); }
int fdatasync(int fd) { return injected("fdatasync") ? -1 : ::fdatasync(fd); }
int fsync(int fd) { return injected("fsync") ? -1 : ::fsync(fd); }
int rename(const char* from, const char* to) { return injected("rename") ? -1 : ::rename(from, to); }
int unlink(const char* path) { return injected("unlink") ? -1 : ::unlink(path); }
int mkdir(const char* path, mode_t mode) { return injected("mkdir") ? -1 : ::mkdir(path, mode); }
int flock(int fd, int operation) { return injected("flock") ? -1 : ::flock(fd, operation); }

}  // namespace umbrascope::platform::sys
