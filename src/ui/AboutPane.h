#pragma once

#include <QPushButton>

#include "ui/WidgetKit.h"

namespace umbrascope {

class UpdaterManager;

// Version, library size, the update controls, the fullscreen preview's keys and the links.
class AboutPane : public FormPane {
    Q_OBJECT

public:
    explicit AboutPane(UpdaterManager& updaterManager, QWidget* parent = nullptr);

    // The maker's pages the three links open.
    static constexpr const char* downloadUrl = "https://umbrascope.app/download";
    static constexpr const char* webVersionUrl = "https://umbrascope.app/play";
    static constexpr const char* homeUrl = "https://umbrascope.app/";
    static constexpr const char* siteName = "umbrascope.app";

private:
    void refreshUpdates();

    UpdaterManager& updaterManager_;
    ToggleSwitch* automatic_;
    QPushButton* check_;
};

}  // namespace umbrascope
