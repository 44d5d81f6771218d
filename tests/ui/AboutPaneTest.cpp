/*
 * Checks the About pane by building it, finding its widgets by object name and comparing their
 * text, state and reaction to clicks. Most tests pass no updater, while those for the update
 * controls pass a FakeUpdater and force the controls on through the constructor's last argument.
 * The version test changes application-wide properties and must put them back, since the tests
 * share one application object.
 */
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "umbrascope/Version.h"
#include "shapes/VyrnDataset.h"
#include "ui/AboutPane.h"
#include "ui/SettingsNavigation.h"
#include "ui/UiTestSupport.h"

using namespace umbrascope;
using umbrascope::ui::AboutPane;
using umbrascope::ui::AppVersion;
using umbrascope::ui::ToggleSwitch;

// An update manager as the other platform's build has one: a preference and a can-check flag.
class FakeUpdater : public ui::Updater {
public:
    // Public so a test can set or read the state directly, without going through the pane or
    // raising a signal.
    bool canCheck = false;
    bool automatic = false;
    int checks = 0;
    bool canCheckForUpdates() const override { return canCheck; }
    void requestUpdateCheck() override { ++checks; }
    bool automaticChecksEnabled() const override { return automatic; }
    void setAutomaticChecksEnabled(bool enabled) override { automatic = enabled; }
    // Signals a real change only, and stores the value first so that a slot reading
    // canCheckForUpdates() already sees the new one.
    void setCanCheck(bool value) {
        if (value == canCheck) return;
        canCheck = value;
        emit canCheckForUpdatesChanged();
    }
};

class AboutPaneTest : public QObject {
    Q_OBJECT

    template <class T>
    static T* find(QWidget& pane, const QString& name) {
        // Ends the whole run when the name is missing, so callers may use the result without a
        // null check.
        T* w = pane.findChild<T*>(name);
        if (!w) qFatal("no %s", qPrintable(name));
        return w;
    }

private slots:
    void initTestCase() { test::applyTheme(); }

    void versionAndLibrary() {
        // Must be built before the version is set below: with neither property present the pane
        // falls back to 1.1.0 (3).
        AboutPane pane(nullptr);
        QCOMPARE(find<QLabel>(pane, QStringLiteral("versionValue"))->text(), QStringLiteral("1.1.0 (3)"));
        QCOMPARE(find<QLabel>(pane, QStringLiteral("creaturesValue"))->text(),
                 QString::number(VyrnDataset::shared().count) + QStringLiteral(" outlines (Gen 1\u20139)"));
        // The program sets the version from the build; the pane shows that one.
        QCoreApplication::setApplicationVersion(QString::fromUtf8(kVersion.data(), qsizetype(kVersion.size())));
        // The build number travels as a dynamic property of the application object, as Qt has no
        // built-in field for it. The length is passed along with the data, so no terminating zero
        // is needed.
        qApp->setProperty("buildNumber", QString::fromUtf8(kBuildNumber.data(), qsizetype(kBuildNumber.size())));
        AboutPane versioned(nullptr);
        QCOMPARE(find<QLabel>(versioned, QStringLiteral("versionValue"))->text(),
                 QStringLiteral("%1 (%2)").arg(QString::fromUtf8(kVersion.data(), qsizetype(kVersion.size())),
                                              QString::fromUtf8(kBuildNumber.data(), qsizetype(kBuildNumber.size()))));
        // Back to the unset state, or later tests would see this version. An invalid QVariant
        // removes the dynamic property altogether.
        QCoreApplication::setApplicationVersion({});
        qApp->setProperty("buildNumber", QVariant());
    }

    void linuxBuildsOfferNoUpdateControls() {
        QVERIFY(!ui::kOffersUpdates);
        FakeUpdater updates;
        AboutPane pane(&updates);
        QVERIFY(!pane.findChild<QWidget*>(QStringLiteral("automaticChecksToggle")));
        QVERIFY(!pane.findChild<QWidget*>(QStringLiteral("checkForUpdatesButton")));
        // Comparing the full list also fixes the order of the sections and fails on an additional
        // one.
        QStringList headers;
        for (auto* h : pane.findChildren<QLabel*>(QStringLiteral("sectionHeader"))) headers << h->text();
        QCOMPARE(headers, (QStringList{"Umbrascope for Linux", "Fullscreen Preview Shortcuts", "Website"}));
    }

    void shortcutKeysDrawnByAFontThatHasThem() {
        AboutPane pane(nullptr);
        const auto keys = pane.findChildren<QLabel*>(QStringLiteral("shortcutKey"));
        QCOMPARE(keys.size(), 5);
        for (QLabel* key : keys) {
            // Uses the label's own font, so a key symbol the font lacks fails here instead of
            // showing as an empty box.
            const QFontMetrics metrics(key->font());
            for (const QChar c : key->text())
                QVERIFY2(c.isSpace() || metrics.inFont(c), qPrintable(key->text()));
        }
    }

    void versionFallbacks_data() {
        QTest::addColumn<QVariant>("shortVersion");
        QTest::addColumn<QVariant>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("both missing") << QVariant() << QVariant() << "1.1.0 (3)";
        QTest::newRow("both given") << QVariant(QStringLiteral("2.0")) << QVariant(QStringLiteral("17")) << "2.0 (17)";
        // Numbers are refused even though QVariant could turn them into text: 2 and 17 give 1.1.0
        // (3), not 2 (17).
        QTest::newRow("not text") << QVariant(2) << QVariant(17) << "1.1.0 (3)";
        // Each half falls back by itself: the missing version becomes 1.1.0 while the given build
        // 9 stays.
        QTest::newRow("build only") << QVariant() << QVariant(QStringLiteral("9")) << "1.1.0 (9)";
    }
    void versionFallbacks() {
        QFETCH(QVariant, shortVersion);
        QFETCH(QVariant, build);
        QFETCH(QString, text);
        QCOMPARE(AppVersion::compose(shortVersion, build), text);
    }

    // The update controls of a build that offers updates.
    void automaticChecksToggleReadsTheManagerEachTime() {
        // Outlives both panes, which hold a pointer to it.
        FakeUpdater updates;
        {
            AboutPane pane(&updates, nullptr, true);
            auto* toggle = find<ToggleSwitch>(pane, QStringLiteral("automaticChecksToggle"));
            pane.show();
            QVERIFY(!toggle->isChecked());
            QTest::mouseClick(toggle, Qt::LeftButton);
            QVERIFY(updates.automatic);
            QTest::mouseClick(toggle, Qt::LeftButton);
            QVERIFY(!updates.automatic);
            // Changed behind the pane's back and without a signal, so the reopened pane can show
            // it only by asking the manager again.
            updates.automatic = true;
        }
        AboutPane reopened(&updates, nullptr, true);
        QVERIFY(find<ToggleSwitch>(reopened, QStringLiteral("automaticChecksToggle"))->isChecked());
    }

    void checkButtonFollowsCanCheck() {
        FakeUpdater updates;
        AboutPane pane(&updates, nullptr, true);
        auto* check = find<QPushButton>(pane, QStringLiteral("checkForUpdatesButton"));
        QCOMPARE(check->text(), QStringLiteral("Check for Updates\u2026"));
        // The fake starts with canCheck false; the signal from setCanCheck() is what enables the
        // button below.
        QVERIFY(!check->isEnabled());
        updates.setCanCheck(true);
        QVERIFY(check->isEnabled());
        pane.show();
        QTest::mouseClick(check, Qt::LeftButton);
        QCOMPARE(updates.checks, 1);
    }

    void shortcutsAndLinks() {
        AboutPane pane(nullptr);
        QStringList rows;
        for (auto* label : pane.findChildren<QLabel*>(QStringLiteral("rowLabel"))) rows << label->text();
        for (const char* name : {"Next", "Previous", "Pause / Resume", "Toggle Name", "Exit Fullscreen"})
            QVERIFY2(rows.contains(QString::fromUtf8(name)), name);
        const QStringList order{"downloadLink", "webVersionLink", "homeLink"};
        const QStringList texts{"Download & Media Kit", "Play Web Version", "More Experiments at umbrascope.app"};
        // The two lists are paired by index, so a new link needs an entry in both.
        for (int i = 0; i < order.size(); ++i) {
            auto* link = find<QPushButton>(pane, order[i]);
            // A button's text writes a literal ampersand as two, because a single one marks a
            // keyboard shortcut. "Download && Media Kit" is folded back before the comparison.
            QCOMPARE(link->text().replace(QStringLiteral("&&"), QStringLiteral("&")), texts[i]);
            QVERIFY(link->property("url").toString().startsWith(QStringLiteral("https://")));
        }
    }
};

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT classes are declared in this source file.
QTEST_MAIN(AboutPaneTest)
#include "AboutPaneTest.moc"
