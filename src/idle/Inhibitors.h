#pragma once

#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <map>

namespace umbrascope::idle {

// org.freedesktop.ScreenSaver for sessions where nobody else offers it, so that video players
// (and our own fullscreen preview) can hold the saver off. Only the inhibit calls and the
// queries players make are answered; locking is left to the desktop.
class ScreenSaverService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit ScreenSaverService(QObject* parent = nullptr);

    // Claims the name and both object paths players use; false when someone else owns it.
    bool claim();
    bool isInhibited() const { return !cookies_.empty(); }

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);
    bool GetActive();
    uint GetActiveTime();
    void SimulateUserActivity();

private:
    void dropSender(const QString& sender);

    struct Hold {
        QString sender;
        QString application;
    };
    std::map<uint, Hold> cookies_;
    uint next_ = 1;
    QDBusServiceWatcher watcher_;
};

// Whether any inhibitor the session knows of holds the saver off: ours, the session
// manager's idle inhibit, or the power manager's.
bool sessionInhibited(const ScreenSaverService* own);

}  // namespace umbrascope::idle
