#pragma once

namespace umbrascope::install {

// The program's own error codes in the "Umbrascope" domain (errors are umbrascope::Error).
enum class InstallErrorCode : int {
    moduleNotFound = 1,
    wallpaperStoreUnreadable = 2,
    registrationFailed = 3,
    // The host was chosen but is not there or did not start.
    hostNotStarted = 4,
    testFailed = 5,
    settingsUnavailable = 6,
};

}  // namespace umbrascope::install
