#pragma once

#include <filesystem>
#include <vector>

namespace umbrascope::platform {

// Folder of the running executable (empty when it cannot be determined).
std::filesystem::path executableDir();

// Resource folder of the component that holds the running code: a module bundle's
// Contents/Resources when the executable sits in Contents/MacOS, else the application's.
std::filesystem::path componentResourceDir();

// Resource folder of the application: share/umbrascope once installed, found from bin/ and
// from libexec/umbrascope/; the build tree's resources/ when run from the build.
std::filesystem::path applicationResourceDir();

// The environment is read on every call, so a process (or a test) that changes HOME or the
// XDG variables sees the new folders at once. Relative values are ignored, as the XDG rules
// ask: they would resolve against whatever the working folder happens to be.

// $HOME, else the password database; empty when neither names an absolute folder.
std::filesystem::path homeDir();

// $XDG_CONFIG_HOME, else ~/.config; empty without a home folder.
std::filesystem::path configHome();

// $XDG_DATA_HOME, else ~/.local/share; empty without a home folder.
std::filesystem::path dataHome();

// The user's application-support folders, most important first (empty when there is none).
std::vector<std::filesystem::path> applicationSupportDirs();

}  // namespace umbrascope::platform
