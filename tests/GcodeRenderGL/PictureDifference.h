#pragma once

#include "GcodeRender/RenderColor.h"

#include <QImage>

namespace stratavue::test {

// Whether a pixel has the hue of a colour (within 12°) and at least half its saturation: a pixel of the
// print, lit or shaded, rather than of the stage.
bool hasHueOf(QRgb pixel, const RenderColor& color);

// Whether two colours differ by at most `tolerance` (of 255) in every channel.
bool nearColour(QRgb a, QRgb b, int tolerance);

// Pixels of the print (the filament's hue) in either of two pictures, and how many of them differ beyond
// a small tolerance from every pixel of the other picture around them.
struct PictureDifference {
    int printPixels = 0;
    int differing = 0;
    double share() const { return printPixels > 0 ? static_cast<double>(differing) / printPixels : 1.0; }
};

// Compares two pictures of one size; `marked`, when given, receives `a` with the differing pixels in cyan.
PictureDifference pictureDifference(const QImage& a, const QImage& b, const RenderColor& filament,
                                    QImage* marked = nullptr);

} // namespace stratavue::test
