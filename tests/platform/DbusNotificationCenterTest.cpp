/*
 * Exercises DbusNotificationCenter and QtMainThreadQueue against a real session bus: from a second
 * connection in this process, from the listener executable in a second process, and with the bus
 * address pointing nowhere. Handlers write into locals captured by reference, and the QTRY macros
 * keep the event loop turning until the expected delivery shows up or ten seconds pass. The
 * listener answers over its standard output, so it has to say it is ready before anything is
 * posted to it.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "platform/qt/DbusNotificationCenter.h"
#include "platform/qt/QtMainThreadQueue.h"

using namespace umbrascope::platform;

// Tests share the session bus with whatever else runs at the same time, so every name here
// is private to this process.
class DbusNotificationCenterTest : public QObject {
    Q_OBJECT

    std::string name(const char* member) const {
        // The part after the last dot becomes the D-Bus member and the rest the interface, so
        // process 4321 and "event" give org.umbrascope.test.p4321.event. The letter before the
        // number is needed because an element of an interface name may not begin with a digit.
        return "org.umbrascope.test.p" + std::to_string(QCoreApplication::applicationPid()) + "." + member;
    }

private slots:
    void deliversWhatAnotherConnectionSends_data();
    void deliversWhatAnotherConnectionSends();
    void reachesAnotherProcess();
    void unsubscribeStopsOneHandler();
    void withoutBusNothingHappensAndNothingFails();
    void mainThreadQueueRunsLaterInOrder();
};

// Rows pair the raw D-Bus arguments with the line the handler should record. Only a lone string
// counts as text; other argument lists arrive as a ForeignObject whose type is the signature of
// the whole list, so 1.5 followed by "x" reads "ds".
void DbusNotificationCenterTest::deliversWhatAnotherConnectionSends_data() {
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << QVariantList{QStringLiteral("{\"speed\":2}")} << "text {\"speed\":2}";
    QTest::newRow("non-ASCII text") << QVariantList{QStringLiteral("Frillo \u00e9\u2603")} << "text Frillo \u00e9\u2603";
    QTest::newRow("no argument") << QVariantList{} << "none";
    QTest::newRow("a number") << QVariantList{42} << "foreign i";
    QTest::newRow("number then text") << QVariantList{1.5, QStringLiteral("x")} << "foreign ds";
}

void DbusNotificationCenterTest::deliversWhatAnotherConnectionSends() {
    QFETCH(QVariantList, arguments);
    QFETCH(QString, expected);
    DbusNotificationCenter centre;
    QVERIFY(centre.isConnected());
    const std::string event = name("event");
    QStringList received;
    QThread* deliveredOn = nullptr;
    centre.subscribe(event, [&](const NotificationObject& object) {
        // Recorded inside the handler, because the thread it runs on is part of what is checked
        // below.
        deliveredOn = QThread::currentThread();
        if (const auto* text = std::get_if<std::string>(&object))
            received << "text " + QString::fromStdString(*text);
        else if (const auto* foreign = std::get_if<ForeignObject>(&object))
            received << "foreign " + QString::fromStdString(foreign->type);
        else
            received << "none";
    });

    // A second connection: a sender that is not this centre.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second");
    QVERIFY(other.isConnected());
    // Built by hand instead of through post(), so the mapping from name to interface and member is
    // pinned down from outside.
    QDBusMessage message = QDBusMessage::createSignal("/", QString::fromStdString(event.substr(0, event.rfind('.'))),
                                                      QStringLiteral("event"));
    message.setArguments(arguments);
    QVERIFY(other.send(message));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
    QCOMPARE(received.front(), expected);
    QCOMPARE(deliveredOn, QCoreApplication::instance()->thread());
    // Qt keeps connections in a process-wide table by name. Dropping "second" lets the next data
    // row open a fresh one under the same name.
    QDBusConnection::disconnectFromBus("second");
}

void DbusNotificationCenterTest::reachesAnotherProcess() {
    QProcess listener;
    const std::string event = name("crossProcess");
    listener.start(QStringLiteral(UMBRASCOPE_LISTENER), {QString::fromStdString(event)});
    QVERIFY(listener.waitForStarted());
    // A signal is not kept for late subscribers, so posting before the listener's match rule is
    // active would lose "first".
    QVERIFY(listener.waitForReadyRead(10000));
    QCOMPARE(listener.readLine().trimmed(), QByteArray("ready"));

    DbusNotificationCenter centre;
    QStringList own;
    centre.subscribe(event, [&](const NotificationObject& o) { own << QString::fromStdString(std::get<std::string>(o)); });
    centre.post(event, "first");
    centre.post(event, "second \u00fc");
    QByteArray lines;
    // readAll() returns whatever has arrived so far, perhaps half a line, so the chunks are
    // gathered across retries until two line ends are in.
    QTRY_VERIFY_WITH_TIMEOUT((lines += listener.readAll()).count('\n') >= 2, 10000);
    QCOMPARE(lines, QByteArray("text first\ntext second \u00fc\n"));
    // The sender hears its own notifications too.
    QTRY_COMPARE_WITH_TIMEOUT(own, (QStringList{"first", "second \u00fc"}), 10000);
    // After subscribing, the listener stays in its event loop with no exit of its own, so it has
    // to be killed and then waited for.
    listener.kill();
    listener.waitForFinished();
}

void DbusNotificationCenterTest::unsubscribeStopsOneHandler() {
    DbusNotificationCenter centre;
    const std::string event = name("unsubscribe");
    int first = 0, second = 0;
    const auto id = centre.subscribe(event, [&](const NotificationObject&) { ++first; });
    centre.subscribe(event, [&](const NotificationObject&) { ++second; });
    centre.post(event, "a");
    // The second handler serves as the signal that a post has gone through. Once it has counted
    // "b", the first handler, subscribed earlier to the same event, would have been due as well,
    // so its count of 1 shows that only "a" reached it.
    QTRY_COMPARE_WITH_TIMEOUT(second, 1, 10000);
    centre.unsubscribe(id);
    centre.post(event, "b");
    QTRY_COMPARE_WITH_TIMEOUT(second, 2, 10000);
    QCOMPARE(first, 1);
}

// Runs in a child process so that the unusable bus address stays out of this process's
// environment. The listener's exit code tells failures apart: 3 means the centre claimed to be
// connected, 4 that a notification was delivered all the same.
void DbusNotificationCenterTest::withoutBusNothingHappensAndNothingFails() {
    QProcess listener;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/umbrascope-no-bus");
    env.remove("DISPLAY");  // no autolaunch of a bus either
    listener.setProcessEnvironment(env);
    listener.start(QStringLiteral(UMBRASCOPE_LISTENER), {"--inert"});
    QVERIFY(listener.waitForFinished(30000));
    QCOMPARE(listener.exitCode(), 0);
    QCOMPARE(listener.readAllStandardOutput(), QByteArray("inert\n"));
}

void DbusNotificationCenterTest::mainThreadQueueRunsLaterInOrder() {
    QtMainThreadQueue queue;
    QString trace;
    queue.post([&] { trace += "a"; });
    QThread* worker = QThread::create([&] { queue.post([&] { trace += "b"; }); });
    worker->start();
    // Blocks without turning the event loop. That fixes the order, "a" queued before "b", and lets
    // the next check show that neither post ran its task on the spot.
    worker->wait();
    delete worker;
    QCOMPARE(trace, QString());
    QTRY_COMPARE_WITH_TIMEOUT(trace, QString("ab"), 10000);
}

// The guiless main supplies a QCoreApplication, whose event loop delivers the signals, without
// needing a display.
QTEST_GUILESS_MAIN(DbusNotificationCenterTest)
#include "DbusNotificationCenterTest.moc"
