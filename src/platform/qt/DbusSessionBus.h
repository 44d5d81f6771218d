/*
 * Answers SessionBus queries through Qt, holding no state of its own, so each call looks up the
 * shared connection afresh.
 */
#pragma once

#include "platform/SessionBus.h"

namespace umbrascope::platform {

// SessionBus over Qt's session-bus connection.
class DbusSessionBus final : public SessionBus {
public:
    bool nameHasOwner(const std::string& name) override;
    bool call(const std::string& service, const std::string& path, const std::string& interface,
              const std::string& method) override;
};

}  // namespace umbrascope::platform
