#include "GcodeExport/PrintFraming.h"

#include "GcodeRender/PrintJobScene.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace stratavue {

namespace {

constexpr float emptyCubeSide = 50.0f;
// The eye keeps this far beyond the nearest corner, in units of the distance, so that the renderer's
// near plane (2 % of the distance) never cuts the print.
constexpr float nearClearance = 0.05f;
constexpr int centringSteps = 60;

float halfLensTangent()
{
    return std::tan(SceneCamera::verticalFieldOfViewDegrees * std::numbers::pi_v<float> / 360.0f);
}

// Of a point's picture along one axis of the view: its offset across the view from the target and its
// depth beyond the target.
struct AxisPoint {
    float across = 0.0f;
    float depth = 0.0f;
};

// The least distance at which every point's picture lies within [low, high] of one axis once the view
// is moved across by some amount, with tangent the half-lens tangent along that axis. Two points i and
// j both fit when across_i − high·tan·(d + depth_i) ≤ across_j − low·tan·(d + depth_j).
float axisDistance(const std::vector<AxisPoint>& points, float low, float high, float tangent)
{
    float distance = 0.0f;
    for (const AxisPoint& i : points)
        for (const AxisPoint& j : points)
            distance = std::max(distance, (i.across - j.across - tangent * (high * i.depth - low * j.depth)) /
                                              (tangent * (high - low)));
    return distance;
}

// The move across the view that puts the points' picture in the middle of [low, high] at this
// distance: the free space left on each side is equal.
float centringShift(const std::vector<AxisPoint>& points, float low, float high, float tangent, float distance)
{
    const auto picture = [&](const AxisPoint& point, float shift) {
        return (point.across - shift) / (tangent * std::max(distance + point.depth, 1e-9f));
    };
    const auto imbalance = [&](float shift) {
        float lowest = std::numeric_limits<float>::infinity();
        float highest = -std::numeric_limits<float>::infinity();
        for (const AxisPoint& point : points) {
            lowest = std::min(lowest, picture(point, shift));
            highest = std::max(highest, picture(point, shift));
        }
        // Grows with the shift: the picture moves towards low as the view moves towards high.
        return (high - highest) - (lowest - low);
    };
    float from = std::numeric_limits<float>::infinity();
    float to = -std::numeric_limits<float>::infinity();
    for (const AxisPoint& point : points) {
        const float z = std::max(distance + point.depth, 1e-9f);
        from = std::min(from, point.across - high * tangent * z);
        to = std::max(to, point.across - low * tangent * z);
    }
    for (int step = 0; step < centringSteps; ++step) {
        const float middle = 0.5f * (from + to);
        (imbalance(middle) < 0.0f ? from : to) = middle;
    }
    return 0.5f * (from + to);
}

} // namespace

struct PrintFraming::Projected {
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    std::vector<AxisPoint> horizontal;
    std::vector<AxisPoint> vertical;
};

PrintFraming::PrintFraming(std::vector<glm::vec3> corners, PixelSize frame)
    : PrintFraming(std::move(corners), frame,
                   Window{0.0, 0.0, static_cast<double>(frame.width), static_cast<double>(frame.height)})
{}

PrintFraming::PrintFraming(std::vector<glm::vec3> corners, PixelSize frame, Window window, double margin)
    : corners_(std::move(corners))
{
    if (!corners_.empty()) {
        glm::vec3 low = corners_.front();
        glm::vec3 high = corners_.front();
        for (const glm::vec3& corner : corners_) {
            low = glm::min(low, corner);
            high = glm::max(high, corner);
        }
        centre_ = 0.5f * (low + high);
    }
    const double width = std::max<double>(1.0, static_cast<double>(frame.width));
    const double height = std::max<double>(1.0, static_cast<double>(frame.height));
    aspect_ = static_cast<float>(width / height);
    const double inset = std::max(0.0, margin) * std::max(0.0, std::min(window.width, window.height));
    const auto across = [&](double pixels) { return static_cast<float>(2.0 * pixels / width - 1.0); };
    const auto upwards = [&](double pixels) { return static_cast<float>(1.0 - 2.0 * pixels / height); };
    left_ = across(window.left + inset);
    right_ = std::max(across(window.left + window.width - inset), left_ + 1e-3f);
    top_ = upwards(window.top + inset);
    bottom_ = std::min(upwards(window.top + window.height - inset), top_ - 1e-3f);
}

PrintFraming::Projected PrintFraming::project(glm::vec3 direction) const
{
    Projected projected;
    const float length = glm::length(direction);
    const glm::vec3 backwards = length > 0.0f && std::isfinite(length) ? direction / length : glm::vec3(0, 0, 1);
    const glm::vec3 forward = -backwards;
    // As the camera's view matrix builds its axes; straight down, x stays across the view.
    const glm::vec3 side = glm::cross(forward, glm::vec3(0.0f, 1.0f, 0.0f));
    projected.right = glm::length(side) > 1e-6f ? glm::normalize(side) : glm::vec3(1.0f, 0.0f, 0.0f);
    projected.up = glm::cross(projected.right, forward);
    for (const glm::vec3& corner : corners_) {
        const glm::vec3 offset = corner - centre_;
        const float depth = glm::dot(offset, forward);
        projected.horizontal.push_back({glm::dot(offset, projected.right), depth});
        projected.vertical.push_back({glm::dot(offset, projected.up), depth});
    }
    return projected;
}

float PrintFraming::fittingDistance(glm::vec3 direction) const
{
    if (corners_.empty())
        return 1.0f;
    const Projected projected = project(direction);
    const float vertical = halfLensTangent();
    float distance = std::max(axisDistance(projected.horizontal, left_, right_, vertical * aspect_),
                              axisDistance(projected.vertical, bottom_, top_, vertical));
    for (const AxisPoint& point : projected.horizontal)
        distance = std::max(distance, -point.depth / (1.0f - nearClearance));
    // A box without size still needs a camera some way off.
    return std::max(distance, 1e-3f);
}

SceneCamera PrintFraming::camera(glm::vec3 direction, float distance) const
{
    SceneCamera camera = SceneCamera::looking(centre_, direction, distance);
    if (corners_.empty())
        return camera;
    const Projected projected = project(direction);
    const float vertical = halfLensTangent();
    const float across = centringShift(projected.horizontal, left_, right_, vertical * aspect_, distance);
    const float upwards = centringShift(projected.vertical, bottom_, top_, vertical, distance);
    camera.pan = projected.right * across + projected.up * upwards;
    return camera;
}

std::vector<glm::vec3> framedPrintCorners(const PrintJobScene& scene, BoundingBox printBounds, float topHeight)
{
    if (!printBounds.isEmpty()) {
        // A skirt or brim is printed in the print's colour around it: it belongs in the picture.
        for (const SceneLayer& node : scene.layers())
            for (const Segment& segment : node.layer.segments)
                if (segment.kind == SegmentKind::skirt && std::min(segment.from.z, segment.to.z) <= topHeight) {
                    printBounds.expand(segment.from);
                    printBounds.expand(segment.to);
                }
    } else {
        // Where the scene looks when it has no print: the content point under the world's origin.
        const glm::vec3 centre = scene.printPosition(glm::vec3(0.0f));
        const glm::vec3 half(emptyCubeSide * 0.5f, emptyCubeSide * 0.5f, 0.0f);
        printBounds = BoundingBox{};
        printBounds.expand(glm::vec3(centre.x, centre.y, 0.0f) - half);
        printBounds.expand(glm::vec3(centre.x, centre.y, emptyCubeSide) + half);
    }
    printBounds.max.z = std::max(printBounds.min.z, std::min(printBounds.max.z, topHeight));
    const glm::mat4 toWorld = scene.contentToWorld();
    std::vector<glm::vec3> corners;
    for (const glm::vec3& corner : printBounds.corners())
        corners.push_back(glm::vec3(toWorld * glm::vec4(corner, 1.0f)));
    return corners;
}

} // namespace stratavue
