#pragma once

#include <QLabel>
#include <functional>
#include <optional>

#include "platform/Result.h"

namespace umbrascope {
class VyrnSettingsStore;
}

namespace umbrascope::ui {

// The failure of the store's last save of the settings, or nothing after a good save.
std::optional<Error> lastSettingsSaveError(const VyrnSettingsStore& store);

// One line at the top of the settings window while the settings cannot be saved: the cause
// and the path, as the failure describes them. It goes away after the next good save and
// never blocks the window.
class SaveFailureBanner : public QLabel {
    Q_OBJECT

public:
    using Source = std::function<std::optional<Error>()>;
    explicit SaveFailureBanner(Source source, QWidget* parent = nullptr);

    // Asks the source again and shows or hides the line.
    void refresh();

    static QString textFor(const Error& error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Source source_;
};

}  // namespace umbrascope::ui
