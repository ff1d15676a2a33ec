#pragma once

#include "GcodeCore/PrintJob.h"
#include "GcodeExport/PixelSize.h"
#include "GcodeExport/PrintCard.h"
#include "GcodeExport/PrintFraming.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/RenderColor.h"
#include "GcodeRender/StudioStyle.h"

#include <QImage>

#include <glm/vec2.hpp>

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
    // The card's camera: the print's bounds (those of the finished job the scene holds, without
    // intro and purge lines; a 50 mm cube without a print) seen from the three-quarter direction
    // (0.85, 0.62, 1.0), fitted with a margin into the part of the card above the panel and centred
    // there.
    static SceneCamera camera(const PrintJobScene& scene, PixelSize card);
    // The part of the card the snapshot shows the print in: everything above the panel.
    static PrintFraming::Window pictureWindow(PixelSize card);

    // Every layer of the job, all shown, the scene finished with the job. Throws Cancelled once stop is requested,
    // SceneError when a layer cannot be built. Any thread.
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
