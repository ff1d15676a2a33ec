#include "Stratavue/Scene/CameraRig.h"

#include <cmath>

namespace stratavue {

glm::vec3 CameraRig::eyePosition(const glm::vec3& target) const
{
    const float sinAzimuth = std::sin(azimuth);
    const float cosAzimuth = std::cos(azimuth);
    const float sinElevation = std::sin(elevation);
    const float cosElevation = std::cos(elevation);
    const glm::vec3 direction{sinAzimuth * cosElevation, sinElevation, cosAzimuth * cosElevation};
    return lookAt(target) + distance * direction;
}

void CameraRig::panBy(const glm::vec2& delta, float scale)
{
    const float sinAzimuth = std::sin(azimuth);
    const float cosAzimuth = std::cos(azimuth);
    const float sinElevation = std::sin(elevation);
    const float cosElevation = std::cos(elevation);
    // The camera's right and up vectors, both perpendicular to the viewing direction.
    const glm::vec3 right{cosAzimuth, 0.0f, -sinAzimuth};
    const glm::vec3 up{-sinAzimuth * sinElevation, cosElevation, -cosAzimuth * sinElevation};
    // Relative to the distance, so a movement shifts the same share of the view at any zoom.
    const float shift = scale * distance;
    pan += shift * (-delta.x * right + delta.y * up);
}

} // namespace stratavue
