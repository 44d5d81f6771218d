// Makes the module beside this build's programs the default screen saver, as the app's
// "use as screen saver" action does, and prints the resulting status.
#include <cstdio>

#include "install/InstallError.h"
#include "install/ScreensaverInstaller.h"

using namespace umbrascope;

int main() {
    try {
        ScreensaverInstaller::setAsDefaultScreensaver();
    } catch (const InstallError& e) {
        std::fprintf(stderr, "%s %d: %s\n", e.domain().c_str(), e.code(), e.description().c_str());
        return 1;
    }
    const ScreensaverStatus s = ScreensaverInstaller::currentStatus();
    std::printf("installed=%d default=%d path=%s\n", s.isInstalled, s.isDefault, s.installedPath.c_str());
    return s.isDefault ? 0 : 3;
}
