#pragma once

#include <filesystem>

namespace umbrascope::platform {

// Folder of the running executable (empty when it cannot be determined).
std::filesystem::path executableDir();

// Resource folder of the component that holds the running code: a module bundle's
// Contents/Resources when the executable sits in Contents/MacOS, else the application's.
std::filesystem::path componentResourceDir();

// Resource folder of the application: <exe>/../share/umbrascope once installed,
// the build tree's resources/ when run from the build.
std::filesystem::path applicationResourceDir();

}  // namespace umbrascope::platform
