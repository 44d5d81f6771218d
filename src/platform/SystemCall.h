#pragma once

// The system calls behind files and locks. Everything in the core that opens, writes, renames
// or locks a file goes through these wrappers, so a test can make any one of them fail with a
// chosen errno (EINTR, ENOSPC, EACCES…) and reach the failure branches that a real disk
// seldom takes.

#include <sys/types.h>

#include <functional>
#include <string_view>

namespace umbrascope::platform::sys {

int open(const char* path, int flags, mode_t mode = 0);
int mkostemp(char* pathTemplate, int flags);
ssize_t read(int fd, void* buffer, size_t size);
ssize_t write(int fd, const void* data, size_t size);
int close(int fd);
int fchmod(int fd, mode_t mode);
int fdatasync(int fd);
int fsync(int fd);
int rename(const char* from, const char* to);
int unlink(const char* path);
int mkdir(const char* path, mode_t mode);
int flock(int fd, int operation);

// Test seam. While a hook is installed it is asked before every call above, with the call's
// name ("write", "rename"…); a non-zero answer makes that call fail with the answer as errno
// without reaching the system. Install it from one thread while no other thread uses files.
using FaultHook = std::function<int(std::string_view call)>;
void setFaultHook(FaultHook hook);

}  // namespace umbrascope::platform::sys
