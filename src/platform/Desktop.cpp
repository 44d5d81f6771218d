/*
 * Hands URLs, applications and screen saver commands to other programs. Tools known by name are
 * first looked up with findExecutable, and an empty result ends the call with false before
 * anything is started. Most calls go through startTool or runTool, while runToolOutput spawns its
 * own child because it has to collect what the child prints.
 */
#include "platform/Desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/ProcessRunner.h"

extern char** environ;

namespace umbrascope::platform {

namespace {

// scheme ":" rest, with the scheme as RFC 3986 spells it; no spaces or control characters.
bool isAbsoluteUrl(const std::string& url) {
    const auto colon = url.find(':');
    // Both sides of the first colon must hold something, so ":x" and "mailto:" are refused.
    if (colon == std::string::npos || colon == 0 || colon + 1 == url.size()) return false;
    // The cast keeps bytes above 0x7f from reaching isalpha as negative values, for which it is
    // undefined.
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

bool openUrl(const std::string& url) {
    if (!isAbsoluteUrl(url)) return false;
    const auto opener = findExecutable("xdg-open");
    if (opener.empty()) return false;
    return startTool(opener.string(), {url});
}

bool openApplication(const std::string& path, const std::vector<std::string>& arguments) {
    return startTool(path, arguments);
}

bool activateScreenSaver() {
    const auto command = findExecutable("xscreensaver-command");
    if (command.empty()) return false;
    return runTool(command.string(), {"-activate"}) == 0;
}

bool openScreenSaverSettings() {
    // The settings program was renamed in XScreenSaver 6; older releases call it -demo.
    for (const char* name : {"xscreensaver-settings", "xscreensaver-demo"}) {
        // The first name found decides: if that program fails to start, the other is not tried.
        const auto program = findExecutable(name);
        if (!program.empty()) return startTool(program.string(), {});
    }
    return false;
}

std::optional<std::string> runToolOutput(const std::string& path, const std::vector<std::string>& arguments) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char chunk[4096];
    // End of file comes once all writing ends are closed, which is why the parent closed its own
    // above. Reading goes on past the size limit, discarding the rest, so that a talkative child
    // does not block on a full pipe.
    for (;;) {
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (out.size() < 65536) out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal counts as failed too, and its output is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

}  // namespace umbrascope::platform
