/*
 * Declares a settings pane that ties its sliders, switches and colour wells to fields of
 * VyrnSettings through pointers to members. Each such widget is kept beside the field it stands
 * for, so one loop per list can carry values between the widgets and a settings object. Reinstall
 * status, action feedback and the undo copy are held separately from those lists.
 */
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <optional>
#include <vector>

#include "ui/ActionFeedbackLabel.h"
#include "install/ScreensaverInstaller.h"
#include "settings/VyrnSettingsStore.h"
#include "ui/SliderRow.h"
#include "ui/WidgetKit.h"

namespace umbrascope::ui {

// Every look and motion setting the other panes leave out, plus reinstall, the system
// screen-saver settings and the reset to defaults.
class AdvancedPane : public FormPane {
    Q_OBJECT

public:
    explicit AdvancedPane(QWidget* parent = nullptr);
    ~AdvancedPane() override;

    const install::ScreensaverStatus& status() const { return status_; }
    // feedback_ has no initialiser, so this and feedbackIsError() can be called only once the
    // constructor has set it.
    const std::optional<QString>& feedbackMessage() const { return feedback_->message(); }
    bool feedbackIsError() const { return feedback_->isError(); }

private:
    // A bound slider: its row, the field it edits and how its value reads.
    struct BoundSlider {
        SliderRow* row;
        // Names a field without naming an object, so it can be applied to whichever VyrnSettings
        // copy is at hand.
        double VyrnSettings::* field;
        // A plain function pointer: a lambda fits here only if it captures nothing.
        QString (*format)(double);
    };

    SliderRow* addSlider(FormSection* section, const QString& title, const QString& objectName,
                         double VyrnSettings::* field, double minimum, double maximum, QString (*format)(double));
    ToggleSwitch* addToggle(FormSection* section, const QString& title, const QString& objectName,
                            bool VyrnSettings::* field, QWidget** row = nullptr);
    ColorWell* addWell(FormSection* section, const QString& title, const QString& objectName,
                       RGBColor VyrnSettings::* field);
    void edit(const std::function<void(VyrnSettings&)>& change);
    void refreshSettings();
    void refreshStatus();
    void refreshPause();
    void reinstall();
    void remove();

    VyrnSettingsStore& store_;
    install::ScreensaverStatus status_;

    std::vector<BoundSlider> sliders_;
    std::vector<std::pair<ToggleSwitch*, bool VyrnSettings::*>> toggles_;
    std::vector<std::pair<ColorWell*, RGBColor VyrnSettings::*>> wells_;
    SegmentedPicker* colorMode_;
    SegmentedPicker* background_;
    QComboBox* hudPosition_;
    std::vector<QWidget*> customStrandRows_;
    QWidget* backgroundRow_;
    QWidget* glowStrengthRow_;
    QWidget* dexNumberRow_;
    QWidget* hudPositionRow_;
    QLabel* installedAt_;
    ActionFeedbackLabel* feedback_;
    QLabel* pausedCue_;
    QWidget* undoRow_;
    // A complete value, not a reference into the store, so later edits there leave it unchanged.
    std::optional<VyrnSettings> beforeReset_;  // what "Undo" brings back
    VyrnSettingsStore::ObserverId observer_ = 0;
};

}  // namespace umbrascope::ui
