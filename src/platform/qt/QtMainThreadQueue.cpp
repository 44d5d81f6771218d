/*
 * Queues each task on the application object, so it runs later, even when posted from the main
 * thread.
 */
#include "platform/qt/QtMainThreadQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace umbrascope::platform {

void QtMainThreadQueue::post(Task task) {
    auto* app = QCoreApplication::instance();
    if (!app || !task) return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace umbrascope::platform
