#include "platform/ProcessRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>

extern char** environ;

namespace umbrascope::platform {

namespace fs = std::filesystem;

namespace {

// Everything a spawn needs, built before any fork so that the child allocates nothing.
// The three standard streams go to /dev/null: output nobody reads must not fill a pipe and
// stall the tool.
class Spawn {
public:
    Spawn(const std::string& path, const std::vector<std::string>& arguments, bool newSession)
        : path_(path), arguments_(arguments) {
        argv_.reserve(arguments_.size() + 2);
        argv_.push_back(path_.data());
        for (auto& a : arguments_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
        // Signals the caller blocks or ignores (Qt blocks some) start out at their defaults.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (newSession) flags |= POSIX_SPAWN_SETSID;
        posix_spawnattr_setflags(&attr_, flags);
    }
    ~Spawn() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    Spawn(const Spawn&) = delete;
    Spawn& operator=(const Spawn&) = delete;

    bool valid() const { return !path_.empty() && path_.front() == '/'; }

    pid_t start() {
        if (!valid()) return -1;
        pid_t pid = -1;
        return posix_spawn(&pid, path_.c_str(), &actions_, &attr_, argv_.data(), environ) == 0 ? pid : -1;
    }

private:
    std::string path_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::mutex seamMutex;
ProcessRunner& seam() {
    static ProcessRunner runner;
    return runner;
}

ProcessRunner currentSeam() {
    std::lock_guard lock(seamMutex);
    return seam();
}

}  // namespace

int runProcess(const std::string& path, const std::vector<std::string>& arguments) {
    Spawn spawn(path, arguments, false);
    const pid_t pid = spawn.start();
    if (pid < 0) return -1;
    return waitFor(pid);
}

bool startDetached(const std::string& path, const std::vector<std::string>& arguments) {
    Spawn spawn(path, arguments, true);
    if (!spawn.valid()) return false;
    // The tool outlives the call, so an intermediate child starts it and exits at once: the
    // tool is re-parented and reaped by the system, never left a zombie here.
    const pid_t middle = ::fork();
    if (middle < 0) return false;
    if (middle == 0) ::_exit(spawn.start() < 0 ? 127 : 0);
    return waitFor(middle) == 0;
}

ProcessRunner setProcessRunner(ProcessRunner runner) {
    std::lock_guard lock(seamMutex);
    ProcessRunner previous = std::move(seam());
    seam() = std::move(runner);
    return previous;
}

int runTool(const std::string& path, const std::vector<std::string>& arguments) {
    if (auto runner = currentSeam()) return runner(path, arguments);
    return runProcess(path, arguments);
}

bool startTool(const std::string& path, const std::vector<std::string>& arguments) {
    if (auto runner = currentSeam()) return runner(path, arguments) != -1;
    return startDetached(path, arguments);
}

fs::path findExecutable(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* env = std::getenv("PATH");
    const std::string_view pathList = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= pathList.size()) {
        std::size_t end = pathList.find(':', start);
        if (end == std::string_view::npos) end = pathList.size();
        const fs::path folder(std::string(pathList.substr(start, end - start)));
        start = end + 1;
        // Relative entries would make the result depend on the working folder.
        if (!folder.is_absolute()) continue;
        const fs::path candidate = folder / name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

}  // namespace umbrascope::platform
