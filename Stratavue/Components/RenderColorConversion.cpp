/*
 * Converts colours between the renderer's float channels and Qt's.
 */
#include "Stratavue/Components/RenderColorConversion.h"

#include <algorithm>

namespace stratavue {

QColor toQColor(const RenderColor& color)
{
    // QColor expects channels from 0 to 1, so 1.2 is brought down to 1.
    return QColor::fromRgbF(std::clamp(color.red, 0.0f, 1.0f), std::clamp(color.green, 0.0f, 1.0f),
                            std::clamp(color.blue, 0.0f, 1.0f), std::clamp(color.alpha, 0.0f, 1.0f));
}

std::optional<RenderColor> toRenderColor(const QColor& color)
{
    // An invalid colour would otherwise read as opaque black.
    if (!color.isValid()) {
        return std::nullopt;
    }
    // Brings a colour held as HSV or another model to RGB first.
    const QColor rgb = color.toRgb();
    return RenderColor{float(rgb.redF()), float(rgb.greenF()), float(rgb.blueF()), float(rgb.alphaF())};
}

} // namespace stratavue
