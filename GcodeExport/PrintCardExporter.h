#pragma once

#include "GcodeCore/BoundingBox.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeExport/PixelSize.h"
#include "GcodeExport/PrintCard.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/RenderColor.h"
#include "GcodeRender/StudioStyle.h"

#include <QImage>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <filesystem>
#include <memory>
#include <stop_token>

namespace stratavue {

class PrintJobScene;

// Writes a share card: a PNG snapshot of the whole print in the caller's studio look, with a dark
// panel across its lower part carrying the card's words. As for the risk report, the work comes in
// steps so that a caller keeps the GUI thread free: the scene (any thread), the snapshot (GUI
// thread, OpenGL), the panel and the file (any thread).
class PrintCardExporter final {
public:
    // Where the card's camera stands, composed for a 34° lens: world metres, y up.
    struct CameraPlacement {
        glm::vec3 target{0.0f};
        glm::vec3 eye{0.0f};
        float distance = 0.0f;
    };
    static constexpr float lensDegrees = 34.0f;

    // Frames the print's bounds (millimetres; an empty box counts as a 50 mm cube) above the panel.
    static CameraPlacement cameraPlacement(const BoundingBox& objectBounds, PixelSize card);
    // The renderer's camera that shows the same picture through its own lens.
    static SceneCamera camera(const CameraPlacement& placement);

    // Every layer of the job, all shown. Throws Cancelled once stop is requested, SceneError when a
    // layer cannot be built. Any thread.
    static std::shared_ptr<PrintJobScene> cardScene(const PrintJob& job, const StudioStyle& studio, glm::vec2 plateSize,
                                                    std::stop_token stop = {});
    // The snapshot at the card's size. Throws what FrameRenderer throws. GUI thread.
    static QImage renderSnapshot(const std::shared_ptr<const PrintJobScene>& scene, PrintCard::Size size);
    // Draws the panel and its texts over the snapshot. Any thread.
    static void drawCard(QImage& snapshot, const PrintCard& card, RenderColor backdrop);
    // Writes the picture as PNG whole (WholeFileWriter), so a failure leaves an earlier file as it
    // was. Throws ExportError: writerSetupFailed with the cause when the file cannot be made,
    // writerFailed "finalize" when the picture cannot be encoded, writerFailed with the cause when
    // the file cannot be written. Any thread.
    static void writePng(const QImage& card, const std::filesystem::path& destination);

    // The steps in a row; returns the destination. GUI thread.
    std::filesystem::path exportCard(const PrintJob& job, const StudioStyle& studio, glm::vec2 plateSize,
                                     const PrintCard& card, PrintCard::Size size,
                                     const std::filesystem::path& destination);
};

} // namespace stratavue
