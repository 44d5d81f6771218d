#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <cmath>

#include "preview/ColorConversion.h"
#include "preview/LivePreviewController.h"
#include "ui/AdvancedPane.h"
#include "ui/UiTestSupport.h"
#include "install/InstallTestSupport.h"
#include <QTemporaryDir>

using namespace umbrascope;
using umbrascope::install::ScreensaverInstaller;
using umbrascope::preview::LivePreviewController;
using umbrascope::preview::toQColor;
using umbrascope::ui::AdvancedPane;
using umbrascope::ui::ColorWell;
using umbrascope::ui::SegmentedPicker;
using umbrascope::ui::SliderRow;
using umbrascope::ui::ToggleSwitch;
using umbrascope::ui::formatMultiplier;

class AdvancedPaneTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AdvancedPane> pane;
    // These two are shared by the whole program and outlive every pane, so what one test leaves in
    // them reaches the next unless init() resets it.
    VyrnSettingsStore& store = VyrnSettingsStore::shared();
    test::RecordingCentre& centre = test::recordingCentre();

    // Looks in the current pane only. A pointer found earlier dangles once the pane is replaced or
    // reset.
    template <class T>
    T* find(const QString& name) {
        return test::findNamed<T>(pane.get(), name);
    }
    // Asks whether the control would show if the pane did, so a row hidden through one of its
    // parents counts as hidden too.
    bool rowShown(const QString& control) { return find<QWidget>(control)->isVisibleTo(pane.get()); }
    // Changes a copy and hands it over in one call, so several changed fields arrive as a single
    // write.
    void edit(const std::function<void(VyrnSettings&)>& change) {
        VyrnSettings s = store.settings();
        change(s);
        store.setSettings(s);
    }
    // Segments count from zero, left to right as segmentRect() numbers them.
    void clickSegment(SegmentedPicker* picker, int i) {
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(i).center());
    }

private slots:
    void initTestCase() { test::applyTheme(); }
    // The store is reset before the pane is built, so the pane starts from the defaults. Waiting
    // for exposure makes sure the window is up before mouse events are sent to it.
    void init() {
        test::resetStore();
        pane = std::make_unique<AdvancedPane>();
        pane->resize(700, 1600);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    }
    // Drops the pane before the next init() resets the store, so no old pane reacts to that reset.
    void cleanup() { pane.reset(); }

    void defaultsHideTheConditionalRows() {
        for (const char* name : {"primaryLineWell", "secondaryLineWell", "floatingLineWell", "backgroundWell",
                                 "glowStrengthSlider", "dexNumberToggle", "hudPositionPicker"})
            QVERIFY2(!rowShown(QString::fromLatin1(name)), name);
        QVERIFY(rowShown(QStringLiteral("colorModePicker")));
        QVERIFY(rowShown(QStringLiteral("backgroundPicker")));
    }

    // Each row names what to switch and the controls that must appear and vanish with it.
    void conditionalRows_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("custom strands") << "colorMode" << QStringList{"primaryLineWell", "secondaryLineWell", "floatingLineWell"};
        QTest::newRow("custom background") << "background" << QStringList{"backgroundWell"};
        QTest::newRow("soft glow") << "glow" << QStringList{"glowStrengthSlider"};
        QTest::newRow("name on screen") << "showName" << QStringList{"dexNumberToggle", "hudPositionPicker"};
    }
    void conditionalRows() {
        QFETCH(QString, control);
        QFETCH(QStringList, rows);
        // Segment 2 is the custom choice in both pickers; off goes to segment 0 for colours and 1
        // for the background. The glow branch ignores the argument and flips the toggle, so it
        // works only when glow starts off and the calls alternate on, off.
        const auto turn = [&](bool on) {
            if (control == "colorMode") clickSegment(find<SegmentedPicker>(QStringLiteral("colorModePicker")), on ? 2 : 0);
            else if (control == "background") clickSegment(find<SegmentedPicker>(QStringLiteral("backgroundPicker")), on ? 2 : 1);
            else if (control == "glow") QTest::mouseClick(find<ToggleSwitch>(QStringLiteral("glowToggle")), Qt::LeftButton);
            else edit([on](VyrnSettings& s) { s.showName = on; });  // switched on the Home pane
        };
        turn(true);
        for (const QString& r : rows) QVERIFY2(rowShown(r), qPrintable(r));
        turn(false);
        for (const QString& r : rows) QVERIFY2(!rowShown(r), qPrintable(r));
    }

    void customColoursShowAndKeepTheStoredColours() {
        // A fractional channel shows that selecting custom mode leaves the stored colour alone and
        // the well merely displays it.
        edit([](VyrnSettings& s) { s.customStrand2 = {10.5, 20, 30}; });
        clickSegment(find<SegmentedPicker>(QStringLiteral("colorModePicker")), 2);
        QCOMPARE(store.settings().colorMode, ColorMode::custom);
        QCOMPARE(find<ColorWell>(QStringLiteral("primaryLineWell"))->color(), toQColor(RGBColor{255, 84, 0}));
        QCOMPARE(find<ColorWell>(QStringLiteral("secondaryLineWell"))->color(), toQColor(RGBColor{10.5, 20, 30}));
        // The opacity of the pick is not stored; the channels are stored unrounded.
        find<ColorWell>(QStringLiteral("floatingLineWell"))->pick(QColor::fromRgbF(0.5f, 0.25f, 1.0f, 0.3f));
        // 0.5 of 255 is 127.5 and 0.25 is 63.75. QColor keeps 16 bits per channel, so 0.5 becomes
        // 32768 of 65535, about 127.502, which is why the comparison allows 0.01.
        const RGBColor picked = store.settings().customStrand3;
        QVERIFY(std::abs(picked.r - 127.5) < 0.01 && std::abs(picked.g - 63.75) < 0.01 && picked.b == 255);
        // Leaving custom mode must not clear the custom colours, so that returning to it finds
        // them again.
        clickSegment(find<SegmentedPicker>(QStringLiteral("colorModePicker")), 1);
        QCOMPARE(store.settings().colorMode, ColorMode::orvel);
        QCOMPARE(store.settings().customStrand3, picked);
        clickSegment(find<SegmentedPicker>(QStringLiteral("backgroundPicker")), 2);
        find<ColorWell>(QStringLiteral("backgroundWell"))->pick(QColor(1, 2, 3));
        const RGBColor background = store.settings().customBackground;
        QVERIFY(std::abs(background.r - 1) < 0.01 && std::abs(background.g - 2) < 0.01 && std::abs(background.b - 3) < 0.01);
        QCOMPARE(store.settings().backgroundMode, BackgroundMode::custom);
    }

    void valueTexts_data() {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // 0.29 * 100 is 28.999999999999996 in floating point, and cutting off the fraction gives
        // 28. A change to rounding would show 29 and fail here.
        QTest::newRow("glow 0.29 truncates") << "glowStrengthSlider" << 0.29 << "28%";
        QTest::newRow("glow 1.0") << "glowStrengthSlider" << 1.0 << "100%";
        QTest::newRow("glow 0.55") << "glowStrengthSlider" << 0.55 << "55%";
        // Neither this value nor the next can be converted to an integer, so the text shows a dash
        // in place of the number.
        QTest::newRow("glow not a number") << "glowStrengthSlider" << std::nan("") << "\u2013%";
        QTest::newRow("glow beyond any integer") << "glowStrengthSlider" << 1e300 << "\u2013%";
        QTest::newRow("hold 5") << "holdSlider" << 5.0 << "5.0s";
        // The text comes from the stored value, not the slider's position, which cannot go this
        // far.
        QTest::newRow("hold outside the range") << "holdSlider" << 20.0 << "20.0s";
        QTest::newRow("morph 0.4") << "morphSlider" << 0.4 << "0.4s";
        QTest::newRow("speed 1") << "speedSlider" << 1.0 << "1.00\u00d7";
        QTest::newRow("size 1.4") << "sizeSlider" << 1.4 << "1.40\u00d7";
        QTest::newRow("thickness 0.5") << "strokeSlider" << 0.5 << "0.50\u00d7";
        QTest::newRow("tilt 0.18") << "tiltSlider" << 0.18 << "0.180";
        QTest::newRow("drift 0.09") << "noiseSlider" << 0.09 << "0.090";
        QTest::newRow("ripple 0.0") << "rippleSlider" << 0.0 << "0.000";
        QTest::newRow("spread 0.14") << "spreadSlider" << 0.14 << "0.140";
    }
    void valueTexts() {
        QFETCH(QString, slider);
        QFETCH(double, value);
        QFETCH(QString, text);
        // Maps each slider to its settings member, so one test body can write and read back
        // whichever field the row names.
        const std::map<QString, double VyrnSettings::*> fields{
            {"glowStrengthSlider", &VyrnSettings::glowIntensity}, {"holdSlider", &VyrnSettings::holdSeconds},
            {"morphSlider", &VyrnSettings::morphSeconds},         {"speedSlider", &VyrnSettings::speed},
            {"sizeSlider", &VyrnSettings::scale},                 {"strokeSlider", &VyrnSettings::stroke},
            {"tiltSlider", &VyrnSettings::tilt},                  {"noiseSlider", &VyrnSettings::noise},
            {"rippleSlider", &VyrnSettings::ripple},              {"spreadSlider", &VyrnSettings::spread}};
        // Glow is switched on in the same write because the strength row is hidden without it.
        edit([&](VyrnSettings& s) {
            s.glowEnabled = true;
            s.*(fields.at(slider)) = value;
        });
        QCOMPARE(find<SliderRow>(slider)->valueLabel()->text(), text);
        // Nothing was corrected on the way.
        const double stored = store.settings().*(fields.at(slider));
        // NaN never equals itself, so it needs its own check beside the plain comparison.
        QVERIFY(stored == value || (std::isnan(stored) && std::isnan(value)));
    }

    void dragWritesEveryStep() {
        auto* row = find<SliderRow>(QStringLiteral("speedSlider"));
        QSlider* slider = row->slider();
        QCOMPARE(slider->maximumWidth(), 220);
        QCOMPARE(row->valueLabel()->width(), 54);
        int notified = 0;
        // The callback refers to a local counter while the store outlives this test, so it must be
        // removed before the function returns.
        const auto id = store.addObserver([&] { ++notified; });
        const QRect groove = slider->rect();
        // Aims at the knob for speed 1.0 on a range from 0.25 to 3.0: 0.75 / 2.75 is about 0.27 of
        // the width, or roughly 60 pixels on a slider 220 wide. Pressing elsewhere could make the
        // slider jump instead of starting a drag.
        const QPoint knob(groove.left() + static_cast<int>((1.0 - 0.25) / 2.75 * groove.width()), groove.center().y());
        QTest::mousePress(slider, Qt::LeftButton, {}, knob);
        double last = store.settings().speed;
        int moves = 0;
        // Ten moves of 6 pixels, each measured from the starting point. The speed must rise at
        // every one, so writing only on release would fail.
        for (int dx = 6; dx <= 60; dx += 6) {
            QTest::mouseMove(slider, knob + QPoint(dx, 0));
            ++moves;
            QVERIFY2(store.settings().speed > last, "each step of the drag is written");
            last = store.settings().speed;
            QCOMPARE(row->valueLabel()->text(), formatMultiplier(last));
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, knob + QPoint(60, 0));
        store.removeObserver(id);
        // At least one notification per move; the press or release may add more. Each must match
        // exactly one post, which holds only if the recorded posts were empty at the start.
        QVERIFY(notified >= moves);
        QCOMPARE(int(centre.posts.size()), notified);
        // Continuous: the value is not snapped to a coarse step.
        QVERIFY(std::abs(last * 100 - std::round(last * 100)) > 1e-9 || std::abs(last * 1000 - std::round(last * 1000)) > 1e-9);
    }

    void togglesAndNamePosition() {
        // Breathing is on by default, so one click turns it off.
        QTest::mouseClick(find<ToggleSwitch>(QStringLiteral("breathingToggle")), Qt::LeftButton);
        QVERIFY(!store.settings().breathing);
        // The number toggle and the position picker stay hidden until the name is shown, and a
        // hidden widget cannot take the click or the focus.
        edit([](VyrnSettings& s) { s.showName = true; });
        QTest::mouseClick(find<ToggleSwitch>(QStringLiteral("dexNumberToggle")), Qt::LeftButton);
        QVERIFY(!store.settings().showDexNumber);
        auto* position = find<QComboBox>(QStringLiteral("hudPositionPicker"));
        QStringList entries;
        for (int i = 0; i < position->count(); ++i) entries << position->itemText(i);
        QCOMPARE(entries, (QStringList{"Top Left", "Bottom Left", "Bottom Center", "Top Right"}));
        QCOMPARE(position->currentText(), QStringLiteral("Bottom Left"));
        // The arrow key goes to the closed box and moves one entry down, from Bottom Left to
        // Bottom Center, which must reach the store without the list being opened.
        position->setFocus();
        QTest::keyClick(position, Qt::Key_Down);
        QCOMPARE(store.settings().hudPosition, HudPosition::bottomCenter);
    }

    void resetBringsEveryFieldBackInOneWrite() {
        // Covers fields of several kinds, including ones this pane has no control for, since the
        // reset must restore the complete settings.
        edit([](VyrnSettings& s) {
            s.poolMode = PoolMode::generations;
            s.selectedGenerations = {2};
            s.speed = 2.5;
            s.showClock = true;
            s.colorMode = ColorMode::custom;
        });
        // Forgets the post made by edit(), so the count below belongs to the reset alone.
        centre.posts.clear();
        QTest::mouseClick(find<QPushButton>(QStringLiteral("resetButton")), Qt::LeftButton);
        QCOMPARE(store.settings(), VyrnSettings::defaultSettings());
        QCOMPARE(centre.posts.size(), std::size_t(1));
        QVERIFY(!rowShown(QStringLiteral("primaryLineWell")));
        QCOMPARE(find<SliderRow>(QStringLiteral("speedSlider"))->valueLabel()->text(), QStringLiteral("1.00\u00d7"));
    }

    void resetCanBeUndone() {
        // The fractional channels would expose an undo that rebuilt the colour from a rounded
        // widget value rather than the saved settings.
        edit([](VyrnSettings& s) {
            s.speed = 2.5;
            s.customStrand1 = RGBColor{12.25, 200, 99.5};
        });
        const VyrnSettings before = store.settings();
        auto* undoRow = find<QWidget>(QStringLiteral("resetUndoRow"));
        QVERIFY(!undoRow->isVisible());
        QTest::mouseClick(find<QPushButton>(QStringLiteral("resetButton")), Qt::LeftButton);
        QCOMPARE(store.settings(), VyrnSettings::defaultSettings());
        QVERIFY(undoRow->isVisible());
        centre.posts.clear();
        QTest::mouseClick(find<QPushButton>(QStringLiteral("undoResetButton")), Qt::LeftButton);
        QCOMPARE(store.settings(), before);  // exactly, in one write
        QCOMPARE(centre.posts.size(), std::size_t(1));
        QVERIFY(!undoRow->isVisible());

        // A change after the reset ends the offer: Undo would throw that change away.
        QTest::mouseClick(find<QPushButton>(QStringLiteral("resetButton")), Qt::LeftButton);
        QVERIFY(undoRow->isVisible());
        // Any outside write counts, not just one made with this pane's controls.
        edit([](VyrnSettings& s) { s.speed = 1.5; });
        QVERIFY(!undoRow->isVisible());
        // Resetting what is already the default offers nothing to undo.
        store.setSettings(VyrnSettings::defaultSettings());
        // The store already holds the defaults, so the click changes nothing and the undo row has
        // to stay hidden.
        QTest::mouseClick(find<QPushButton>(QStringLiteral("resetButton")), Qt::LeftButton);
        QVERIFY(!undoRow->isVisible());
    }

    // 0.01 absorbs QColor's 16-bit rounding yet is far below one 8-bit step, so neighbouring
    // colours such as 100 and 101 still differ.
    static bool near(const RGBColor& a, const RGBColor& b) {
        return std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01;
    }

    // The colour under the chooser's cursor reaches the settings (and the previews) at once;
    // Cancel puts back exactly what was stored, OK keeps the pick.
    void colourChooserPreviewsLiveAndCancelReverts() {
        edit([](VyrnSettings& s) {
            s.colorMode = ColorMode::custom;
            s.customStrand2 = RGBColor{10.5, 20.25, 30.125};  // not a whole 8-bit colour
        });
        const RGBColor stored = store.settings().customStrand2;
        auto* well = find<ColorWell>(QStringLiteral("secondaryLineWell"));
        QTest::mouseClick(well, Qt::LeftButton);
        // The dialog is fetched after the click that opens it. The cast gives null for any other
        // kind of dialog, hence the check before use.
        auto* chooser = qobject_cast<QColorDialog*>(well->dialog());
        QVERIFY(chooser);
        QVERIFY(chooser->isVisible());
        // Stands for moving the cursor in the chooser: nothing has been accepted yet, but the
        // store and the well must already follow.
        chooser->setCurrentColor(QColor(200, 100, 50));
        QVERIFY(near(store.settings().customStrand2, RGBColor{200, 100, 50}));
        QCOMPARE(well->color(), QColor(200, 100, 50));
        chooser->setCurrentColor(QColor(0, 255, 0));
        QVERIFY(near(store.settings().customStrand2, RGBColor{0, 255, 0}));
        chooser->reject();
        // Compared without tolerance on purpose. A 16-bit channel holds multiples of 1/257, and
        // 10.5 * 257 is 2698.5, so 10.5 could not come back intact through a QColor; the original
        // settings value has to be restored.
        QCOMPARE(store.settings().customStrand2, stored);

        QTest::mouseClick(well, Qt::LeftButton);
        // Asks for the dialog again instead of reusing the pointer from the cancelled round, which
        // may no longer be the current one.
        chooser = qobject_cast<QColorDialog*>(well->dialog());
        QVERIFY(chooser);
        chooser->setCurrentColor(QColor(1, 2, 3));
        chooser->accept();
        QVERIFY(near(store.settings().customStrand2, RGBColor{1, 2, 3}));
    }

    void pausedCueFollowsThePauseState() {
        auto& previews = LivePreviewController::shared();
        // The pause state is shared by the program, so it is set to a known value first. The two
        // toggles below then leave it running for later tests.
        previews.setPaused(false);
        auto* cue = find<QLabel>(QStringLiteral("pausedCue"));
        QVERIFY(!cue->isVisible());
        previews.togglePause();
        QVERIFY(cue->isVisible());
        QCOMPARE(cue->text(), QStringLiteral("Paused"));
        // Over the preview, inside it.
        QVERIFY(cue->parentWidget()->rect().contains(cue->geometry()));
        previews.togglePause();
        QVERIFY(!cue->isVisible());
    }

    // Walks one installation through its states in order: program not found, reinstalled, set as
    // the default, removed. Each step relies on what the one before left on disk.
    void reinstallAndRemoveFeedback() {
        const QTemporaryDir root;
        // Declared after the folder, so it is destroyed first and the folder still exists while
        // the session is being taken down.
        testing::StandInSession session(root.path().toStdString(), true);
        pane = std::make_unique<AdvancedPane>();
        pane->show();
        auto* feedback = find<QLabel>(QStringLiteral("feedback"));
        auto* installedAt = find<QLabel>(QStringLiteral("installedAt"));
        const auto copied = ScreensaverInstaller::userDataDir() / "bin/umbrascope-saver";
        QCOMPARE(installedAt->text(), QString::fromStdString(copied.string()));
        QVERIFY(feedback->isHidden());
        {
            // Lives only for this block, so the failed attempt cannot affect the successful one
            // that follows.
            test::FakeBundle none(false);
            QTest::mouseClick(find<QPushButton>(QStringLiteral("reinstallButton")), Qt::LeftButton);
        }
        QCOMPARE(feedback->text(), QStringLiteral("Could not find umbrascope-saver beside the application."));
        QCOMPARE(feedback->palette().color(QPalette::WindowText), ui::theme::red());
        QVERIFY(!pane->status().isInstalled);
        {
            test::FakeBundle bundle(true);
            QTest::mouseClick(find<QPushButton>(QStringLiteral("reinstallButton")), Qt::LeftButton);
            QCOMPARE(feedback->text(), QStringLiteral("Reinstalled umbrascope-saver."));
            QCOMPARE(feedback->palette().color(QPalette::WindowText), ui::theme::green());
            QVERIFY(pane->status().isInstalled);
            QVERIFY(std::filesystem::exists(copied));
            QCOMPARE(installedAt->text(), QString::fromStdString(copied.string()));
            // Creates the XScreenSaver preferences file, so that the removal further down has both
            // the copied program and this file to clear away.
            QVERIFY(ScreensaverInstaller::setAsDefaultScreensaver());
        }
        QVERIFY(std::filesystem::exists(ScreensaverInstaller::xscreensaverPreferencesPath()));

        QTest::mouseClick(find<QPushButton>(QStringLiteral("removeButton")), Qt::LeftButton);
        QCOMPARE(feedback->text(), QStringLiteral("Umbrascope is no longer among your screen savers."));
        QCOMPARE(feedback->palette().color(QPalette::WindowText), ui::theme::green());
        QVERIFY(!pane->status().isInstalled);
        // The whole data folder must go, not just the program inside it, and so must the
        // preferences file, which exists here only because of the call above.
        QVERIFY(!std::filesystem::exists(ScreensaverInstaller::userDataDir()));
        QVERIFY(!std::filesystem::exists(ScreensaverInstaller::xscreensaverPreferencesPath()));
        QCOMPARE(find<QPushButton>(QStringLiteral("removeButton"))->text(), QStringLiteral("Remove from Screen Savers"));
        QCOMPARE(find<QPushButton>(QStringLiteral("openSystemSettingsButton"))->text(),
                 QStringLiteral("Open System Settings\u2026"));
    }

    // No settings program: the reason shows instead of nothing happening.
    void openSettingsSaysWhyNot() {
        // Same order as in the test before: folder, session, then a new pane that sees the
        // session.
        const QTemporaryDir root;
        testing::StandInSession session(root.path().toStdString(), true);
        pane = std::make_unique<AdvancedPane>();
        pane->show();
        QTest::mouseClick(find<QPushButton>(QStringLiteral("openSystemSettingsButton")), Qt::LeftButton);
        auto* feedback = find<QLabel>(QStringLiteral("feedback"));
        // The feedback label starts out hidden, so its being visible shows that the click itself
        // produced the message.
        QVERIFY(feedback->isVisible());
        QCOMPARE(feedback->text(), QStringLiteral("XScreenSaver's settings program (xscreensaver-settings) is not installed."));
    }
};

// Supplies main() and runs the private slots as tests, with init() and cleanup() around each one
// and each data row.
QTEST_MAIN(AdvancedPaneTest)
#include "AdvancedPaneTest.moc"
