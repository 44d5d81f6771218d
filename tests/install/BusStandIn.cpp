// Stands in on the session bus for a desktop service the test machine does not run: owns the
// names given on the command line and, for Mutter's idle monitor, answers GetIdletime with
// the milliseconds in the file named by --idle-file (0 when it cannot be read). With
// --inhibit it holds org.freedesktop.ScreenSaver's Inhibit, as a video player does. Prints
// "ready" once every name is owned (and the inhibit granted), and runs until terminated.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QObject>
#include <cstdio>

class IdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")

public:
    explicit IdleMonitor(QString file) : file_(std::move(file)) {}

public slots:
    qulonglong GetIdletime() {
        QFile f(file_);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return f.readAll().trimmed().toULongLong();
    }

private:
    QString file_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString idleFile;
    if (const qsizetype at = args.indexOf(QStringLiteral("--idle-file")); at >= 0 && at + 1 < args.size()) {
        idleFile = args.at(at + 1);
        args.remove(at, 2);
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (args.removeAll(QStringLiteral("--inhibit"))) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        call << QStringLiteral("bus_standin") << QStringLiteral("playing a video");
        const QDBusReply<uint> cookie = bus.call(call);
        if (!cookie.isValid()) {
            std::fprintf(stderr, "bus_standin: Inhibit failed: %s\n", qPrintable(cookie.error().message()));
            return 1;
        }
    }
    IdleMonitor monitor(idleFile);
    for (const QString& name : args) {
        if (!bus.registerService(name)) {
            std::fprintf(stderr, "bus_standin: cannot own %s\n", qPrintable(name));
            return 1;
        }
        if (name == QLatin1String("org.gnome.Mutter.IdleMonitor"))
            bus.registerObject(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), &monitor,
                               QDBusConnection::ExportAllSlots);
    }
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "BusStandIn.moc"
