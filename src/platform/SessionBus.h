#pragma once

#include <memory>
#include <string>

namespace umbrascope::platform {

// The few questions the screen-saver host checks ask of the user's session bus. The core sees
// only this; the shell installs the D-Bus implementation at start-up.
class SessionBus {
public:
    virtual ~SessionBus() = default;

    // Whether some connection owns the well-known name now.
    virtual bool nameHasOwner(const std::string& name) = 0;

    // Calls a method without arguments and waits briefly for its reply; false when there is no
    // bus, no such service, the call fails, or the reply is the boolean false.
    virtual bool call(const std::string& service, const std::string& path, const std::string& interface,
                      const std::string& method) = 0;

    // The process-wide bus: the null one until install() replaces it.
    static SessionBus& shared();
    static void install(std::unique_ptr<SessionBus> bus);
};

// For processes without a session: nobody owns anything and every call fails.
class NullSessionBus final : public SessionBus {
public:
    bool nameHasOwner(const std::string&) override { return false; }
    bool call(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return false;
    }
};

}  // namespace umbrascope::platform
