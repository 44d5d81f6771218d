#pragma once

namespace umbrascope::platform {

// Whether an X display can be reached at all (DISPLAY set and the server answering). Asked
// before Qt picks a platform plugin, so that a session without one gets a plain message.
bool x11DisplayReachable();

}  // namespace umbrascope::platform
