/*
 * Starts a second process that holds its own settings store, changes a store in this process, and
 * reads the peer's standard output until each change shows there. The peer prints its ready line
 * only after its observer is registered, so the test waits for that line before the first update.
 */
#include <QProcess>
#include <QtTest>

#include "platform/qt/DbusNotificationCenter.h"
#include "platform/qt/QtMainThreadQueue.h"
#include "settings/VyrnSettingsStore.h"

using namespace umbrascope;

class StoreAcrossProcessesTest : public QObject {
    Q_OBJECT

private slots:
    void aChangeHereReachesTheOtherStoreWithoutItSaving() {
        auto centre = std::make_unique<platform::DbusNotificationCenter>();
        QVERIFY2(centre->isConnected(), "the tests run on a private session bus");
        platform::NotificationCenter::install(std::move(centre));
        platform::MainThreadQueue::install(std::make_unique<platform::QtMainThreadQueue>());

        QProcess peer;
        peer.start(QStringLiteral(UMBRASCOPE_STORE_PEER), {});
        QVERIFY(peer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(peer.canReadLine() || peer.waitForReadyRead(100), 10000);
        QCOMPARE(peer.readLine().trimmed(), QByteArray("ready"));

        VyrnSettingsStore store;
        store.update([](VyrnSettings& s) { s.speed = 1.5; });

        // The output may arrive in pieces and readAll drains it, so each poll appends to what came
        // before and a line split between two polls still matches.
        QByteArray seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen += peer.readAll()).contains("speed=1.5 saves=0"), 10000);

        store.update([](VyrnSettings& s) { s.speed = 0.75; });
        QTRY_VERIFY_WITH_TIMEOUT((seen += peer.readAll()).contains("speed=0.75 saves=0"), 10000);
        QVERIFY(!seen.contains("saves=1"));
        peer.kill();
        peer.waitForFinished();
    }
};

QTEST_MAIN(StoreAcrossProcessesTest)
#include "StoreAcrossProcessesTest.moc"
