/*
 * Converts colours one component at a time, clamping to 0…1 and joining a straight segment near
 * black to a power curve.
 */
#include "GcodeRender/GL/SrgbColor.h"

#include <algorithm>
#include <cmath>

namespace stratavue {

float srgbToLinear(float value)
{
    // Negated because every ordered comparison with not-a-number is false, and clamp would let it
    // through.
    if (!(value > 0.0f)) {
        return 0.0f; // also for not-a-number
    }
    const float v = std::clamp(value, 0.0f, 1.0f);
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float value)
{
    if (!(value > 0.0f)) {
        return 0.0f;
    }
    const float v = std::clamp(value, 0.0f, 1.0f);
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

glm::vec4 srgbToLinear(const glm::vec4& color)
{
    return {srgbToLinear(color.r), srgbToLinear(color.g), srgbToLinear(color.b), color.a};
}

} // namespace stratavue
