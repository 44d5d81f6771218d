#pragma once

#include <QString>
#include <string_view>

namespace umbrascope::platform {

// UTF-8 text of the core as a QString, for every Qt layer of the shell.
inline QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace umbrascope::platform
