#pragma once

#include <QPushButton>

#include "ui/Updater.h"
#include "ui/WidgetKit.h"

namespace umbrascope::ui {

// Version, library size, the update controls (where the build offers updates), the
// fullscreen preview's keys and the links.
class AboutPane : public FormPane {
    Q_OBJECT

public:
    // The update controls appear only when `offerUpdates` and there is an updater.
    explicit AboutPane(ui::Updater* updater, QWidget* parent = nullptr, bool offerUpdates = ui::kOffersUpdates);

    // The maker's pages the links open, here and in the Help menu.
    static constexpr const char* kDownloadUrl = "https://umbrascope.app/download";
    static constexpr const char* kWebVersionUrl = "https://umbrascope.app/play";
    static constexpr const char* kHomeUrl = "https://umbrascope.app/";
    static constexpr const char* kSiteName = "umbrascope.app";

    // The platform word in the first section's header: "Linux" on Linux, else the system's
    // own product name.
    static QString platformName();

private:
    void refreshUpdates();

    ui::Updater* updater_;
    ToggleSwitch* automatic_ = nullptr;
    QPushButton* check_ = nullptr;
};

}  // namespace umbrascope::ui
