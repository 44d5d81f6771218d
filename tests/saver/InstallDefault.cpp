// Makes the saver beside this build's programs the user's screen saver, as the app's "Use as
// Screen Saver" action does, and prints the resulting status; with --remove, undoes it.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "install/ScreensaverInstaller.h"
#include "platform/SessionBus.h"
#include "platform/qt/DbusSessionBus.h"

using namespace umbrascope;

using umbrascope::install::ScreensaverInstaller;
using umbrascope::install::ScreensaverStatus;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::SessionBus::install(std::make_unique<platform::DbusSessionBus>());
    const bool remove = argc > 1 && std::strcmp(argv[1], "--remove") == 0;
    const Result<void> done =
        remove ? ScreensaverInstaller::removeFromScreenSavers() : ScreensaverInstaller::setAsDefaultScreensaver();
    if (!done) {
        std::fprintf(stderr, "%s %d: %s\n", done.error().domain.c_str(), done.error().code,
                     done.error().description.c_str());
        return 1;
    }
    const ScreensaverStatus s = ScreensaverInstaller::currentStatus();
    std::printf("installed=%d default=%d path=%s\n%s\n", s.isInstalled, s.isDefault, s.installedPath.c_str(),
                s.title.c_str());
    return remove ? (s.isDefault ? 3 : 0) : (s.isDefault ? 0 : 3);
}
