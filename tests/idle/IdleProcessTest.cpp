// umbrascope-idle as a process: its command line, and a clear line instead of a crash when
// there is no display or no session bus to work with.
#include <QProcess>
#include <QTest>

// Starts the idle program as a child process once per data row and checks how it ends and what it
// prints. The data slot supplies the arguments, an optional display, the exit code and a fragment
// for each output stream; the test slot builds a stripped environment, runs the program to its end
// and compares. In these rows a usage error exits with 2, and a missing display or saver program
// with 1.
class IdleProcessTest : public QObject {
    Q_OBJECT

    static QProcessEnvironment bare() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The rest of the environment is inherited. Without these three variables the tester's own
        // desktop cannot leak in, so a row sees a display only when it names one.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        return env;
    }

private slots:
    void answers_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutPart");
        QTest::addColumn<QString>("stderrPart");
        QTest::newRow("help without a display") << QStringList{"--help"} << "" << 0 << "Start after" << "";
        QTest::newRow("version without a display")
            << QStringList{"--version"} << "" << 0 << "umbrascope-idle " UMBRASCOPE_VERSION << "";
        QTest::newRow("unknown option") << QStringList{"--fast"} << "" << 2 << "" << "Unknown option 'fast'";
        QTest::newRow("stray word") << QStringList{"now"} << "" << 2 << "" << "unexpected argument 'now'";
        QTest::newRow("bad delay") << QStringList{"--delay-seconds", "soon"} << ":5" << 2 << "" << "not a delay: 'soon'";
        QTest::newRow("no display")
            << QStringList{"--saver", "/bin/true"} << "" << 1 << ""
            << "umbrascope-idle: no display to watch: neither DISPLAY nor WAYLAND_DISPLAY is set\n";
        // A display is named here so that the run gets past the display check and fails on the
        // missing program.
        QTest::newRow("no saver program") << QStringList{"--saver", "/nonexistent/umbrascope-saver"} << ":5" << 1 << ""
                                          << "no saver program at /nonexistent/umbrascope-saver";
    }

    void answers() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutPart);
        QFETCH(QString, stderrPart);
        QProcess p;
        QProcessEnvironment env = bare();
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        p.setProcessEnvironment(env);
        p.start(UMBRASCOPE_IDLE_EXE, arguments);
        // Also fails when the program could not be started, or runs longer than Qt's default limit
        // of 30 seconds.
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(out.contains(stdoutPart), qPrintable(out));
        QVERIFY2(err.contains(stderrPart), qPrintable(err));
    }
};

// The guiless main creates a QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(IdleProcessTest)
#include "IdleProcessTest.moc"
