#pragma once

#include <QObject>

namespace umbrascope::ui {

// Updates come from the package manager on Linux: only builds for the other platform carry
// an update framework, and only they show update controls.
#ifdef Q_OS_MACOS
inline constexpr bool kOffersUpdates = true;
#else
inline constexpr bool kOffersUpdates = false;
#endif

// The preferences suite of the application itself (window frame, automatic-check choice).
inline constexpr const char* kPreferencesSuite = "org.umbrascope.Umbrascope";

// What the settings window needs of the application's update manager.
class Updater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool canCheckForUpdates() const = 0;
    virtual void requestUpdateCheck() = 0;
    virtual bool automaticChecksEnabled() const = 0;
    virtual void setAutomaticChecksEnabled(bool enabled) = 0;

signals:
    void canCheckForUpdatesChanged();
};

}  // namespace umbrascope::ui
