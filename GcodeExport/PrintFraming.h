#pragma once

#include "GcodeCore/BoundingBox.h"
#include "GcodeExport/PixelSize.h"
#include "GcodeRender/GL/SceneCamera.h"

#include <glm/vec3.hpp>

#include <limits>
#include <vector>

namespace stratavue {

class PrintJobScene;

// Frames a print in a picture drawn by the renderer's camera: the print's box, seen from a given
// direction, fits a window of the frame with a margin on every side at the least distance, and the
// camera moves across its view so that the box's picture stands in the middle of the window. The
// picture of the whole box, not of its centre alone, is what fits: a portrait frame is framed on its
// width, a landscape one on its height.
class PrintFraming {
public:
    // The part of the frame the print may take, in pixels from the frame's top-left corner.
    struct Window {
        double left = 0.0;
        double top = 0.0;
        double width = 0.0;
        double height = 0.0;

        bool operator==(const Window&) const = default;
    };

    // Free space kept around the print on every side, as a share of the window's narrower side.
    static constexpr double defaultMargin = 0.06;

    // corners: the print's box in world metres (y up), any number of points; none frames nothing
    // (every distance is then 1 m). The window defaults to the whole frame.
    PrintFraming(std::vector<glm::vec3> corners, PixelSize frame);
    PrintFraming(std::vector<glm::vec3> corners, PixelSize frame, Window window, double margin = defaultMargin);

    // The least distance from which the whole box fits the window, the eye standing along direction
    // (from the box towards the eye).
    float fittingDistance(glm::vec3 direction) const;
    // The camera along direction at distance, aimed so that the box's picture is centred in the
    // window. At fittingDistance(direction) or further the whole box is inside the window.
    SceneCamera camera(glm::vec3 direction, float distance) const;

    // The centre of the box, the camera's target.
    glm::vec3 centre() const { return centre_; }

private:
    struct Projected;
    Projected project(glm::vec3 direction) const;

    std::vector<glm::vec3> corners_;
    glm::vec3 centre_{0.0f};
    float aspect_ = 1.0f;
    // The window less its margin, in normalised device coordinates (−1 … 1, y up).
    float left_ = -1.0f;
    float right_ = 1.0f;
    float bottom_ = -1.0f;
    float top_ = 1.0f;
};

// The print an export frames, in world metres through the scene's placement: the corners of the
// given print bounds (millimetres; a job's bounds leave out its intro and purge lines) grown over the
// skirt or brim of the scene's layers, cut at topHeight when it lies below their top. Empty bounds
// frame a 50 mm cube standing where the scene centres its view. Reads every segment of the scene:
// call it where a pass over the print is no wait for a user.
std::vector<glm::vec3> framedPrintCorners(const PrintJobScene& scene, BoundingBox printBounds,
                                          float topHeight = std::numeric_limits<float>::infinity());

} // namespace stratavue
