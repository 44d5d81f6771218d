/*
 * Converts between Qt colours and stored components on a 0 to 255 scale, where 127.5 is half
 * intensity.
 */
#include "preview/ColorConversion.h"

#include <QColorSpace>
#include <algorithm>

namespace umbrascope::preview {

RGBColor fromColor(const QColor& color) {
    if (!color.isValid()) return {255, 255, 255};
    // QColor keeps sRGB (or extended sRGB) components; other specs convert through it.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    if (!rgb.isValid()) return {255, 255, 255};
    // Not clamped: an extended red of 1.5 is stored as 382.5, and toQColor() shows it as 1.0.
    return {rgb.redF() * 255.0, rgb.greenF() * 255.0, rgb.blueF() * 255.0};
}

QColor toQColor(const RGBColor& c, double alpha) {
    // Out-of-range components are cut here, leaving the stored colour untouched.
    auto unit = [](double v) { return std::clamp(v / 255.0, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(unit(c.r)), static_cast<float>(unit(c.g)),
                            static_cast<float>(unit(c.b)), static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

}  // namespace umbrascope::preview
