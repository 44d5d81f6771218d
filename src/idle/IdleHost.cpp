#include "idle/IdleHost.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "install/ScreensaverInstaller.h"

using umbrascope::install::ScreensaverInstaller;

namespace umbrascope::idle {

namespace {

using namespace std::chrono_literals;

// How often idle time is read: coarse while waiting, fine while the saver is up, so that it
// goes within a fraction of a second of the first key or movement.
constexpr auto kWaitingPoll = 500ms;
constexpr auto kShowingPoll = 30ms;
// A saver that does not leave on SIGTERM within this is killed.
constexpr int kStopGraceMs = 1500;
// How long Test Now watches a started saver for giving up at once.
constexpr int kStartCheckMs = 1000;

}  // namespace

void unblockSignals() {
    // This process takes its termination signals through a descriptor, with them blocked;
    // a child must get them the ordinary way again.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
}

IdleHost::IdleHost(Options options, std::unique_ptr<IdleClock> clock, ScreenSaverService* ownService, QObject* parent)
    : QObject(parent), options_(std::move(options)), clock_(std::move(clock)), ownService_(ownService) {
    Reload();
    saver_.setProcessChannelMode(QProcess::ForwardedChannels);
    saver_.setChildProcessModifier(unblockSignals);
    connect(&saver_, &QProcess::finished, this, [this] {
        timer_.setInterval(kWaitingPoll);
    });
    connect(&timer_, &QTimer::timeout, this, &IdleHost::poll);
    timer_.setInterval(kWaitingPoll);
    if (clock_) timer_.start();
}

IdleHost::~IdleHost() { stopSaver(); }

bool IdleHost::Activate() {
    firedThisStretch_ = false;
    if (!startSaver()) return false;
    // A saver that cannot draw says so and leaves within moments; one that draws stays.
    return !saver_.waitForFinished(kStartCheckMs) || (saver_.exitStatus() == QProcess::NormalExit && saver_.exitCode() == 0);
}

void IdleHost::Reload() {
    const auto before = delay_;
    delay_ = options_.delay ? *options_.delay
                            : std::chrono::minutes(ScreensaverInstaller::idleDelayMinutes());
    if (before.count() && before != delay_) emit delayChanged();
}

void IdleHost::Quit() {
    stopSaver();
    QCoreApplication::quit();
}

void IdleHost::Idle() {
    if (!sessionInhibited(ownService_)) startSaver();
}

void IdleHost::Resume() { stopSaver(); }

void IdleHost::poll() {
    const auto idle = clock_ ? clock_->idleMs() : std::nullopt;
    if (!idle) return;
    if (saverRunning()) {
        if (*idle < lastIdleMs_) stopSaver();
        else lastIdleMs_ = *idle;
        return;
    }
    if (*idle < lastIdleMs_) firedThisStretch_ = false;
    lastIdleMs_ = *idle;
    if (firedThisStretch_ || *idle < delay_.count()) return;
    // Checked only when the delay is reached: a player holding the saver off is asked once
    // per poll from then on, not all day.
    if (sessionInhibited(ownService_)) return;
    startSaver();
}

bool IdleHost::startSaver() {
    if (saverRunning()) return true;
    firedThisStretch_ = true;
    if (clock_) {
        if (const auto idle = clock_->idleMs()) lastIdleMs_ = *idle;
    }
    saver_.start(options_.saver, {});
    if (!saver_.waitForStarted(3000)) {
        std::fprintf(stderr, "umbrascope-idle: cannot start %s: %s\n", qPrintable(options_.saver),
                     qPrintable(saver_.errorString()));
        return false;
    }
    timer_.setInterval(kShowingPoll);
    return true;
}

void IdleHost::stopSaver() {
    if (!saverRunning()) return;
    // SIGTERM: the saver saves its position and leaves.
    saver_.terminate();
    if (!saver_.waitForFinished(kStopGraceMs)) {
        saver_.kill();
        saver_.waitForFinished(kStopGraceMs);
    }
    timer_.setInterval(kWaitingPoll);
}

}  // namespace umbrascope::idle
