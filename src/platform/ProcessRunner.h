#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace umbrascope::platform {

// Runs the executable at an absolute path with these arguments and waits for it to exit.
using ProcessRunner =
    std::function<int(const std::string& path, const std::vector<std::string>& arguments)>;

// Starts the tool directly (never through a shell, no PATH search), with standard input,
// output and error on /dev/null, and waits for it. Returns its exit status, 128 + the signal
// number when a signal ended it, or -1 when it cannot be started (a relative path included).
int runProcess(const std::string& path, const std::vector<std::string>& arguments);

// Starts the tool directly and returns at once; the tool is not waited for and leaves no
// zombie behind. False when it cannot be started.
bool startDetached(const std::string& path, const std::vector<std::string>& arguments);

// The seam the installer and the desktop openers start tools through. Tests replace it to
// capture argument lists; an empty function restores the real runners. Returns the previous one.
ProcessRunner setProcessRunner(ProcessRunner runner);
// runProcess, or the replacement.
int runTool(const std::string& path, const std::vector<std::string>& arguments);
// startDetached, or the replacement (started when it returns anything but -1).
bool startTool(const std::string& path, const std::vector<std::string>& arguments);

// The first executable file of that name in the absolute folders of $PATH, else empty.
std::filesystem::path findExecutable(const std::string& name);

}  // namespace umbrascope::platform
