#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace umbrascope::platform {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so the saver can save
// its position and leave the event loop instead of dying mid-frame. One per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace umbrascope::platform
