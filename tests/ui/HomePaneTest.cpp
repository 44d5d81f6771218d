#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "preview/LivePreviewController.h"
#include "preview/VyrnPreviewCanvas.h"
#include "ui/HomePane.h"
#include "ui/UiTestSupport.h"
#include "install/InstallTestSupport.h"
#include <QSpinBox>
#include <QTemporaryDir>

using namespace umbrascope;
using umbrascope::install::ScreensaverInstaller;
using umbrascope::preview::LivePreviewController;
using umbrascope::ui::HomePane;
using umbrascope::ui::SegmentedPicker;
using umbrascope::ui::SelectableCard;
using umbrascope::ui::ToggleSwitch;

class HomePaneTest : public QObject {
    Q_OBJECT

    std::unique_ptr<HomePane> pane;
    VyrnSettingsStore& store = VyrnSettingsStore::shared();
    test::RecordingCentre& centre = test::recordingCentre();

    template <class T>
    T* find(const QString& name) {
        return test::findNamed<T>(pane.get(), name);
    }
    SelectableCard* card(const std::string& id) { return find<SelectableCard>(QStringLiteral("presetCard_") + QString::fromStdString(id)); }
    // Ids of the cards that are on, in preset order. An empty list means that the current settings
    // match no preset.
    QStringList selectedCards() {
        QStringList out;
        for (const auto& p : VyrnSettings::presets())
            if (card(p.id)->isOn()) out << QString::fromStdString(p.id);
        return out;
    }
    void clickSegment(SegmentedPicker* picker, int i) {
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(i).center());
    }

private slots:
    void initTestCase() { test::applyTheme(); }
    void init() {
        test::resetStore();
        // The controller is shared by the whole process, so a pause left over from an earlier test
        // would otherwise carry into this one.
        LivePreviewController::shared().setPaused(false);
        pane = std::make_unique<HomePane>();
        pane->resize(640, 900);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    }
    void cleanup() { pane.reset(); }

    void defaultsSelectClassic() {
        QCOMPARE(selectedCards(), QStringList{"classic"});
        // Classic was on without any click, so a card's state comes from comparing settings and
        // not from remembering the last choice. One differing value, here the speed, is enough to
        // turn it off.
        VyrnSettings s = store.settings();
        s.speed = 1.7;  // as the Advanced pane would
        store.setSettings(s);
        QCOMPARE(selectedCards(), QStringList{});
    }

    void presetCards_data() {
        QTest::addColumn<QString>("id");
        // One row for each preset, so a preset added later is covered without touching this test.
        for (const auto& p : VyrnSettings::presets()) QTest::newRow(p.id.c_str()) << QString::fromStdString(p.id);
    }
    void presetCards() {
        QFETCH(QString, id);
        const auto& presets = VyrnSettings::presets();
        // The result is dereferenced without a check against end(), which holds because every id
        // in the table was taken from this same list.
        const auto& preset = *std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.id == id.toStdString(); });
        // Starts from the current settings, so a value the preset does not touch must also survive
        // the click. A preset that leaves them equal must cause no write at all.
        VyrnSettings expected = store.settings();
        preset.apply(expected);
        const bool changes = !(expected == store.settings());

        QTest::mouseClick(card(preset.id), Qt::LeftButton);
        QCOMPARE(store.settings(), expected);
        QCOMPARE(selectedCards(), QStringList{id});
        // One write: one save and broadcast, none when the preset changes nothing.
        QCOMPARE(centre.posts.size(), std::size_t(changes ? 1 : 0));

        // A second click must neither switch the card off nor write again: the settings already
        // match, so the number of posts stays where it was.
        QTest::mouseClick(card(preset.id), Qt::LeftButton);
        QCOMPARE(centre.posts.size(), std::size_t(changes ? 1 : 0));
        QCOMPARE(selectedCards(), QStringList{id});
    }

    void quickSetup() {
        auto* picker = find<SegmentedPicker>(QStringLiteral("poolModePicker"));
        QCOMPARE(picker->label(0), QStringLiteral("Favorites (66)"));
        QCOMPARE(picker->label(1), QStringLiteral("All 1,025"));
        QCOMPARE(picker->label(2), QStringLiteral("Custom"));
        QCOMPARE(picker->currentIndex(), 1);
        VyrnSettings s = store.settings();
        // Stored while the mode is still all. Choosing Custom afterwards must change only the mode
        // and bring up {2, 5}, not start from a fresh choice.
        s.selectedGenerations = {2, 5};
        store.setSettings(s);
        clickSegment(picker, 2);
        QCOMPARE(store.settings().poolMode, PoolMode::generations);
        QCOMPARE(store.settings().selectedGenerations, (std::vector<std::int64_t>{2, 5}));
        clickSegment(picker, 0);
        QCOMPARE(store.settings().poolMode, PoolMode::popular);

        QTest::mouseClick(find<ToggleSwitch>(QStringLiteral("showNameToggle")), Qt::LeftButton);
        QVERIFY(store.settings().showName);
        QTest::mouseClick(find<ToggleSwitch>(QStringLiteral("showClockToggle")), Qt::LeftButton);
        QVERIFY(store.settings().showClock);
        // A change made elsewhere shows here.
        s = store.settings();
        // The settings were read again just above because the earlier copy dates from before the
        // clicks; writing that one back would also undo the name toggle.
        s.showClock = false;
        s.poolMode = PoolMode::all;
        store.setSettings(s);
        QVERIFY(!find<ToggleSwitch>(QStringLiteral("showClockToggle"))->isChecked());
        QCOMPARE(picker->currentIndex(), 1);
    }

    // The preview's rounded corners are drawn over it: when the preview repaints whole, what
    // reaches the window still has the window colour in the corners and the frame inside.
    void previewCornersSurviveItsRepaints() {
        auto* canvas = find<VyrnCanvasView>(QStringLiteral("previewCanvas"));
        // The frame is the canvas's grandparent, so this depends on there being exactly one widget
        // between them.
        auto* frame = canvas->parentWidget()->parentWidget();
        QTRY_VERIFY_WITH_TIMEOUT(canvas->paintCount() >= 2, 2000);
        // The first paints are over by now. The count is taken before update(), so the wait below
        // ends only on a repaint that came later, the one that could paint over the corners.
        const int paints = canvas->paintCount();
        canvas->update();
        QTRY_VERIFY_WITH_TIMEOUT(canvas->paintCount() > paints, 2000);
        // Offscreen, a grab of the window reads what was painted into it.
        const QImage shot = pane->screen()->grabWindow(pane->winId()).toImage();
        // The origin is in widget coordinates, while pixel() counts image pixels; the two agree at
        // a display scale of 1. The far corners use w - 1 and h - 1 because pixels count from 0.
        const QPoint origin = frame->mapTo(pane.get(), QPoint(0, 0));
        const int w = frame->width(), h = frame->height();
        const QRgb group = ui::theme::groupBackground().rgb();
        for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            QCOMPARE(QColor(shot.pixel(origin + corner)), QColor(group));
        // Inside the rounding, away from the border, the preview's black background.
        QCOMPARE(QColor(shot.pixel(origin + QPoint(14, 14))), QColor(Qt::black));
    }

    // Covers both directions: the click must reach the controller and the preview's engine, and a
    // change made at the controller must come back to the button's tooltip and symbol without a
    // click.
    void pauseButtonFollowsTheController() {
        auto* pause = find<QPushButton>(QStringLiteral("pauseButton"));
        QCOMPARE(pause->toolTip(), QStringLiteral("Pause"));
        QCOMPARE(pause->property("symbol").toString(), QStringLiteral("pause.fill"));
        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(LivePreviewController::shared().isPaused());
        QCOMPARE(pause->toolTip(), QStringLiteral("Resume"));
        QCOMPARE(pause->property("symbol").toString(), QStringLiteral("play.fill"));
        QVERIFY(find<VyrnPreviewCanvas>(QStringLiteral("homePreview"))->canvas().engine().isPaused);
        LivePreviewController::shared().togglePause();  // as the menu does
        QCOMPARE(pause->toolTip(), QStringLiteral("Pause"));
        QCOMPARE(pause->property("symbol").toString(), QStringLiteral("pause.fill"));
    }

    void transportStepsRegisteredCanvasesOnly() {
        VyrnFourierEngine& live = find<VyrnPreviewCanvas>(QStringLiteral("homePreview"))->canvas().engine();
        // With fewer than three shapes, a step forward and a step back can end on the same one,
        // and the test could not tell the two buttons apart.
        if (live.dataset().count < 3) QSKIP("needs the shipped shape library");
        VyrnPreviewCanvas loose(false);  // not connected to the controller
        VyrnFourierEngine& other = loose.canvas().engine();
        const int otherNext = other.nextIndexValue();
        const bool otherMorphing = other.isMorphing();

        // Noted before the click, since the expected target is computed from the shape being left.
        // It is read again before the second click because the first one may have moved the engine
        // on.
        int from = live.currentIndex();
        QTest::mouseClick(find<QPushButton>(QStringLiteral("nextButton")), Qt::LeftButton);
        QCOMPARE(live.nextIndexValue(), live.computeNextIndex(from));
        from = live.currentIndex();
        QTest::mouseClick(find<QPushButton>(QStringLiteral("previousButton")), Qt::LeftButton);
        QCOMPARE(live.nextIndexValue(), live.computePrevIndex(from));
        // The unconnected canvas must keep the target and morphing state noted at the start; a
        // button that reached every engine would change them.
        QCOMPARE(other.nextIndexValue(), otherNext);
        QCOMPARE(other.isMorphing(), otherMorphing);
        QCOMPARE(find<QPushButton>(QStringLiteral("fullscreenButton"))->toolTip(),
                 QStringLiteral("Fullscreen Preview (Ctrl+F)"));
    }

    // The status row in an X11 session whose XScreenSaver runs (stand-in tools on PATH).
    void activationFailsInRedThenSucceedsInGreen() {
        const QTemporaryDir root;
        // Declared after the temporary directory, so it is torn down while that directory still
        // exists, and created before the pane, which reads the session as it is built.
        testing::StandInSession session(root.path().toStdString(), true);
        pane = std::make_unique<HomePane>();
        pane->show();
        auto* action = find<QPushButton>(QStringLiteral("activateButton"));
        auto* feedback = find<QLabel>(QStringLiteral("feedback"));
        QCOMPARE(action->text(), QStringLiteral("Use as Screen Saver"));
        QCOMPARE(find<QLabel>(QStringLiteral("statusTitle"))->text(), QStringLiteral("Ready to set as your screen saver"));
        QCOMPARE(find<QLabel>(QStringLiteral("statusSubtitle"))->text(),
                 QStringLiteral("Installs the screen saver and sets it as your default in one click."));
        QVERIFY(feedback->isHidden());
        QVERIFY(!find<QWidget>(QStringLiteral("idleDelaySpin"))->isVisible());
        {
            // Lives only for this one click. With the saver module absent, activation has to fail
            // visibly and change nothing: the button keeps its text and the status is still not
            // the default.
            test::FakeBundle noModule(false);
            QTest::mouseClick(action, Qt::LeftButton);
        }
        QVERIFY(feedback->isVisible());
        QCOMPARE(feedback->text(), QStringLiteral("Could not find umbrascope-saver beside the application."));
        QCOMPARE(feedback->palette().color(QPalette::WindowText), ui::theme::red());
        QCOMPARE(action->text(), QStringLiteral("Use as Screen Saver"));
        QVERIFY(!pane->status().isDefault);

        {
            test::FakeBundle withModule(true);
            QTest::mouseClick(action, Qt::LeftButton);
        }
        QCOMPARE(feedback->text(), QStringLiteral("Umbrascope is now your screen saver."));
        QCOMPARE(feedback->palette().color(QPalette::WindowText), ui::theme::green());
        QVERIFY(pane->status().isDefault);
        // The same button changes its role once the status is default: the next click tests the
        // saver instead of installing it.
        QCOMPARE(action->text(), QStringLiteral("Test Now"));
        QCOMPARE(find<QLabel>(QStringLiteral("statusTitle"))->text(), QStringLiteral("Active as your screen saver (XScreenSaver)"));
        QCOMPARE(find<QLabel>(QStringLiteral("statusSubtitle"))->text(),
                 QStringLiteral("Changes you make here update your screen saver automatically."));
        QCOMPARE(find<QLabel>(QStringLiteral("statusIcon"))->property("symbol").toString(),
                 QStringLiteral("checkmark.circle.fill"));

        // Test Now goes through XScreenSaver; when that fails, the pane says so.
        session.script("xscreensaver-command", "[ \"$1\" = -activate ] && exit 4\nexit 0");
        // The script exits with 4 only when its first argument is -activate and with 0 otherwise,
        // so the 4 in the message can come only from the attempt to start the saver.
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(feedback->text(),
                 QStringLiteral("XScreenSaver did not start the screen saver (xscreensaver-command -activate exited with status 4)."));
        QCOMPARE(feedback->palette().color(QPalette::WindowText), ui::theme::red());

        // A pane shown later reads the status afresh.
        HomePane again;
        again.show();
        // Looked up on the second pane directly, because find() searches only the member pane.
        QCOMPARE(again.findChild<QPushButton*>(QStringLiteral("activateButton"))->text(), QStringLiteral("Test Now"));
        QVERIFY(ScreensaverInstaller::removeFromScreenSavers());
    }

    // Without any display nothing can start a saver: the pane says why and offers no action.
    void noSessionOffersNoAction() {
        const QTemporaryDir root;
        testing::StandInSession session(root.path().toStdString(), false, nullptr);
        pane = std::make_unique<HomePane>();
        pane->show();
        QCOMPARE(find<QLabel>(QStringLiteral("statusTitle"))->text(), QStringLiteral("No screen saver can start in this session"));
        QVERIFY(find<QLabel>(QStringLiteral("statusSubtitle"))->text().contains(QStringLiteral("no graphical session")));
        // isHidden() asks whether the button itself was hidden, so it cannot pass merely because
        // some parent is not shown.
        QVERIFY(find<QPushButton>(QStringLiteral("activateButton"))->isHidden());
        QCOMPARE(find<QLabel>(QStringLiteral("statusIcon"))->property("symbol").toString(), QStringLiteral("screensaver"));
    }

    // On a desktop our idle host serves, "Start after" sits with the status and keeps its value.
    void startAfterForOurIdleHost() {
        const QTemporaryDir root;
        testing::StandInSession session(root.path().toStdString(), false);
        // Has to happen before the pane is built: with this tool gone, the status names the idle
        // host, and only then is the delay field offered.
        QFile::remove(QString::fromStdString((root.path() + "/standins/xscreensaver").toStdString()));
        pane = std::make_unique<HomePane>();
        pane->show();
        QCOMPARE(pane->status().host, install::Host::idle);
        auto* delay = find<QSpinBox>(QStringLiteral("idleDelaySpin"));
        QVERIFY(delay->isVisible());
        QCOMPARE(delay->value(), 5);
        QVERIFY(find<QPushButton>(QStringLiteral("turnOffButton"))->isHidden());
        // Setting the value is enough; the installer must return 12 at once, without any further
        // button.
        delay->setValue(12);
        QCOMPARE(ScreensaverInstaller::idleDelayMinutes(), 12);
        QCOMPARE(delay->suffix(), QStringLiteral(" minutes"));
        delay->setValue(1);
        QCOMPARE(delay->suffix(), QStringLiteral(" minute"));
        // A new pane must start with the stored 1, which shows that the delay does not live in the
        // first pane's widget.
        HomePane again;
        again.show();
        QCOMPARE(again.findChild<QSpinBox*>(QStringLiteral("idleDelaySpin"))->value(), 1);
        // Puts back the five minutes that this test found at its start.
        QVERIFY(ScreensaverInstaller::setIdleDelayMinutes(5));
    }
};

QTEST_MAIN(HomePaneTest)
#include "HomePaneTest.moc"
