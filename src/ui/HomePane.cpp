/*
 * Builds the home pane and keeps its widgets in step with three shared sources: the settings
 * store, the live preview controller and the installer's status. A click on a card, picker or
 * switch changes a copy of the settings and hands it to the store, and the store's observer then
 * repaints the controls through refreshSettings. Installer actions run through the feedback label
 * or pass their failure to it, and those that change the installation read the status again before
 * refreshStatus paints it. The constructor makes every widget first, then connects the sources,
 * then runs the three refresh methods once to fill in the values.
 */
#include "ui/HomePane.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"
#include "preview/FullscreenPreviewWindowController.h"
#include "preview/LivePreviewController.h"
#include "preview/VyrnPreviewCanvas.h"
#include "ui/Theme.h"

using umbrascope::install::ScreensaverInstaller;
using umbrascope::preview::FullscreenPreviewWindowController;
using umbrascope::preview::LivePreviewController;

namespace umbrascope::ui {

namespace {

using platform::qstr;

// The transport buttons sit on the dark preview in either scheme.
const QColor kOverlayInk(0xf2, 0xf2, 0xf7);

QPushButton* overlayButton(const QString& objectName, const QString& icon, const QString& tooltip, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setProperty("overlay", true);
    b->setIcon(theme::symbolIcon(icon, kOverlayInk, 13));
    b->setIconSize({13, 13});
    b->setFixedSize(30, 24);
    b->setToolTip(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Keeps the transport buttons in the preview's bottom-trailing corner.
class CornerDock : public QObject {
public:
    // The host is the QObject parent, so the dock helper is deleted with the frame it watches and
    // needs no owner of its own.
    CornerDock(QWidget* host, QWidget* dock) : QObject(host), host_(host), dock_(dock) { host->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
            // The size must be settled before the move, which subtracts it. Four buttons of 30 by
            // 24 with gaps of 6 make a dock of 138 by 24, so in a frame of 600 by 270 it lands at
            // x = 600 - 138 - 10 = 452 and y = 270 - 24 - 10 = 236.
            dock_->adjustSize();
            dock_->move(host_->width() - dock_->width() - 10, host_->height() - dock_->height() - 10);
            dock_->raise();
        }
        // Returning false lets the host handle its own resize and show events as usual.
        return false;
    }

private:
    QWidget* host_;
    QWidget* dock_;
};

}  // namespace

HomePane::HomePane(QWidget* parent)
    : FormPane(parent), store_(VyrnSettingsStore::shared()), preview_(LivePreviewController::shared()),
      status_(ScreensaverInstaller::currentStatus()) {
    setObjectName(QStringLiteral("homePane"));

    // Preview with the transport buttons over it.
    canvas_ = new VyrnPreviewCanvas(true, nullptr, &store_, &preview_);
    canvas_->setObjectName(QStringLiteral("homePreview"));
    auto* frame = new RoundedFrame(canvas_, 12);
    frame->setFixedHeight(270);
    // The dock is a plain child of the frame and is in no layout of the frame, so its place comes
    // from CornerDock alone.
    auto* dock = new QWidget(frame);
    auto* buttons = new QHBoxLayout(dock);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    auto* previous = overlayButton(QStringLiteral("previousButton"), QStringLiteral("backward.frame.fill"),
                                   QStringLiteral("Previous"), dock);
    pause_ = overlayButton(QStringLiteral("pauseButton"), QStringLiteral("pause.fill"), QStringLiteral("Pause"), dock);
    auto* nextButton = overlayButton(QStringLiteral("nextButton"), QStringLiteral("forward.frame.fill"), QStringLiteral("Next"), dock);
    auto* fullscreen = overlayButton(QStringLiteral("fullscreenButton"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                     QStringLiteral("Fullscreen Preview (Ctrl+F)"), dock);
    fullscreen->setIcon(theme::symbolIcon(QStringLiteral("arrow.up.left.and.arrow.down.right"), Qt::white, 13));
    makeProminent(fullscreen);
    for (auto* b : {previous, pause_, nextButton, fullscreen}) buttons->addWidget(b);
    new CornerDock(frame, dock);
    addSection()->addFullRow(frame, {4, 4, 4, 4});
    connect(previous, &QPushButton::clicked, this, [this] { preview_.showPrevious(); });
    connect(pause_, &QPushButton::clicked, this, [this] { preview_.togglePause(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { preview_.showNext(); });
    connect(fullscreen, &QPushButton::clicked, this, [] { FullscreenPreviewWindowController::show(); });

    // Activation status.
    auto* statusBox = new QWidget();
    auto* statusColumn = new QVBoxLayout(statusBox);
    statusColumn->setContentsMargins(0, 4, 0, 4);
    statusColumn->setSpacing(6);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(12);
    statusIcon_ = new QLabel(statusBox);
    statusIcon_->setObjectName(QStringLiteral("statusIcon"));
    statusIcon_->setFixedSize(26, 26);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    statusTitle_ = makeLabel({}, theme::weighted(font(), QFont::Medium), theme::Ink::primary, statusBox);
    statusTitle_->setObjectName(QStringLiteral("statusTitle"));
    statusTitle_->setWordWrap(true);
    statusSubtitle_ = makeLabel({}, theme::captionFont(), theme::Ink::secondary, statusBox);
    statusSubtitle_->setObjectName(QStringLiteral("statusSubtitle"));
    statusSubtitle_->setWordWrap(true);
    texts->addWidget(statusTitle_);
    texts->addWidget(statusSubtitle_);
    action_ = new QPushButton(statusBox);
    action_->setObjectName(QStringLiteral("activateButton"));
    action_->setCursor(Qt::PointingHandCursor);
    makeProminent(action_);
    // Our idle host stops here; the rest of the install stays (Advanced removes it all).
    turnOff_ = new QPushButton(QStringLiteral("Turn Off"), statusBox);
    turnOff_->setObjectName(QStringLiteral("turnOffButton"));
    turnOff_->setCursor(Qt::PointingHandCursor);
    statusRow->addWidget(statusIcon_);
    statusRow->addLayout(texts, 1);
    statusRow->addWidget(turnOff_);
    statusRow->addWidget(action_);
    statusColumn->addLayout(statusRow);
    // "Start after": only our idle host reads it; the other hosts keep their own timeout.
    delayRow_ = new QWidget(statusBox);
    auto* delayLayout = new QHBoxLayout(delayRow_);
    // The left margin is the icon's 26 plus the status row's spacing of 12, which lines this row
    // up with the title text above. Change the three numbers together.
    delayLayout->setContentsMargins(38, 0, 0, 0);
    delayLayout->setSpacing(8);
    auto* delayLabel = makeLabel(QStringLiteral("Start after"), theme::captionFont(), theme::Ink::secondary, delayRow_);
    delay_ = new QSpinBox(delayRow_);
    delay_->setObjectName(QStringLiteral("idleDelaySpin"));
    delay_->setRange(ScreensaverInstaller::kMinIdleMinutes, ScreensaverInstaller::kMaxIdleMinutes);
    delay_->setSuffix(QStringLiteral(" minutes"));
    // Set before valueChanged is connected below, so loading the stored delay doesn't count as an
    // edit and write it back.
    delay_->setValue(ScreensaverInstaller::idleDelayMinutes());
    delayLabel->setBuddy(delay_);
    delayLayout->addWidget(delayLabel);
    delayLayout->addWidget(delay_);
    delayLayout->addStretch(1);
    statusColumn->addWidget(delayRow_);
    feedback_ = new ActionFeedbackLabel(statusBox);
    statusColumn->addWidget(feedback_);
    addSection()->addFullRow(statusBox, {12, 8, 12, 8});
    // One button serves both actions. The choice is made from status_ at the time of the click, so
    // it follows the last status read without reconnecting.
    connect(action_, &QPushButton::clicked, this, [this] {
        if (status_.isDefault) testNow();
        else activateScreensaver();
    });
    connect(turnOff_, &QPushButton::clicked, this, &HomePane::turnOffIdleHost);
    connect(delay_, &QSpinBox::valueChanged, this, [this](int minutes) {
        delay_->setSuffix(minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
        // A value equal to the stored one needs no write and no new status.
        if (minutes == ScreensaverInstaller::idleDelayMinutes()) return;
        if (const auto saved = ScreensaverInstaller::setIdleDelayMinutes(minutes); !saved) {
            // The save has already been tried; the lambda only hands its result to the label, so
            // the failure is shown without a second attempt.
            feedback_->run([&] { return saved; }, {});
            return;
        }
        status_ = ScreensaverInstaller::currentStatus();
        refreshStatus();
    });

    // Style presets.
    auto* grid = new QWidget();
    auto* cards = new CardGrid(2, 180, grid);
    cards->setContentsMargins(0, 2, 0, 2);
    const auto& presets = VyrnSettings::presets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const VyrnPreset& preset = presets[i];
        auto* card = new SelectableCard(qstr(preset.name), qstr(preset.summary), SelectableCard::Look{}, grid);
        card->setObjectName(QStringLiteral("presetCard_") + qstr(preset.id));
        cards->addWidget(card);
        presetCards_[preset.id] = card;
        // Captures the index and looks the preset up again on the click. The preset is applied to
        // a copy of the current settings, so the store sees one finished change and not a series
        // of partial ones.
        connect(card, &QAbstractButton::clicked, this, [this, i] {
            VyrnSettings next = store_.settings();
            VyrnSettings::presets()[i].apply(next);
            store_.setSettings(next);  // one write: one save at most
        });
    }
    addSection(QStringLiteral("Style"))->addFullRow(grid, {10, 10, 10, 10});

    // Quick setup.
    auto* quick = addSection(QStringLiteral("Quick Setup"));
    // Labels are added in allCases order, and both the handler below and refreshSettings turn an
    // index into a mode, or back, by that same order. Sorting or filtering the labels here would
    // select the wrong mode.
    QStringList poolLabels;
    for (PoolMode m : allCases<PoolMode>()) poolLabels << qstr(label(m));
    poolMode_ = new SegmentedPicker(poolLabels);
    poolMode_->setObjectName(QStringLiteral("poolModePicker"));
    quick->addRow(QStringLiteral("Which vyrn"), poolMode_);
    showName_ = new ToggleSwitch();
    showName_->setObjectName(QStringLiteral("showNameToggle"));
    quick->addRow(QStringLiteral("Show name on screen"), showName_);
    showClock_ = new ToggleSwitch();
    showClock_->setObjectName(QStringLiteral("showClockToggle"));
    quick->addRow(QStringLiteral("Show clock"), showClock_);
    connect(poolMode_, &SegmentedPicker::activated, this, [this](int i) {
        VyrnSettings next = store_.settings();
        next.poolMode = allCases<PoolMode>()[static_cast<std::size_t>(i)];
        store_.setSettings(next);
    });
    // Connected to clicked, which setChecked doesn't emit. When refreshSettings sets the switch
    // from the store, nothing is written back, so the two can't chase each other.
    connect(showName_, &QAbstractButton::clicked, this, [this](bool on) {
        VyrnSettings next = store_.settings();
        next.showName = on;
        store_.setSettings(next);
    });
    connect(showClock_, &QAbstractButton::clicked, this, [this](bool on) {
        VyrnSettings next = store_.settings();
        next.showClock = on;
        store_.setSettings(next);
    });

    // The callback holds a bare this, so the id is kept for the destructor to remove it.
    observer_ = store_.addObserver([this] { refreshSettings(); });
    connect(&preview_, &LivePreviewController::isPausedChanged, this, &HomePane::refreshPause);
    // The status icon is a pixmap already painted in a theme color, so a change of scheme has to
    // draw it again.
    connect(&theme::Changes::shared(), &theme::Changes::schemeChanged, this, &HomePane::refreshStatus);
    refreshSettings();
    refreshPause();
    refreshStatus();
}

// The store is shared and isn't owned by the pane; without this removal a later change of settings
// would call into a destroyed pane.
HomePane::~HomePane() { store_.removeObserver(observer_); }

void HomePane::refreshSettings() {
    const VyrnSettings& s = store_.settings();
    const auto selected = s.matchingPresetID();
    // When the settings match no preset the optional is empty and each card is turned off, as
    // after an edit that departs from a preset.
    for (auto& [id, card] : presetCards_) card->setOn(selected && *selected == id);
    const auto modes = allCases<PoolMode>();
    // The distance from the start of the case list is the picker's index: the second mode gives 1.
    poolMode_->setCurrentIndex(static_cast<int>(std::find(modes.begin(), modes.end(), s.poolMode) - modes.begin()));
    showName_->setChecked(s.showName);
    showClock_->setChecked(s.showClock);
}

// The button offers the opposite of the present state: play while paused, pause while running. The
// symbol's name is also kept as a property, because the drawn icon can't be asked for it.
void HomePane::refreshPause() {
    const bool paused = preview_.isPaused();
    pause_->setIcon(theme::symbolIcon(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), kOverlayInk, 13));
    pause_->setProperty("symbol", paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    pause_->setToolTip(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

void HomePane::showEvent(QShowEvent* event) {
    FormPane::showEvent(event);
    // The installation can change while the pane is hidden, so the status is read again each time
    // it is shown and not only at construction.
    status_ = ScreensaverInstaller::currentStatus();
    refreshStatus();
}

// Paints the cached status_ and doesn't read it again, so callers that changed the installation
// must update status_ first. The idle delay is the exception: it is asked from the installer here.
void HomePane::refreshStatus() {
    const bool active = status_.isDefault;
    const QString symbol = active ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("screensaver");
    statusIcon_->setPixmap(theme::symbolPixmap(symbol, active ? theme::green() : theme::accent(), 26, devicePixelRatioF()));
    statusIcon_->setProperty("symbol", symbol);
    statusTitle_->setText(qstr(status_.title));
    statusSubtitle_->setText(qstr(status_.detail));
    action_->setText(qstr(status_.action));
    // An empty action text means there is nothing to offer, so the button is hidden instead of
    // shown blank.
    action_->setVisible(!status_.action.empty());
    const bool ours = status_.host == install::Host::idle;
    // Turning off needs both our idle host and a module currently set as default; the delay row
    // needs only the host.
    turnOff_->setVisible(ours && status_.currentDefaultModule.has_value());
    delayRow_->setVisible(ours);
    const int minutes = ScreensaverInstaller::idleDelayMinutes();
    if (delay_->value() != minutes) {
        // Without the blocker, setValue would run the valueChanged handler, which can call back
        // into this method. With it the handler doesn't run, so the suffix has to be set here as
        // well.
        const QSignalBlocker quiet(delay_);
        delay_->setValue(minutes);
        delay_->setSuffix(minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    }
}

void HomePane::activateScreensaver() {
    feedback_->run([] { return ScreensaverInstaller::setAsDefaultScreensaver(); },
                   QStringLiteral("Umbrascope is now your screen saver."));
    // Read again whether or not the call succeeded, so the pane shows the actual state and not the
    // hoped-for one.
    status_ = ScreensaverInstaller::currentStatus();
    refreshStatus();
}

void HomePane::testNow() {
    // Started once, outside the label; on failure the label receives this stored result and
    // doesn't start the test again.
    const Result<void> started = ScreensaverInstaller::testNow();
    // Success shows on screen; only a failure needs words.
    if (!started) feedback_->run([&] { return started; }, {});
}

void HomePane::turnOffIdleHost() {
    feedback_->run([] { return ScreensaverInstaller::turnOffIdleHost(); },
                   QStringLiteral("Umbrascope no longer starts when you are idle."));
    status_ = ScreensaverInstaller::currentStatus();
    refreshStatus();
}

}  // namespace umbrascope::ui
