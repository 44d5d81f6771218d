#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "preview/FullscreenPreviewWindowController.h"
#include "preview/LivePreviewController.h"
#include "preview/VyrnPreviewCanvas.h"
#include "ui/CollectionPane.h"
#include "ui/HomePane.h"
#include "ui/SettingsView.h"
#include "ui/SettingsWindowController.h"
#include "ui/UiTestSupport.h"

using namespace umbrascope;

namespace {

SettingsTab tabNamed(const QString& raw) { return *fromRaw<SettingsTab>(raw.toStdString()); }

QString historyText(const SettingsView& view) {
    QStringList names;
    for (SettingsTab t : view.navigationHistory()) names << QString::fromUtf8(rawValue(t).data());
    return names.join(QLatin1Char(','));
}

}  // namespace

class SettingsWindowTest : public QObject {
    Q_OBJECT

    SettingsWindowController* window() { return SettingsWindowController::shared(); }
    SettingsView& view() { return *window()->view(); }
    QToolButton* button(const char* name) { return window()->findChild<QToolButton*>(QString::fromLatin1(name)); }

    void click(QAbstractButton* b) {
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void clickSidebar(SettingsTab tab) { click(view().sidebar()->row(tab)); }

    // A new window on Home, the way the application opens it.
    void freshWindow() {
        if (window()) window()->close();
        QCoreApplication::processEvents();
        SettingsNavigation::shared().setSelectedTab(SettingsTab::screensaver);
        SettingsWindowController::show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

private slots:
    void initTestCase() {
        test::applyTheme();
        test::resetStore();
    }
    void cleanup() {
        if (auto* fs = FullscreenPreviewWindowController::current()) fs->close();
        QCoreApplication::processEvents();
    }

    void firstWindow() {
        freshWindow();
        QCOMPARE(window()->windowTitle(), QStringLiteral("Umbrascope"));
        QCOMPARE(window()->minimumSize(), QSize(720, 540));
        QVERIFY(view().sidebar()->row(SettingsTab::screensaver)->isChecked());
        QVERIFY(!view().sidebar()->row(SettingsTab::collection)->isChecked());
        QVERIFY(!button("backButton")->isEnabled());
        QVERIFY(!button("forwardButton")->isEnabled());
        QCOMPARE(historyText(view()), QStringLiteral("screensaver"));
        QVERIFY(qobject_cast<HomePane*>(view().detail()->pane()));
        QCOMPARE(window()->findChild<QLabel*>(QStringLiteral("detailTitle"))->text(), QStringLiteral("Screensaver"));
        // No version information in this test program: the fallbacks.
        QCOMPARE(window()->findChild<QLabel*>(QStringLiteral("versionRow"))->text(), QStringLiteral("v1.1.0 (3)"));
        QCOMPARE(view().sidebar()->width(), 200);
        QStringList titles;
        for (SettingsTab t : allCases<SettingsTab>()) titles << view().sidebar()->row(t)->text();
        QCOMPARE(titles, QStringList({"Screensaver", "Collection", "Advanced", "About"}));
    }

    void history_data() {
        QTest::addColumn<QStringList>("steps");  // a section to click, or <back> / <forward>
        QTest::addColumn<QString>("history");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("backEnabled");
        QTest::addColumn<bool>("forwardEnabled");

        QTest::newRow("two selections") << QStringList{"collection", "advanced"}
                                        << "screensaver,collection,advanced" << 2 << "advanced" << true << false;
        QTest::newRow("back shows the previous section") << QStringList{"collection", "advanced", "<back>"}
                                                         << "screensaver,collection,advanced" << 1 << "collection"
                                                         << true << true;
        QTest::newRow("a selection after going back drops the forward part")
            << QStringList{"collection", "advanced", "<back>", "about"} << "screensaver,collection,about" << 2
            << "about" << true << false;
        QTest::newRow("the selected section again adds nothing")
            << QStringList{"collection", "collection"} << "screensaver,collection" << 1 << "collection" << true << false;
        QTest::newRow("a selection equal to the last entry records nothing")
            << QStringList{"collection", "advanced", "<back>", "<back>", "advanced"}
            << "screensaver,collection,advanced" << 0 << "advanced" << false << true;
        QTest::newRow("forward from there still leads to the second entry")
            << QStringList{"collection", "advanced", "<back>", "<back>", "advanced", "<forward>"}
            << "screensaver,collection,advanced" << 1 << "collection" << true << true;
        QTest::newRow("back then forward") << QStringList{"collection", "<back>", "<forward>"}
                                           << "screensaver,collection" << 1 << "collection" << true << false;
        QTest::newRow("back at the start does nothing")
            << QStringList{"<back>"} << "screensaver" << 0 << "screensaver" << false << false;
    }

    void history() {
        QFETCH(QStringList, steps);
        QFETCH(QString, history);
        QFETCH(int, index);
        QFETCH(QString, shown);
        QFETCH(bool, backEnabled);
        QFETCH(bool, forwardEnabled);
        freshWindow();
        for (const QString& step : steps) {
            if (step == QLatin1String("<back>")) button("backButton")->click();
            else if (step == QLatin1String("<forward>")) button("forwardButton")->click();
            else clickSidebar(tabNamed(step));
            QCoreApplication::processEvents();
        }
        QCOMPARE(historyText(view()), history);
        QCOMPARE(view().historyIndex(), index);
        QCOMPARE(view().detail()->tab(), tabNamed(shown));
        QVERIFY(view().sidebar()->row(tabNamed(shown))->isChecked());
        QCOMPARE(button("backButton")->isEnabled(), backEnabled);
        QCOMPARE(button("forwardButton")->isEnabled(), forwardEnabled);
    }

    void showWithTabWhileOpenRecordsIt() {
        freshWindow();
        SettingsWindowController* before = window();
        SettingsWindowController::show(SettingsTab::about);
        QCOMPARE(window(), before);
        QCOMPARE(historyText(view()), QStringLiteral("screensaver,about"));
        QCOMPARE(view().detail()->tab(), SettingsTab::about);
    }

    void showWithTabWhileClosedOpensOnItWithAFreshHistory() {
        freshWindow();
        window()->close();
        QCoreApplication::processEvents();
        QVERIFY(!window());
        SettingsWindowController::show(SettingsTab::about);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QCOMPARE(view().detail()->tab(), SettingsTab::about);
        QCOMPARE(historyText(view()), QStringLiteral("screensaver"));
    }

    void reopeningKeepsTheSectionButNotTheHistory() {
        freshWindow();
        clickSidebar(SettingsTab::collection);
        clickSidebar(SettingsTab::advanced);
        window()->close();
        QCoreApplication::processEvents();
        SettingsWindowController::show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QCOMPARE(view().detail()->tab(), SettingsTab::advanced);
        QVERIFY(view().sidebar()->row(SettingsTab::advanced)->isChecked());
        QVERIFY(!button("backButton")->isEnabled());
        QVERIFY(!button("forwardButton")->isEnabled());
    }

    void searchSurvivesLeavingTheCollection() {
        freshWindow();
        clickSidebar(SettingsTab::collection);
        auto* field = window()->findChild<QLineEdit*>(QStringLiteral("searchField"));
        QVERIFY(field);
        QTest::keyClicks(field, QStringLiteral("fri"));
        clickSidebar(SettingsTab::about);
        clickSidebar(SettingsTab::collection);
        QCoreApplication::processEvents();
        auto* pane = qobject_cast<CollectionPane*>(view().detail()->pane());
        QVERIFY(pane);
        QCOMPARE(pane->searchText(), QStringLiteral("fri"));
    }

    void toolbarNextAndFullscreen() {
        freshWindow();
        QCOMPARE(button("toolbarNextButton")->text(), QStringLiteral("Next"));
        QCOMPARE(button("toolbarNextButton")->toolTip(), QStringLiteral("Skip to next vyrn"));
        auto* preview = window()->findChild<VyrnPreviewCanvas*>(QStringLiteral("homePreview"));
        QVERIFY(preview);
        VyrnFourierEngine& engine = preview->canvas().engine();
        if (engine.dataset().count < 2) QSKIP("needs the shipped shape library");
        const int from = engine.currentIndex();
        click(button("toolbarNextButton"));
        QVERIFY(engine.isMorphing());
        QCOMPARE(engine.nextIndexValue(), engine.computeNextIndex(from));

        QVERIFY(!FullscreenPreviewWindowController::current());
        click(button("toolbarFullscreenButton"));
        QVERIFY(FullscreenPreviewWindowController::current());
    }

    void rememberedFrame() {
        freshWindow();
        window()->resize(910, 705);
        QCoreApplication::processEvents();
        window()->close();
        QCoreApplication::processEvents();
        SettingsWindowController::show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QCOMPARE(window()->size(), QSize(910, 705));
        window()->resize(100, 100);  // never below the minimum
        QCOMPARE(window()->size(), QSize(720, 540));
    }
};

QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
