#pragma once

#include "platform/MainThreadQueue.h"

namespace umbrascope::platform {

// Posts tasks to the Qt application's event loop; needs a QCoreApplication.
class QtMainThreadQueue final : public MainThreadQueue {
public:
    void post(Task task) override;
};

}  // namespace umbrascope::platform
