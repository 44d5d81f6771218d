/*
 * Declares the pane that ties the settings store, the live preview and the installer to one form.
 * The store and the preview are held by reference and must outlive the pane, while the installer's
 * status is a copy that goes stale until it is read again.
 */
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <map>
#include <optional>
#include <string>

#include "ui/ActionFeedbackLabel.h"
#include "install/ScreensaverInstaller.h"
#include "settings/VyrnSettingsStore.h"
#include "ui/WidgetKit.h"

namespace umbrascope::preview {
class LivePreviewController;
}

namespace umbrascope {
class VyrnPreviewCanvas;
}

namespace umbrascope::ui {

// The first pane: live preview with transport buttons, activation status with its one-click
// action, the style presets and the quick settings. Reads and writes the store directly.
class HomePane : public FormPane {
    Q_OBJECT

public:
    explicit HomePane(QWidget* parent = nullptr);
    ~HomePane() override;

    const install::ScreensaverStatus& status() const { return status_; }
    // Passes on the feedback label's current message, so callers needn't reach the widget.
    const std::optional<QString>& feedbackMessage() const { return feedback_->message(); }
    bool feedbackIsError() const { return feedback_->isError(); }

private:
    void refreshSettings();
    void refreshPause();
    void refreshStatus();
    void activateScreensaver();
    void testNow();
    void turnOffIdleHost();

protected:
    void showEvent(QShowEvent* event) override;

private:

    VyrnSettingsStore& store_;
    preview::LivePreviewController& preview_;
    install::ScreensaverStatus status_;

    // The widgets below are plain pointers: their Qt parents delete them, and the pane only
    // updates them.
    VyrnPreviewCanvas* canvas_;
    QPushButton* pause_;
    QLabel* statusIcon_;
    QLabel* statusTitle_;
    QLabel* statusSubtitle_;
    QPushButton* action_;
    QPushButton* turnOff_;
    QWidget* delayRow_;
    QSpinBox* delay_;
    ActionFeedbackLabel* feedback_;
    // Keyed by preset id, the same id that matchingPresetID returns.
    std::map<std::string, SelectableCard*> presetCards_;
    SegmentedPicker* poolMode_;
    class ToggleSwitch* showName_;
    class ToggleSwitch* showClock_;
    // Handed out by the store in the constructor and given back in the destructor.
    VyrnSettingsStore::ObserverId observer_ = 0;
};

}  // namespace umbrascope::ui
