/*
 * Starts a listener program as a child process and checks which saved settings reach it over the
 * session bus. The set-up installs a D-Bus notification centre for the whole process, then holds
 * the tests back until the listener has printed its ready line. Each test saves into a temporary
 * home, and nextReceived() reads the child's output until a document with this run's tag turns up.
 */
#include <QProcess>
#include <QTest>

#include <cmath>
#include <limits>

#include "platform/TempHome.h"
#include "platform/qt/DbusNotificationCenter.h"
#include "settings/VyrnSettingsPersistence.h"

using namespace umbrascope;

// The change broadcast seen from another process on the session bus. Other programs may
// broadcast settings at the same time, so each document here carries this process's own tag.
class SettingsBroadcastTest : public QObject {
    Q_OBJECT

    const double tag_ = 1000.0 + static_cast<double>(QCoreApplication::applicationPid());
    QProcess listener_;
    // Output read but not yet used. It outlives the call, so a half-received line or a second
    // notification is there for the next one.
    QByteArray pending_;

    VyrnSettings tagged(double speed) const {
        VyrnSettings s;
        s.spread = tag_;
        s.speed = speed;
        return s;
    }

    // The next notification of ours that the listener received, decoded.
    std::optional<VyrnSettings> nextReceived() {
        // Each wait lasts at most 100 ms, so a silent listener costs about ten seconds before
        // nullopt.
        for (int attempt = 0; attempt < 100; ++attempt) {
            while (pending_.contains('\n')) {
                const qsizetype end = pending_.indexOf('\n');
                const QByteArray line = pending_.left(end);
                pending_.remove(0, end + 1);
                if (!line.startsWith("text ")) continue;
                const std::string text = line.mid(5).toStdString();
                const auto decoded = VyrnSettingsPersistence::decode(platform::NotificationObject(text));
                // Exact comparison works because the tag is a whole number: process id 4321 gives
                // 5321.0, which survives the JSON text unchanged.
                if (decoded && decoded->spread == tag_) return decoded;
            }
            if (listener_.waitForReadyRead(100)) pending_ += listener_.readAll();
        }
        return std::nullopt;
    }

private slots:
    void initTestCase() {
        auto centre = std::make_unique<platform::DbusNotificationCenter>();
        QVERIFY(centre->isConnected());
        platform::NotificationCenter::install(std::move(centre));
        listener_.start(QStringLiteral(UMBRASCOPE_LISTENER),
                        {QString::fromStdString(VyrnSettingsPersistence::notificationName())});
        QVERIFY(listener_.waitForStarted());
        QVERIFY(listener_.waitForReadyRead(10000));
        QCOMPARE(listener_.readLine().trimmed(), QByteArray("ready"));
    }

    void cleanupTestCase() {
        listener_.kill();
        listener_.waitForFinished();
    }

    void savedDocumentReachesAnotherProcess() {
        test::TempHome home;
        VyrnSettings s = tagged(1.75);
        // Odd colour values and an unsorted list must cross the bus unaltered, with no clamping or
        // sorting on the way.
        s.customStrand1 = {300, 0.5, -2};
        s.selectedGenerations = {9, 1};
        s.hudPosition = HudPosition::topRight;
        (void)VyrnSettingsPersistence::save(s, true);
        const auto received = nextReceived();
        QVERIFY(received.has_value());
        QVERIFY(*received == s);
        QVERIFY(VyrnSettingsPersistence::load() == s);
    }

    // A later broadcast arrives first: the bus keeps one sender's order, so anything the
    // silent saves had posted would have come before it.
    void silentSavesPostNothing() {
        test::TempHome home;
        (void)VyrnSettingsPersistence::save(tagged(2), false);
        (void)VyrnSettingsPersistence::save(tagged(std::numeric_limits<double>::quiet_NaN()), true);
        (void)VyrnSettingsPersistence::save(tagged(std::numeric_limits<double>::infinity()), true);
        (void)VyrnSettingsPersistence::save(tagged(3), true);
        // A post from the first save would show up here as speed 2.
        const auto received = nextReceived();
        QVERIFY(received.has_value());
        QCOMPARE(received->speed, 3.0);
        QVERIFY(VyrnSettingsPersistence::load() == tagged(3));
    }
};

QTEST_GUILESS_MAIN(SettingsBroadcastTest)
#include "SettingsBroadcastTest.moc"
