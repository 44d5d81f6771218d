#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSize>
#include <cstdint>
#include <optional>

namespace umbrascope::saver {

// Facts about X windows this process did not create, asked of the X server directly: Qt's
// wrapper for a foreign window reports no size.
namespace x11 {

// The root window of the default screen; needs the xcb platform.
std::uint32_t rootWindow();

// The window's current size, or nothing when there is no such window.
std::optional<QSize> windowSize(std::uint32_t window);

}  // namespace x11

// Reports size changes and the destruction of one foreign window.
class ForeignWindowWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit ForeignWindowWatcher(std::uint32_t window, QObject* parent = nullptr);
    ~ForeignWindowWatcher() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void resized(QSize size);
    void windowDestroyed();

private:
    std::uint32_t window_;
};

}  // namespace umbrascope::saver
