#pragma once

#include <functional>

#include "ui/Updater.h"

namespace umbrascope::app {

// The application's contact with software updates. This platform has no update framework, so
// no check can ever start: canCheckForUpdates stays false. The automatic-check preference is
// still kept, in our own preferences, so the setting reads back what the user chose.
class UpdaterManager : public ui::Updater {
    Q_OBJECT

public:
    static UpdaterManager& shared();

    UpdaterManager();

    bool canCheckForUpdates() const override { return canCheckForUpdates_; }

    // Starts the updater (once, after the menus exist).
    void start();
    bool isStarted() const { return started_; }

    // Brings the application to the front and asks for a check.
    void requestUpdateCheck() override;

    bool automaticChecksEnabled() const override;
    void setAutomaticChecksEnabled(bool enabled) override;

    // What brings the application forward before a check; the shell installs it.
    void setActivateApplication(std::function<void()> activate) { activate_ = std::move(activate); }

    // The preferences suite and key that hold the automatic-check choice.
    static constexpr const char* kPreferencesSuite = ui::kPreferencesSuite;
    static constexpr const char* kAutomaticChecksKey = "AutomaticallyCheckForUpdates";

    // Where an update framework reports whether a check can start now; none does here.
    void setCanCheckForUpdates(bool value);

private:
    bool canCheckForUpdates_ = false;
    bool started_ = false;
    std::function<void()> activate_;
};

}  // namespace umbrascope::app
