// A second process on the session bus, for the broadcast tests.
//   notification_listener NAME     prints "ready" once subscribed, then one line per notification
//                                  named NAME: "text <text>", "foreign <type>" or "none"
//   notification_listener --inert  checks that a centre without a session bus does nothing and
//                                  fails nothing, then prints "inert"
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <string>

#include "platform/qt/DbusNotificationCenter.h"

using namespace umbrascope::platform;

namespace {

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    const std::string name = argv[1];
    DbusNotificationCenter centre;

    if (name == "--inert") {
        if (centre.isConnected()) return 3;
        bool received = false;
        centre.subscribe("org.umbrascope.test.inert", [&](const NotificationObject&) { received = true; });
        centre.post("org.umbrascope.test.inert", "text");
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        if (received) return 4;
        printLine("inert");
        return 0;
    }

    centre.subscribe(name, [](const NotificationObject& object) {
        if (const auto* text = std::get_if<std::string>(&object))
            printLine("text " + *text);
        else if (const auto* foreign = std::get_if<ForeignObject>(&object))
            printLine("foreign " + foreign->type);
        else
            printLine("none");
    });
    // Our own probe coming back proves the bus applies this connection's match rules.
    const std::string probe = "org.umbrascope.test.listener" + std::to_string(QCoreApplication::applicationPid()) + ".ready";
    centre.subscribe(probe, [](const NotificationObject&) { printLine("ready"); });
    centre.post(probe, "");
    return app.exec();
}
