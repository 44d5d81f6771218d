// Another process changing the settings, as the app does: saves a settings document and, with
// --broadcast, posts the change notification on the session bus.
//   saver_post_settings [--broadcast] DOCUMENT
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/NotificationCenter.h"
#include "platform/qt/DbusNotificationCenter.h"
#include "settings/VyrnSettingsPersistence.h"

using namespace umbrascope;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool broadcast = false;
    std::string document;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--broadcast") broadcast = true;
        else document = a;
    }
    const auto settings = VyrnSettingsPersistence::decodeDocument(document);
    if (!settings) {
        std::fprintf(stderr, "saver_post_settings: not a settings document\n");
        return 2;
    }
    platform::NotificationCenter::install(std::make_unique<platform::DbusNotificationCenter>());
    // The end-to-end checks rely on the stored document: a failed save must not pass unseen.
    if (const auto saved = VyrnSettingsPersistence::save(*settings, broadcast); !saved) {
        std::fprintf(stderr, "saver_post_settings: %s\n", saved.error().description.c_str());
        return 1;
    }
    // The signal leaves when the event loop writes it out.
    QTimer::singleShot(200, &app, &QCoreApplication::quit);
    return app.exec();
}
