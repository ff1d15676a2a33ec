#pragma once

#include "GcodeRender/SceneMesh.h"

#include <optional>

namespace stratavue {

// Meshes of the stage: the plate's millimetre grid and the rounded shapes of plate, ground and zone marker.
// All are in millimetres, x and y on the plate, z up.
struct BuildPlateBuilder {
    // Thin quads every step mm across a width × depth plate, corner (0, 0), at z = 0.02;
    // none when no line fits. The mesh has one part over all its indices.
    static std::optional<SceneMesh> gridMesh(float width, float depth, float step, float halfWidth);
    // The bounds of the grid's one part: (0, 0, 0) to (width, depth, 0.02).
    static MeshPart gridPart(const SceneMesh& grid, float width, float depth);

    // A width × depth rectangle in the x-y plane facing +z, centred on the origin, with rounded corners.
    static SceneMesh roundedPlane(float width, float depth, float cornerRadius);
    // A box centred on the origin whose edges are rounded with the radius.
    static SceneMesh roundedBox(float width, float depth, float height, float cornerRadius);
};

} // namespace stratavue
