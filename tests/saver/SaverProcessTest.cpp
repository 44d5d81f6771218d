// The saver as a process: command-line errors, saving its position when told to stop, and
// carrying on after being stopped and continued.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>

// Runs the real executable as a child process and judges it from outside, by exit code, output and
// the state file it leaves. initTestCase() builds a bundle and a home directory inside a temporary
// directory that is deleted with this object, so the user's own state is not touched. Qt Test runs
// the private slots, and a slot whose name ends in _data supplies the rows for its namesake.
class SaverProcessTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString saver_;
    QString stateFile() const { return dir_.filePath("home/.local/share/Umbrascope/state.json"); }

    // Every child starts from this environment, and the tests then change single variables. With
    // XDG_DATA_HOME gone the data directory falls back to .local/share under HOME, which is where
    // stateFile() looks; an inherited value would send the saver elsewhere.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir_.filePath("home"));
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_DATA_HOME");
        // Inherited from a running screen saver daemon, this would point the saver at a foreign
        // window.
        env.remove("XSCREENSAVER_WINDOW");
        // Lets the saver run without a display. Tests about missing displays have to remove it
        // again.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // Polls every 20 ms, by default up to 500 times, and looks once more after the last sleep so
    // that a late success still counts.
    static bool waitFor(const std::function<bool()>& condition, int ms = 10000) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (condition()) return true;
            QThread::msleep(20);
        }
        return condition();
    }

    // Gives -1 for a missing file, for text that is not JSON and for an absent or non-numeric
    // timeMs, so a caller's test for a positive value covers them all.
    double savedTimeMs() const {
        QFile f(stateFile());
        if (!f.open(QIODevice::ReadOnly)) return -1;
        return QJsonDocument::fromJson(f.readAll()).object().value("timeMs").toDouble(-1);
    }

    // Returns once the state file has appeared. This shows that the engine runs only if no file
    // was there before, which init() sees to.
    void startSaver(QProcess& p) {
        p.setProcessEnvironment(environment());
        p.start(saver_, {});
        QVERIFY(p.waitForStarted());
        // Running: the engine writes its position at least once a second.
        QVERIFY2(waitFor([&] { return QFile::exists(stateFile()); }), "no position saved while running");
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // A bundle of our own holding the test library, so the check does not depend on the
        // generated library being present.
        const QString bundle = dir_.filePath("Umbrascope.saver/Contents");
        // QFile::copy does not create directories, so both must exist before the copies below.
        QVERIFY(QDir().mkpath(bundle + "/MacOS"));
        QVERIFY(QDir().mkpath(bundle + "/Resources"));
        saver_ = bundle + "/MacOS/umbrascope-saver";
        QVERIFY(QFile::copy(UMBRASCOPE_SAVER_EXE, saver_));
        // QProcess can only start the copy if its owner may execute it; the other permission bits
        // are kept.
        QFile::setPermissions(saver_, QFile::permissions(saver_) | QFileDevice::ExeOwner);
        for (const char* name : {"vyrn-meta.json", "vyrn.bin"}) {
            QVERIFY(QFile::copy(QString(UMBRASCOPE_FIXTURES_DIR "/library/good/") + name, bundle + "/Resources/" + name));
        }
        QVERIFY(QDir().mkpath(dir_.filePath("home")));
    }

    // Runs before each test and each data row, so a file left by an earlier run cannot pass for a
    // new one.
    void init() { QFile::remove(stateFile()); }

    void rejectsBadCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("windowVariable");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"-fps"} << "" << "unknown option '-fps'";
        QTest::newRow("window id missing") << QStringList{"--window-id"} << "" << "needs a window id";
        QTest::newRow("window id junk") << QStringList{"-window-id", "12ab"} << "" << "not a window id: '12ab'";
        QTest::newRow("daemon variable junk") << QStringList{"-root"} << "none" << "XSCREENSAVER_WINDOW";
    }

    void rejectsBadCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, windowVariable);
        QFETCH(QString, message);
        QProcess p;
        QProcessEnvironment env = environment();
        // An empty column means that the variable stays unset.
        if (!windowVariable.isEmpty()) env.insert("XSCREENSAVER_WINDOW", windowVariable);
        p.setProcessEnvironment(env);
        p.start(saver_, arguments);
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // Command-line errors exit with 2 and print the usage; display failures exit with 1.
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY2(err.contains("Usage: umbrascope-saver"), qPrintable(err));
    }

    // The offscreen platform is still set here, but drawing into the root window needs an X
    // server, so the saver has to fail all the same.
    void embeddingWithoutDisplayFails() {
        QProcess p;
        QProcessEnvironment env = environment();
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        p.start(saver_, {"-root"});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("cannot reach the X display"));
    }

    // Without a usable display the saver says so in one line and exits 1; it never aborts.
    void noDisplayIsOneClearLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing set") << QStringList{} << "" << "" << "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        // DISPLAY is set to :0 here, yet the message must name :987, which shows that the option
        // wins over the variable.
        QTest::newRow("-display names a display nobody serves")
            << QStringList{"-display", ":987"} << ":0" << "" << "cannot reach the X display ':987'";
        QTest::newRow("stale DISPLAY") << QStringList{} << ":986" << "" << "cannot reach the X display ':986'";
        QTest::newRow("stale WAYLAND_DISPLAY") << QStringList{} << "" << "wayland-986"
                                               << "cannot reach the Wayland display 'wayland-986'";
    }

    void noDisplayIsOneClearLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, message);
        QProcess p;
        QProcessEnvironment env = environment();
        // With the offscreen platform left in place, the saver would start without any display.
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        if (!wayland.isEmpty()) env.insert("WAYLAND_DISPLAY", wayland);
        p.setProcessEnvironment(env);
        p.start(saver_, arguments);
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Exactly one newline: further lines, such as Qt's own complaint about a platform plugin,
        // would fail here.
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    // Neither a display nor the offscreen platform is available, so the version has to be printed
    // before either is needed. The output is compared whole, on standard output.
    void versionWithoutDisplay() {
        QProcess p;
        QProcessEnvironment env = environment();
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.start(saver_, {"-version"});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QString::fromLatin1("umbrascope-saver " UMBRASCOPE_VERSION "\n"));
    }

    void helpExitsCleanly() {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(saver_, {"--help"});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().contains("-window-id"));
    }

    void savesPositionAndExitsOnSignal_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void savesPositionAndExitsOnSignal() {
        QFETCH(int, signalNumber);
        QProcess p;
        startSaver(p);
        // Drops the file startSaver() waited for, so the position read at the end was written
        // after this point.
        QFile::remove(stateFile());
        ::kill(static_cast<pid_t>(p.processId()), signalNumber);
        QVERIFY(p.waitForFinished());
        // A signal left to its default action would be reported as CrashExit; a normal exit with 0
        // means the saver handled it.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(savedTimeMs() > 0, "the position was not written on the way out");
    }

    void carriesOnAfterStopAndContinue() {
        QProcess p;
        startSaver(p);
        const auto pid = static_cast<pid_t>(p.processId());
        ::kill(pid, SIGSTOP);
        // Read while the process is stopped and cannot write, so the value holds still for the
        // comparison below.
        const double before = savedTimeMs();
        QThread::msleep(3000);
        ::kill(pid, SIGCONT);
        // Still animating: it saves again within a second or two of running.
        QFile::remove(stateFile());
        QVERIFY2(waitFor([&] { return QFile::exists(stateFile()); }), "no position saved after SIGCONT");
        ::kill(pid, SIGTERM);
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        // The three stopped seconds are not played back: one step after the gap is clamped.
        const double after = savedTimeMs();
        // The position has to go on from where it was, not start again from zero.
        QVERIFY(after > before);
        // The pause alone lasts 3000 ms, so playing it back would exceed this limit.
        QVERIFY2(after - before < 2900, qPrintable(QString("advanced %1 ms").arg(after - before)));
    }
};

// Guiless gives the test itself only a QCoreApplication, so it needs no display; only the child
// processes deal with one.
QTEST_GUILESS_MAIN(SaverProcessTest)
#include "SaverProcessTest.moc"
