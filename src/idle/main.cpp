// umbrascope-idle: starts the screen saver when the session has been idle for the user's
// delay, on desktops that run no screen-saver programs of their own.
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "idle/IdleHost.h"
#include "idle/IdleSources.h"
#include "idle/Inhibitors.h"
#include "install/HostDetection.h"
#include "platform/SessionBus.h"
#include "platform/qt/DbusSessionBus.h"

using namespace umbrascope;
using namespace umbrascope::idle;

namespace {

int fail(const char* message) {
    std::fprintf(stderr, "umbrascope-idle: %s\n", message);
    return 1;
}

// Makes one shell word of a path, for the command strings handed to swayidle. Inside single quotes
// only the quote itself is special, so each one closes the string, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'.
QString shellQuoted(const QString& s) {
    QString out = s;
    out.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// One set serves both the blocking in main() and the signalfd. The two must agree: a signal that
// is read but not blocked would still take its default action and end the process.
sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    return set;
}

// SIGTERM, SIGINT and SIGHUP end the host (and the saver it shows) through the event loop.
// They are blocked in main() before any thread starts, so that no thread dies of them.
std::unique_ptr<QSocketNotifier> watchTerminationSignals(IdleHost& host) {
    const sigset_t set = terminationSignals();
    const int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    // The host is the context object, so the connection goes away with it and the lambda cannot
    // run on a destroyed host.
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &host, [fd, &host] {
        signalfd_siginfo info;
        // Empties the descriptor first, so several signals arriving together lead to one Quit().
        // It is non-blocking, so the read after the last signal fails and ends the loop.
        while (::read(fd, &info, sizeof info) == sizeof info) {
        }
        host.Quit();
    });
    return notifier;
}

}  // namespace

// Runs in one of two ways: with --notify it is a short-lived client that passes one word to the
// running host and leaves; otherwise it becomes the host. The host path first checks the
// arguments, saver, display and bus, then takes the bus name, picks an idle source and enters the
// event loop.
int main(int argc, char** argv) {
    const sigset_t blocked = terminationSignals();
    // Threads and child processes inherit this mask, which is why the programs started later get
    // unblockSignals() as their child modifier.
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("umbrascope-idle"));
    QCoreApplication::setApplicationVersion(QStringLiteral(UMBRASCOPE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Starts the Umbrascope screen saver when the session has been idle for the delay set in Umbrascope\n"
        "(\"Start after\"), and ends it at the first key, click or movement. It never locks the screen."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption saverOption(QStringLiteral("saver"), QStringLiteral("The saver program to run."),
                                         QStringLiteral("path"));
    const QCommandLineOption delayOption(QStringLiteral("delay-seconds"),
                                         QStringLiteral("Idle seconds before the saver starts, instead of the setting."),
                                         QStringLiteral("seconds"));
    const QCommandLineOption notifyOption(QStringLiteral("notify"),
                                          QStringLiteral("Tell the running host the session went idle or resumed "
                                                         "(used by swayidle)."),
                                          QStringLiteral("idle|resume"));
    parser.addOptions({saverOption, delayOption, notifyOption});
    // parse() leaves errors to us, where process() would print and exit by itself; so help and
    // version have to be handled by hand below.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "umbrascope-idle: %s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 2;
    }
    // showHelp() and showVersion() end the process and do not return.
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "umbrascope-idle: unexpected argument '%s'\n%s",
                     qPrintable(parser.positionalArguments().first()), qPrintable(parser.helpText()));
        return 2;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Comes before the saver and display checks and before the bus name is requested, since a
    // notifier needs none of them and must not compete with the host for the name.
    if (parser.isSet(notifyOption)) {
        const QString what = parser.value(notifyOption);
        if (what != QLatin1String("idle") && what != QLatin1String("resume")) return fail("--notify takes idle or resume");
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            QString::fromLatin1(install::kIdleHostBusName), QString::fromLatin1(install::kIdleHostPath),
            QString::fromLatin1(install::kIdleHostBusName), what == QLatin1String("idle") ? "Idle" : "Resume"));
        // With no host on the bus the call comes back as an error message, not a reply, and the
        // exit status is 1.
        return reply.type() == QDBusMessage::ReplyMessage ? 0 : fail("the idle host is not running");
    }

    // Left empty without --delay-seconds, which makes the host read the preference, and read it
    // again on Reload().
    std::optional<std::chrono::milliseconds> delay;
    if (parser.isSet(delayOption)) {
        bool ok = false;
        const double seconds = parser.value(delayOption).toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 86400) {
            std::fprintf(stderr, "umbrascope-idle: not a delay: '%s'\n", qPrintable(parser.value(delayOption)));
            return 2;
        }
        // Fractions of a second are kept down to the millisecond: 1.5 becomes 1500 ms.
        delay = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    QString saver = parser.value(saverOption);
    if (saver.isEmpty()) saver = QCoreApplication::applicationDirPath() + QStringLiteral("/umbrascope-saver");
    if (!QFileInfo(saver).isExecutable()) {
        std::fprintf(stderr, "umbrascope-idle: no saver program at %s\n", qPrintable(saver));
        return 1;
    }

    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as missing.
    if ((!display || !*display) && (!wayland || !*wayland))
        return fail("no display to watch: neither DISPLAY nor WAYLAND_DISPLAY is set");
    if (!bus.isConnected()) return fail("no session bus: cannot run without one (is DBUS_SESSION_BUS_ADDRESS set?)");
    // The bus name doubles as the lock that keeps one host per session. A second start is refused
    // the name and leaves with status 0, so it does not count as a failure.
    if (!bus.registerService(QString::fromLatin1(install::kIdleHostBusName))) {
        std::fprintf(stderr, "umbrascope-idle: already running in this session\n");
        return 0;
    }

    // Must come before probeSession(), which looks up bus names through the shared SessionBus.
    platform::SessionBus::install(std::make_unique<platform::DbusSessionBus>());
    const install::SessionFacts facts = install::probeSession();
    const install::IdleSource source = install::chooseIdleSource(facts);
    std::unique_ptr<IdleClock> clock;
    if (source == install::IdleSource::mutter) clock = makeMutterClock();
    else if (source == install::IdleSource::x11) clock = makeX11Clock();
    // swayidle is the one source that works without a clock, because it reports through Idle() and
    // Resume(). For the others a null clock means the trial reading failed.
    if (source == install::IdleSource::none || (source != install::IdleSource::swayidle && !clock)) {
        return fail(facts.wayland ? "this Wayland session reports no idle time: install swayidle"
                                  : "the X server does not report idle time (no MIT-SCREEN-SAVER extension)");
    }

    // Players ask org.freedesktop.ScreenSaver to hold the saver off; where the desktop does
    // not answer that name, we do.
    ScreenSaverService service;
    const bool ownService = service.claim();
    // The host keeps a plain pointer to service, so service is declared first and is destroyed
    // after it. When the name belongs to someone else the host gets null and asks only the session
    // and power managers about inhibitors.
    IdleHost host({saver, delay}, std::move(clock), ownService ? &service : nullptr);
    // Makes the public slots callable from outside, among them Idle and Resume, which --notify
    // calls.
    bus.registerObject(QString::fromLatin1(install::kIdleHostPath), &host, QDBusConnection::ExportAllSlots);
    // Held until main() returns: destroying the notifier would stop the host from hearing the
    // signals.
    const auto signals_ = watchTerminationSignals(host);

    // Elsewhere on Wayland, swayidle speaks whichever idle protocol the compositor offers and
    // tells us through --notify.
    QProcess watcher;
    // Runs once at start and again whenever the delay changes. swayidle takes its timeout on the
    // command line, so a new delay needs a new process, and the old one has to be gone before the
    // same QProcess can start again.
    auto startWatcher = [&] {
        if (source != install::IdleSource::swayidle) return;
        if (watcher.state() != QProcess::NotRunning) {
            watcher.terminate();
            watcher.waitForFinished(2000);
        }
        const QString self = shellQuoted(QCoreApplication::applicationFilePath());
        // swayidle is given whole seconds, so the delay is rounded up and is at least one: 1500 ms
        // gives 2499 / 1000 = 2, and 200 ms gives 1199 / 1000 = 1.
        const auto seconds = std::max<long long>(1, (host.delay().count() + 999) / 1000);
        watcher.setProcessChannelMode(QProcess::ForwardedChannels);
        watcher.setChildProcessModifier(unblockSignals);
        // swayidle runs each command string through a shell, hence the quoted path. Both commands
        // start this same program again in its --notify mode.
        watcher.start(QStringLiteral("swayidle"), {QStringLiteral("timeout"), QString::number(seconds),
                                                  self + QStringLiteral(" --notify idle"), QStringLiteral("resume"),
                                                  self + QStringLiteral(" --notify resume")});
    };
    QObject::connect(&host, &IdleHost::delayChanged, &app, startWatcher);
    // The first start is made by hand, because Reload() in the host's constructor ran before the
    // signal was connected.
    startWatcher();

    const int code = QCoreApplication::exec();
    // Asks swayidle to leave and gives it two seconds; the QProcess destructor would otherwise
    // kill it outright.
    if (watcher.state() != QProcess::NotRunning) {
        watcher.terminate();
        watcher.waitForFinished(2000);
    }
    return code;
}
