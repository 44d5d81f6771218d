/*
 * Builds the page of detailed settings and keeps its controls in step with the shared settings
 * store. Changes flow one way round: a control calls edit, edit writes a whole settings value to
 * the store, and the store's observer calls refreshSettings, which sets the controls from the
 * stored values. The add helpers tie each control to a settings member and record it in a list
 * that refreshSettings walks. The installer buttons work apart from this, through the feedback
 * label and the cached status_.
 */
#include "ui/AdvancedPane.h"

#include <QHBoxLayout>

#include "platform/qt/QtText.h"
#include "preview/ColorConversion.h"
#include "preview/LivePreviewController.h"
#include "preview/VyrnPreviewCanvas.h"
#include "ui/Theme.h"

using umbrascope::install::ScreensaverInstaller;
using umbrascope::preview::LivePreviewController;
using umbrascope::preview::fromColor;
using umbrascope::preview::toQColor;

namespace umbrascope::ui {

namespace {

using platform::qstr;

// The labels follow the order of allCases, which indexOf and caseAt also use; that shared order is
// what lets a picker position stand for an enum value.
template <class E>
QStringList labels() {
    QStringList out;
    for (E e : allCases<E>()) out << qstr(label(e));
    return out;
}

// A value that is not among the cases gives their number, one past the last valid position.
template <class E>
int indexOf(E value) {
    const auto cases = allCases<E>();
    return static_cast<int>(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

// The inverse of indexOf. There is no range check, so i must be a position in a picker filled from
// labels of the same enum.
template <class E>
E caseAt(int i) {
    return allCases<E>()[static_cast<std::size_t>(i)];
}

}  // namespace

// The controls and rows must all exist before the observer is added at the end, because
// refreshSettings uses them without null checks.
AdvancedPane::AdvancedPane(QWidget* parent)
    : FormPane(parent), store_(VyrnSettingsStore::shared()), status_(ScreensaverInstaller::currentStatus()) {
    setObjectName(QStringLiteral("advancedPane"));

    auto* canvas = new VyrnPreviewCanvas(true, nullptr, &store_);
    canvas->setObjectName(QStringLiteral("advancedPreview"));
    auto* frame = new RoundedFrame(canvas, 10);
    frame->setFixedHeight(150);
    addSection()->addFullRow(frame, {4, 4, 4, 4});
    // This preview has no transport buttons: a pause made elsewhere is shown on it.
    pausedCue_ = new QLabel(QStringLiteral("Paused"), frame);
    pausedCue_->setObjectName(QStringLiteral("pausedCue"));
    pausedCue_->setStyleSheet(QStringLiteral("QLabel { color: #f2f2f7; background: rgba(30,30,34,0.78); "
                                             "border: 1px solid rgba(255,255,255,0.14); border-radius: 6px; "
                                             "padding: 2px 8px; }"));
    pausedCue_->setFont(theme::captionFont());
    pausedCue_->adjustSize();
    auto* placeCue = new CornerPin(frame, pausedCue_);
    (void)placeCue;
    // The signal tells of later changes only; the call after it picks up a pause that is already
    // in force.
    connect(&LivePreviewController::shared(), &LivePreviewController::isPausedChanged, this, &AdvancedPane::refreshPause);
    refreshPause();

    auto* colours = addSection(QStringLiteral("Colors & Background"));
    colorMode_ = new SegmentedPicker(labels<ColorMode>());
    colorMode_->setObjectName(QStringLiteral("colorModePicker"));
    colours->addRow(QStringLiteral("Line Colors"), colorMode_);
    connect(colorMode_, &SegmentedPicker::activated, this,
            [this](int i) { edit([i](VyrnSettings& s) { s.colorMode = caseAt<ColorMode>(i); }); });
    addWell(colours, QStringLiteral("Primary Line"), QStringLiteral("primaryLineWell"), &VyrnSettings::customStrand1);
    addWell(colours, QStringLiteral("Secondary Line"), QStringLiteral("secondaryLineWell"), &VyrnSettings::customStrand2);
    addWell(colours, QStringLiteral("Floating Line"), QStringLiteral("floatingLineWell"), &VyrnSettings::customStrand3);
    // Takes every well added so far, so it must stay after the three line colours and before the
    // background well, whose row follows a different setting.
    for (auto& [well, field] : wells_) customStrandRows_.push_back(well->parentWidget());
    background_ = new SegmentedPicker(labels<BackgroundMode>());
    background_->setObjectName(QStringLiteral("backgroundPicker"));
    colours->addRow(QStringLiteral("Background"), background_);
    connect(background_, &SegmentedPicker::activated, this,
            [this](int i) { edit([i](VyrnSettings& s) { s.backgroundMode = caseAt<BackgroundMode>(i); }); });
    // The well's parent is the row that holds it; keeping that lets title and well be hidden
    // together.
    backgroundRow_ = addWell(colours, QStringLiteral("Background Color"), QStringLiteral("backgroundWell"),
                             &VyrnSettings::customBackground)->parentWidget();

    auto* look = addSection(QStringLiteral("Look & Glow"));
    addSlider(look, QStringLiteral("Size"), QStringLiteral("sizeSlider"), &VyrnSettings::scale, 0.6, 1.4, formatMultiplier);
    addSlider(look, QStringLiteral("Line Thickness"), QStringLiteral("strokeSlider"), &VyrnSettings::stroke, 0.5, 2.0,
              formatMultiplier);
    addToggle(look, QStringLiteral("Soft Glow"), QStringLiteral("glowToggle"), &VyrnSettings::glowEnabled);
    // The row is kept so that refreshSettings can hide it while the glow is off.
    glowStrengthRow_ = addSlider(look, QStringLiteral("Glow Strength"), QStringLiteral("glowStrengthSlider"),
                                 &VyrnSettings::glowIntensity, 0.1, 1.0, formatPercent)->parentWidget();
    addToggle(look, QStringLiteral("Show #number next to name"), QStringLiteral("dexNumberToggle"),
              &VyrnSettings::showDexNumber, &dexNumberRow_);
    hudPosition_ = new QComboBox();
    hudPosition_->setObjectName(QStringLiteral("hudPositionPicker"));
    hudPosition_->addItems(labels<HudPosition>());
    hudPositionRow_ = look->addRow(QStringLiteral("Name Position"), hudPosition_);
    // QComboBox emits activated only for a choice by the user, so setCurrentIndex in
    // refreshSettings does not write the setting again.
    connect(hudPosition_, &QComboBox::activated, this,
            [this](int i) { edit([i](VyrnSettings& s) { s.hudPosition = caseAt<HudPosition>(i); }); });

    auto* motion = addSection(QStringLiteral("Fine Motion Controls"));
    addSlider(motion, QStringLiteral("Speed"), QStringLiteral("speedSlider"), &VyrnSettings::speed, 0.25, 3.0, formatMultiplier);
    addSlider(motion, QStringLiteral("Hold Time"), QStringLiteral("holdSlider"), &VyrnSettings::holdSeconds, 1.0, 12.0,
              formatSeconds);
    addSlider(motion, QStringLiteral("Morph Time"), QStringLiteral("morphSlider"), &VyrnSettings::morphSeconds, 0.4, 5.0,
              formatSeconds);
    addSlider(motion, QStringLiteral("3D Tilt"), QStringLiteral("tiltSlider"), &VyrnSettings::tilt, 0.0, 0.45, formatFine);
    addSlider(motion, QStringLiteral("Organic Drift"), QStringLiteral("noiseSlider"), &VyrnSettings::noise, 0.0, 0.09,
              formatFine);
    addSlider(motion, QStringLiteral("Wave Ripple"), QStringLiteral("rippleSlider"), &VyrnSettings::ripple, 0.0, 0.06,
              formatFine);
    addSlider(motion, QStringLiteral("Line Spread"), QStringLiteral("spreadSlider"), &VyrnSettings::spread, 0.0, 0.14,
              formatFine);
    addToggle(motion, QStringLiteral("Breathing Scale"), QStringLiteral("breathingToggle"), &VyrnSettings::breathing);

    auto* system = addSection(QStringLiteral("System & Reset"));
    installedAt_ = makeLabel({}, theme::monospaced(theme::captionFont()), theme::Ink::secondary);
    installedAt_->setObjectName(QStringLiteral("installedAt"));
    installedAt_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    installedAt_->setCursor(Qt::IBeamCursor);
    system->addRow(QStringLiteral("Installed at"), installedAt_);
    auto* actions = new QWidget();
    // Wraps onto a second line when the pane is narrow; "Reset All Defaults" stays trailing.
    auto* buttons = new FlowLayout(actions, 10);
    auto* reinstallButton = new QPushButton(QStringLiteral("Reinstall Screen Saver"), actions);
    reinstallButton->setObjectName(QStringLiteral("reinstallButton"));
    auto* removeButton = new QPushButton(QStringLiteral("Remove from Screen Savers"), actions);
    removeButton->setObjectName(QStringLiteral("removeButton"));
    auto* openSettings = new QPushButton(QStringLiteral("Open System Settings\u2026"), actions);
    openSettings->setObjectName(QStringLiteral("openSystemSettingsButton"));
    auto* reset = new QPushButton(QStringLiteral("Reset All Defaults"), actions);
    reset->setObjectName(QStringLiteral("resetButton"));
    reset->setProperty("destructive", true);
    for (auto* b : {reinstallButton, removeButton, openSettings, reset}) b->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(reinstallButton);
    buttons->addWidget(removeButton);
    buttons->addWidget(openSettings);
    buttons->addWidget(reset);
    buttons->setTrailingFrom(2);
    auto* actionsBox = new QWidget();
    auto* actionsColumn = new QVBoxLayout(actionsBox);
    actionsColumn->setContentsMargins(0, 0, 0, 0);
    actionsColumn->setSpacing(6);
    actionsColumn->addWidget(actions);
    // Shared by all the system actions on this page, so a new outcome replaces the one before it.
    feedback_ = new ActionFeedbackLabel();
    actionsColumn->addWidget(feedback_);
    // After a reset: what happened, and the way back.
    undoRow_ = new QWidget();
    undoRow_->setObjectName(QStringLiteral("resetUndoRow"));
    auto* undoLine = new QHBoxLayout(undoRow_);
    undoLine->setContentsMargins(0, 0, 0, 0);
    undoLine->setSpacing(8);
    undoLine->addWidget(makeLabel(QStringLiteral("All settings are back to their defaults."), theme::captionFont(),
                                  theme::Ink::secondary));
    auto* undo = new QPushButton(QStringLiteral("Undo"));
    undo->setObjectName(QStringLiteral("undoResetButton"));
    undo->setProperty("link", true);
    undo->setCursor(Qt::PointingHandCursor);
    undoLine->addWidget(undo);
    undoLine->addStretch(1);
    undoRow_->hide();
    actionsColumn->addWidget(undoRow_);
    system->addFullRow(actionsBox);
    connect(undo, &QPushButton::clicked, this, [this] {
        // Nothing to restore: the saved settings were already used or dropped.
        if (!beforeReset_) return;
        // Copied out first, because the reset on the next line destroys the saved value. With
        // beforeReset_ already empty, refreshSettings does not hide the row for this write, so it
        // is hidden here.
        const VyrnSettings previous = *beforeReset_;
        beforeReset_.reset();
        store_.setSettings(previous);
        undoRow_->hide();
    });
    connect(reinstallButton, &QPushButton::clicked, this, &AdvancedPane::reinstall);
    connect(removeButton, &QPushButton::clicked, this, &AdvancedPane::remove);
    connect(openSettings, &QPushButton::clicked, this, [this] {
        // Only a failure is worth a line: the settings program shows itself.
        const Result<void> opened = ScreensaverInstaller::openSystemSettingsScreenSaver();
        // Hands the failure already in hand to the label, so the settings program is not opened a
        // second time. The success text is empty because this branch runs only on an error.
        if (!opened) feedback_->run([&] { return opened; }, {});
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        // Must be read before the defaults are written, or there would be nothing to go back to.
        const VyrnSettings previous = store_.settings();
        store_.setSettings(VyrnSettings::defaultSettings());
        // Resetting what is already at its defaults offers no new undo, and it leaves an earlier
        // one alone. After two clicks in a row, Undo still returns to the settings from before the
        // first, not to the defaults.
        if (previous == VyrnSettings::defaultSettings()) return;
        beforeReset_ = previous;
        undoRow_->show();
    });

    // The observer reports later changes; the two calls after it fill the page for the first time.
    observer_ = store_.addObserver([this] { refreshSettings(); });
    refreshSettings();
    refreshStatus();
}

// The observer captures this pane, while the store is shared and not owned by it. Left registered,
// it would be called on a destroyed object.
AdvancedPane::~AdvancedPane() { store_.removeObserver(observer_); }

// Starts from the settings as stored now, not from a copy held by the pane, so a change to one
// member keeps what other windows have set in the rest. The controls' handlers go through here,
// including a cancelled colour choice.
void AdvancedPane::edit(const std::function<void(VyrnSettings&)>& change) {
    VyrnSettings next = store_.settings();
    change(next);
    store_.setSettings(next);
}

// Ties a slider to one member of the settings. Moving Size to 1.2 runs edit with scale = 1.2;
// refreshSettings then finds the row in sliders_ and displays 1.2 with the given format. The field
// is captured by value, as the handler outlives this call.
SliderRow* AdvancedPane::addSlider(FormSection* section, const QString& title, const QString& objectName,
                                   double VyrnSettings::* field, double minimum, double maximum,
                                   QString (*format)(double)) {
    auto* row = new SliderRow(minimum, maximum);
    row->setObjectName(objectName);
    section->addRow(title, row);
    sliders_.push_back({row, field, format});
    connect(row, &SliderRow::valueEdited, this, [this, field](double v) { edit([field, v](VyrnSettings& s) { s.*field = v; }); });
    return row;
}

// When row is given, it receives the whole form row, so that the caller can show or hide the title
// along with the switch.
ToggleSwitch* AdvancedPane::addToggle(FormSection* section, const QString& title, const QString& objectName,
                                      bool VyrnSettings::* field, QWidget** row) {
    auto* toggle = new ToggleSwitch();
    toggle->setObjectName(objectName);
    QWidget* r = section->addRow(title, toggle);
    if (row) *row = r;
    toggles_.emplace_back(toggle, field);
    // clicked is not emitted by setChecked, so refreshSettings can set the switch without causing
    // another edit.
    connect(toggle, &QAbstractButton::clicked, this,
            [this, field](bool on) { edit([field, on](VyrnSettings& s) { s.*field = on; }); });
    return toggle;
}

// Each picked colour is stored at once, so cancelling has to write the earlier colour back.
ColorWell* AdvancedPane::addWell(FormSection* section, const QString& title, const QString& objectName,
                                 RGBColor VyrnSettings::* field) {
    auto* well = new ColorWell();
    well->setObjectName(objectName);
    well->setAccessibleName(title);
    section->addRow(title, well);
    wells_.emplace_back(well, field);
    connect(well, &ColorWell::colorPicked, this,
            [this, field](const QColor& c) { edit([field, picked = fromColor(c)](VyrnSettings& s) { s.*field = picked; }); });
    // Cancel restores the stored colour exactly, not its on-screen approximation.
    auto original = std::make_shared<RGBColor>();
    // Both handlers share one saved colour: it is filled when choosing starts and written back on
    // cancel. The shared pointer keeps it alive after this function returns, for as long as either
    // connection exists.
    connect(well, &ColorWell::choosingStarted, this, [this, field, original] { *original = store_.settings().*field; });
    connect(well, &ColorWell::cancelled, this,
            [this, field, original] { edit([field, original](VyrnSettings& s) { s.*field = *original; }); });
    return well;
}

void AdvancedPane::refreshPause() { pausedCue_->setVisible(LivePreviewController::shared().isPaused()); }

// Reads the store and updates every control and the visibility of the dependent rows. It does not
// write to the store, which keeps the observer from setting off a further change.
void AdvancedPane::refreshSettings() {
    const VyrnSettings& s = store_.settings();
    // Undo belongs to the reset only while nothing else has changed since.
    if (beforeReset_ && !(s == VyrnSettings::defaultSettings())) {
        // A reset itself stores the defaults and so does not end up here; the first edit away from
        // them does, and withdraws the offer. Otherwise Undo would silently discard that edit.
        beforeReset_.reset();
        undoRow_->hide();
    }
    colorMode_->setCurrentIndex(indexOf(s.colorMode));
    background_->setCurrentIndex(indexOf(s.backgroundMode));
    hudPosition_->setCurrentIndex(indexOf(s.hudPosition));
    // The slider gets the number for its position and the formatted text for its caption.
    for (const auto& b : sliders_) b.row->display(s.*(b.field), b.format(s.*(b.field)));
    for (auto& [toggle, field] : toggles_) toggle->setChecked(s.*field);
    for (auto& [well, field] : wells_) well->setColor(toQColor(s.*field));
    // Hiding a row leaves its stored value alone, so the custom colours come back when the custom
    // mode is chosen again.
    for (QWidget* row : customStrandRows_) row->setVisible(s.colorMode == ColorMode::custom);
    backgroundRow_->setVisible(s.backgroundMode == BackgroundMode::custom);
    glowStrengthRow_->setVisible(s.glowEnabled);
    // Both the number and its position depend on the name being shown. No control on this page
    // changes showName, so these rows follow a change made elsewhere.
    dexNumberRow_->setVisible(s.showName);
    hudPositionRow_->setVisible(s.showName);
}

// Shows the cached status and does not query the installer, so status_ has to be updated first.
void AdvancedPane::refreshStatus() {
    installedAt_->setText(QString::fromStdString(status_.installedPath));
}

// The status is read again only after a success; after a failure the path shown stays as it was,
// with the error beneath it.
void AdvancedPane::reinstall() {
    if (feedback_->run([] { return ScreensaverInstaller::installBundledSaver(); },
                       QStringLiteral("Reinstalled umbrascope-saver.")))
        status_ = ScreensaverInstaller::currentStatus();
    refreshStatus();
}

// The status is read again whatever the outcome, so the path shown is what the installer reports
// after the attempt.
void AdvancedPane::remove() {
    feedback_->run([] { return ScreensaverInstaller::removeFromScreenSavers(); },
                   QStringLiteral("Umbrascope is no longer among your screen savers."));
    status_ = ScreensaverInstaller::currentStatus();
    refreshStatus();
}

}  // namespace umbrascope::ui
