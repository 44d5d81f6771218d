// A second process on the session bus with a settings store of its own. It prints "ready",
// then one line per change of its settings: "speed=<value> saves=<count>".
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "platform/qt/DbusNotificationCenter.h"
#include "platform/qt/QtMainThreadQueue.h"
#include "settings/VyrnSettingsPersistence.h"
#include "settings/VyrnSettingsStore.h"

using namespace umbrascope;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::NotificationCenter::install(std::make_unique<platform::DbusNotificationCenter>());
    platform::MainThreadQueue::install(std::make_unique<platform::QtMainThreadQueue>());

    int saves = 0;
    auto services = VyrnSettingsStore::Services::standard();
    services.save = [&saves](const VyrnSettings& s, bool broadcast) {
        ++saves;
        (void)VyrnSettingsPersistence::save(s, broadcast);
    };
    VyrnSettingsStore store(services);
    store.addObserver([&] {
        std::printf("speed=%g saves=%d\n", store.settings().speed, saves);
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
