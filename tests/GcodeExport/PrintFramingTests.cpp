/*
 * Checks that a camera made by PrintFraming shows a whole print, as large as the margin allows and
 * in the middle of its window. The tests give it the corners of a box, ask for the distance that
 * fits a direction, build the camera and project the same corners back to pixels with pictureOf().
 * The last test does this for each frame of a timelapse, where one distance has to serve every
 * angle. No rendering is involved; the checks rest on the camera's matrices alone.
 */
#include "GcodeExport/CameraMotion.h"
#include "GcodeExport/PrintFraming.h"
#include "GcodeExport/TimelapseFrames.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

namespace stratavue {
namespace {

// The eight corners of a box of the given size in metres standing on the plate at (x, z).
std::vector<glm::vec3> boxCorners(glm::vec3 size, glm::vec3 at = glm::vec3(0.0f))
{
    // The three lowest bits of i choose the side on each axis. For i = 5, binary 101, the corner
    // lies at +x, on the plate and at +z. Height runs along y and starts at 0, while x and z are
    // centred on the given place.
    std::vector<glm::vec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(at + glm::vec3((i & 1) != 0 ? size.x * 0.5f : -size.x * 0.5f, (i & 2) != 0 ? size.y : 0.0f,
                                         (i & 4) != 0 ? size.z * 0.5f : -size.z * 0.5f));
    return corners;
}

// Where the points' picture lies in the frame, in pixels from the top-left corner.
struct Picture {
    // Infinite starting values let the first point set all four edges, even when it lies outside
    // the frame.
    double left = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
};

// Uses the aspect ratio of the whole frame, even when only a window of it is framed, because the
// picture is rendered over the full frame.
Picture pictureOf(const std::vector<glm::vec3>& points, const SceneCamera& camera, PixelSize frame)
{
    const auto width = static_cast<float>(frame.width);
    const auto height = static_cast<float>(frame.height);
    const glm::mat4 toClip = camera.projectionMatrix(width / height) * camera.viewMatrix();
    Picture picture;
    for (const glm::vec3& point : points) {
        const glm::vec4 clip = toClip * glm::vec4(point, 1.0f);
        // With a perspective projection w is the depth in front of the eye. A point behind it
        // would still give pixel values after the division, but wrong ones.
        EXPECT_GT(clip.w, camera.nearPlane()) << "every corner in front of the camera";
        const double x = (clip.x / clip.w + 1.0) * 0.5 * width;
        const double y = (1.0 - clip.y / clip.w) * 0.5 * height;
        picture.left = std::min(picture.left, x);
        picture.right = std::max(picture.right, x);
        picture.top = std::min(picture.top, y);
        picture.bottom = std::max(picture.bottom, y);
    }
    return picture;
}

// Runs every box in every frame at several angles, so that sometimes the width and sometimes the
// height decides the distance.
TEST(PrintFraming, TheWholeBoxFitsTheWindowWithItsMarginAndStandsInItsMiddle)
{
    struct Box {
        std::string_view name;
        glm::vec3 size;
        glm::vec3 at;
    };
    const Box boxes[] = {
        {"20 mm cube", {0.02f, 0.02f, 0.02f}, {0, 0, 0}},
        {"wide bracket off the origin", {0.2f, 0.05f, 0.1f}, {0.03f, 0, -0.02f}},
        {"tall tower", {0.01f, 0.15f, 0.01f}, {0, 0, 0}},
        {"flat plate-wide print", {0.22f, 0.002f, 0.2f}, {0, 0, 0}},
    };
    struct Frame {
        std::string_view name;
        PixelSize size;
        PrintFraming::Window window;
    };
    const Frame frames[] = {
        {"portrait video", {1080, 1920}, {0, 0, 1080, 1920}},
        {"square", {600, 600}, {0, 0, 600, 600}},
        {"landscape video", {1920, 1080}, {0, 0, 1920, 1080}},
        {"card above its panel", {1080, 1350}, {0, 0, 1080, 945}},
    };
    const double turns[] = {0.0, 0.25, 0.5, 1.0};
    for (const Box& box : boxes) {
        for (const Frame& frame : frames) {
            const std::vector<glm::vec3> corners = boxCorners(box.size, box.at);
            const PrintFraming framing(corners, frame.size, frame.window);
            // The margin is a share of the window's shorter side, not the frame's: for the card
            // that is 945, not 1080.
            const double inset = PrintFraming::defaultMargin * std::min(frame.window.width, frame.window.height);
            for (const double turn : turns) {
                SCOPED_TRACE(testing::Message() << box.name << ", " << frame.name << ", orbit " << turn * 360 << "°");
                const glm::vec3 direction = CameraMotion::orbit(360).offset(timelapseStartOffset(), turn);
                // The fitting distance holds for one direction only, so it is asked for again at
                // each turn.
                const SceneCamera camera = framing.camera(direction, framing.fittingDistance(direction));
                const Picture picture = pictureOf(corners, camera, frame.size);
                const double leftSpace = picture.left - frame.window.left;
                const double rightSpace = frame.window.left + frame.window.width - picture.right;
                const double topSpace = picture.top - frame.window.top;
                const double bottomSpace = frame.window.top + frame.window.height - picture.bottom;
                // The tightest of the four gaps is held from both sides. At least the margin means
                // that nothing is cut; at most a pixel more means that the camera is no further
                // away than it must be.
                EXPECT_GE(std::min({leftSpace, rightSpace, topSpace, bottomSpace}), inset - 0.5);
                EXPECT_LE(std::min({leftSpace, rightSpace, topSpace, bottomSpace}), inset + 1.0)
                    << "no further than needed";
                EXPECT_NEAR(leftSpace, rightSpace, 1.0) << "centred across";
                EXPECT_NEAR(topSpace, bottomSpace, 1.0) << "centred upwards";
                const glm::vec3 eyeDirection = glm::normalize(camera.eyePosition() - camera.lookAtPoint());
                EXPECT_NEAR(glm::dot(eyeDirection, glm::normalize(direction)), 1.0f, 1e-5f) << "seen from there";
            }
        }
    }
}

TEST(PrintFraming, NoPrintGivesACameraAMetreOff)
{
    // Without corners there is nothing to measure, so a fixed distance and an unmoved target are
    // expected instead of a division by zero or an infinite value.
    const PrintFraming framing({}, {640, 480});
    EXPECT_EQ(framing.fittingDistance({0, 0, 1}), 1.0f);
    EXPECT_EQ(framing.camera({0, 0, 1}, 1.0f).pan, glm::vec3(0.0f));
}

TEST(PrintFraming, ATimelapseKeepsOneDistanceThatFitsEveryFrame)
{
    // A long thin print, which needs more room at some angles than at others.
    const std::vector<glm::vec3> corners = boxCorners({0.2f, 0.02f, 0.03f});
    const PixelSize portrait{1080, 1920};
    const PrintFraming framing(corners, portrait);
    const CameraMotion motion = CameraMotion::orbit(180);
    constexpr std::int64_t frames = 31;
    // Taken once for the whole motion. A distance fitted to each frame would make the print seem
    // to grow and shrink as the camera turns.
    const float distance = timelapseDistance(framing, motion, frames);
    float largest = 0.0f;
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        SCOPED_TRACE(frame);
        const double progress = timelapseFramePosition(frame, frames, {}).progress;
        // The same start and progress that timelapseCamera is given below, so both look from the
        // same direction.
        const glm::vec3 direction = motion.offset(timelapseStartOffset(), progress);
        largest = std::max(largest, framing.fittingDistance(direction));
        const Picture picture = pictureOf(corners, timelapseCamera(framing, distance, motion, progress), portrait);
        // At the shared distance a frame may leave more space than the margin but never less, so
        // only the lower bound is checked here, unlike in the box test.
        EXPECT_GE(picture.left, 1080 * PrintFraming::defaultMargin - 0.5);
        EXPECT_LE(picture.right, 1080 * (1.0 - PrintFraming::defaultMargin) + 0.5);
        EXPECT_NEAR(picture.left + picture.right, 1080.0, 1.0);
        EXPECT_NEAR(picture.top + picture.bottom, 1920.0, 1.0);
    }
    // Equality with the largest fitting distance shows both that every frame fits and that no room
    // is wasted.
    EXPECT_FLOAT_EQ(distance, largest) << "the view that needs the most room decides";
}

} // namespace
} // namespace stratavue
