#pragma once

#include <string>
#include <string_view>

#include "platform/SystemCall.h"

namespace umbrascope::test {

// Makes one system call of the file seam fail with errnum: its first `times` calls, or every
// call when times is negative. Undone when the object goes.
class InjectedFault {
public:
    InjectedFault(std::string call, int errnum, int times = -1)
        : call_(std::move(call)), errnum_(errnum), remaining_(times) {
        platform::sys::setFaultHook([this](std::string_view name) {
            if (name != call_ || remaining_ == 0) return 0;
            if (remaining_ > 0) --remaining_;
            ++injected_;
            return errnum_;
        });
    }
    ~InjectedFault() { platform::sys::setFaultHook(nullptr); }
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;

    // How many calls were made to fail.
    int injected() const { return injected_; }

private:
    std::string call_;
    int errnum_;
    int remaining_;
    int injected_ = 0;
};

}  // namespace umbrascope::test
