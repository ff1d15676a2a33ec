#pragma once

#include "GcodeRender/RenderColor.h"

#include <QColor>

#include <optional>

namespace stratavue {

// A scene colour as Qt draws it. Components are clamped to 0…1, which Qt would otherwise take as
// an extended-range colour.
QColor toQColor(const RenderColor& color);

// A colour chosen in Qt as the scene takes it; none for an invalid colour.
std::optional<RenderColor> toRenderColor(const QColor& color);

} // namespace stratavue
