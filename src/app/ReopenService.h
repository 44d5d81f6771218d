#pragma once

#include <QObject>
#include <functional>

namespace umbrascope::app {

// One instance per session: the first registers this service on the session bus; a later
// launch asks it to reopen instead of starting a second application.
class ReopenService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.umbrascope.Umbrascope")

public:
    static constexpr const char* kServiceName = "org.umbrascope.Umbrascope";
    static constexpr const char* kObjectPath = "/org/umbrascope/Umbrascope";

    explicit ReopenService(std::function<void()> reopen, QObject* parent = nullptr)
        : QObject(parent), reopen_(std::move(reopen)) {}

    enum class Claim { owner, forwarded, noBus };
    // Takes the service name, or hands the reopen to the instance that holds it.
    Claim claim();

public slots:
    Q_SCRIPTABLE void reopen() { reopen_(); }

private:
    std::function<void()> reopen_;
};

}  // namespace umbrascope::app
