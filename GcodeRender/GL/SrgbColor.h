#pragma once

#include <glm/glm.hpp>

namespace stratavue {

// The sRGB transfer function and its inverse on one component, 0…1.
float srgbToLinear(float value);
float linearToSrgb(float value);
// Red, green and blue converted from sRGB to linear; alpha unchanged.
glm::vec4 srgbToLinear(const glm::vec4& color);

} // namespace stratavue
