#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "app/UpdaterManager.h"
#include "shapes/VyrnDataset.h"
#include "ui/AboutPane.h"
#include "ui/SettingsNavigation.h"
#include "ui/UiTestSupport.h"

using namespace umbrascope;

class AboutPaneTest : public QObject {
    Q_OBJECT

    template <class T>
    static T* find(QWidget& pane, const QString& name) {
        T* w = pane.findChild<T*>(name);
        if (!w) qFatal("no %s", qPrintable(name));
        return w;
    }

private slots:
    void initTestCase() { test::applyTheme(); }

    void versionAndLibrary() {
        UpdaterManager updates;
        AboutPane pane(updates);
        QCOMPARE(find<QLabel>(pane, QStringLiteral("versionValue"))->text(), QStringLiteral("1.1.0 (3)"));
        QCOMPARE(find<QLabel>(pane, QStringLiteral("creaturesValue"))->text(),
                 QString::number(VyrnDataset::shared().count) + QStringLiteral(" outlines (Gen 1\u20139)"));
    }

    void versionFallbacks_data() {
        QTest::addColumn<QVariant>("shortVersion");
        QTest::addColumn<QVariant>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("both missing") << QVariant() << QVariant() << "1.1.0 (3)";
        QTest::newRow("both given") << QVariant(QStringLiteral("2.0")) << QVariant(QStringLiteral("17")) << "2.0 (17)";
        QTest::newRow("not text") << QVariant(2) << QVariant(17) << "1.1.0 (3)";
        QTest::newRow("build only") << QVariant() << QVariant(QStringLiteral("9")) << "1.1.0 (9)";
    }
    void versionFallbacks() {
        QFETCH(QVariant, shortVersion);
        QFETCH(QVariant, build);
        QFETCH(QString, text);
        QCOMPARE(AppVersion::compose(shortVersion, build), text);
    }

    void automaticChecksReadBackFromThePreferences() {
        UpdaterManager updates;
        {
            AboutPane pane(updates);
            auto* toggle = find<ToggleSwitch>(pane, QStringLiteral("automaticChecksToggle"));
            pane.show();
            const bool before = toggle->isChecked();
            QTest::mouseClick(toggle, Qt::LeftButton);
            QCOMPARE(updates.automaticChecksEnabled(), !before);
            QTest::mouseClick(toggle, Qt::LeftButton);
            QTest::mouseClick(toggle, Qt::LeftButton);
            QCOMPARE(updates.automaticChecksEnabled(), !before);
            updates.setAutomaticChecksEnabled(false);
        }
        AboutPane reopened(updates);
        QVERIFY(!find<ToggleSwitch>(reopened, QStringLiteral("automaticChecksToggle"))->isChecked());
        // Another manager (a later run) reads the same preference.
        updates.setAutomaticChecksEnabled(true);
        UpdaterManager later;
        QVERIFY(later.automaticChecksEnabled());
    }

    void checkButtonFollowsCanCheck() {
        UpdaterManager updates;
        QVERIFY(!updates.canCheckForUpdates());
        AboutPane pane(updates);
        auto* check = find<QPushButton>(pane, QStringLiteral("checkForUpdatesButton"));
        QCOMPARE(check->text(), QStringLiteral("Check for Updates\u2026"));
        QVERIFY(!check->isEnabled());
        QSignalSpy changed(&updates, &UpdaterManager::canCheckForUpdatesChanged);
        updates.setCanCheckForUpdates(true);
        QVERIFY(check->isEnabled());
        updates.setCanCheckForUpdates(true);
        QCOMPARE(changed.count(), 1);
    }

    void shortcutsAndLinks() {
        UpdaterManager updates;
        AboutPane pane(updates);
        QStringList rows;
        for (auto* label : pane.findChildren<QLabel*>(QStringLiteral("rowLabel"))) rows << label->text();
        for (const char* name : {"Next", "Previous", "Pause / Resume", "Toggle Name", "Exit Fullscreen"})
            QVERIFY2(rows.contains(QString::fromUtf8(name)), name);
        const QStringList order{"downloadLink", "webVersionLink", "homeLink"};
        const QStringList texts{"Download & Media Kit", "Play Web Version", "More Experiments at umbrascope.app"};
        for (int i = 0; i < order.size(); ++i) {
            auto* link = find<QPushButton>(pane, order[i]);
            QCOMPARE(link->text().replace(QStringLiteral("&&"), QStringLiteral("&")), texts[i]);
            QVERIFY(link->property("url").toString().startsWith(QStringLiteral("https://")));
        }
    }
};

QTEST_MAIN(AboutPaneTest)
#include "AboutPaneTest.moc"
