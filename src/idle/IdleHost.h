#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "idle/IdleSources.h"
#include "idle/Inhibitors.h"

namespace umbrascope::idle {

// For the programs we start: the signal mask as a fresh process has it.
void unblockSignals();

// Starts the saver once the user has been idle for the delay and ends it at the first real
// input. It never locks and never blanks: the desktop's own blanking and lock keep their
// timers. Reachable on the session bus as org.umbrascope.Idle (Activate, Reload, Quit).
class IdleHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.umbrascope.Idle")

public:
    struct Options {
        QString saver;
        // From the command line (tests); otherwise the "Start after" preference.
        std::optional<std::chrono::milliseconds> delay;
    };

    // clock: where idle time comes from; nothing when an outside watcher (swayidle) reports
    // idle and resume through Idle() and Resume() instead.
    IdleHost(Options options, std::unique_ptr<IdleClock> clock, ScreenSaverService* ownService,
             QObject* parent = nullptr);
    ~IdleHost() override;

    std::chrono::milliseconds delay() const { return delay_; }

signals:
    // The delay changed; an outside watcher must be set up again.
    void delayChanged();

public slots:
    // Starts the saver now (the app's "Test Now"); false when it could not start or gave up
    // at once (no display it can use, for one).
    bool Activate();
    // Reads the "Start after" preference again.
    void Reload();
    void Quit();
    // Reported by an outside watcher.
    void Idle();
    void Resume();

private:
    void poll();
    bool startSaver();
    void stopSaver();
    bool saverRunning() const { return saver_.state() != QProcess::NotRunning; }

    Options options_;
    std::unique_ptr<IdleClock> clock_;
    ScreenSaverService* ownService_;
    std::chrono::milliseconds delay_{0};
    QTimer timer_;
    QProcess saver_;
    // Idle time when the saver came up (or the last reading while it runs); a lower reading
    // means there was input.
    std::int64_t lastIdleMs_ = 0;
    // The saver already ran in this stretch of idleness (it was closed or stopped); it waits
    // for input before it may start again.
    bool firedThisStretch_ = false;
};

}  // namespace umbrascope::idle
