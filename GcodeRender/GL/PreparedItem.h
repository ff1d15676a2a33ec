#pragma once

#include "GcodeRender/GL/RenderScene.h"

#include <cstdint>

namespace stratavue {

// One draw range of a frame, ready for the GPU: where its indices lie in which buffer arena, and
// what it is drawn with.
struct PreparedItem {
    std::uint32_t transform = 0;
    std::uint32_t material = 0;
    std::uint32_t arena = 0;
    std::int32_t count = 0; // indices
    std::uintptr_t byteOffset = 0;
    std::int32_t baseVertex = 0;
    float depth = 0.0f; // distance from the eye, for transparent sorting
    std::uint8_t sparseLevel = MeshInput::alwaysDrawn;

    bool operator==(const PreparedItem&) const = default;
};

} // namespace stratavue
