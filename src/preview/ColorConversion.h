#pragma once

#include <QColor>

#include "settings/VyrnSettings.h"

namespace umbrascope::preview {

// A picked colour as 0–255 sRGB components, unrounded; white when it cannot be converted.
RGBColor fromColor(const QColor& color);

// The display colour of a stored one (components divided by 255, clamped for display only).
QColor toQColor(const RGBColor& color, double alpha = 1.0);

}  // namespace umbrascope::preview
