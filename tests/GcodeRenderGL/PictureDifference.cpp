#include "PictureDifference.h"

#include <QColor>

#include <algorithm>
#include <cstdlib>

namespace stratavue::test {

namespace {

// True when `pixel` is within the tolerance of a pixel of `other` at most one pixel away from (x, y): bands
// stand for layers finer than a pixel, so an edge may move by that much.
bool matchesNearby(QRgb pixel, const QImage& other, int x, int y, int tolerance)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int ox = std::clamp(x + dx, 0, other.width() - 1);
            const int oy = std::clamp(y + dy, 0, other.height() - 1);
            if (nearColour(pixel, other.pixel(ox, oy), tolerance)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool nearColour(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool hasHueOf(QRgb pixel, const RenderColor& color)
{
    const QColor want = QColor::fromRgbF(color.red, color.green, color.blue);
    const QColor have(pixel);
    const int difference = std::abs(have.hsvHue() - want.hsvHue());
    return have.hsvHue() >= 0 && std::min(difference, 360 - difference) <= 12 &&
           have.hsvSaturation() * 2 >= want.hsvSaturation();
}

PictureDifference pictureDifference(const QImage& a, const QImage& b, const RenderColor& filament, QImage* marked)
{
    constexpr int tolerance = 24; // of 255, per channel
    PictureDifference result;
    if (marked != nullptr) {
        *marked = a.convertToFormat(QImage::Format_RGB32);
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            if (!hasHueOf(pa, filament) && !hasHueOf(pb, filament)) {
                continue;
            }
            ++result.printPixels;
            const bool same = matchesNearby(pa, b, x, y, tolerance) && matchesNearby(pb, a, x, y, tolerance);
            result.differing += same ? 0 : 1;
            if (marked != nullptr && !same) {
                marked->setPixel(x, y, qRgb(0, 255, 255));
            }
        }
    }
    return result;
}

} // namespace stratavue::test
