#pragma once

#include "GcodeCore/Duration.h"

#include <glm/vec3.hpp>

namespace stratavue {

// Filament drawn back while the nozzle stood still.
struct Retraction {
    glm::vec3 position{0.0f};
    float length = 0.0f; // mm drawn back, positive
    Seconds time{0.0};   // from the start of the print

    bool operator==(const Retraction&) const = default;
};

} // namespace stratavue
