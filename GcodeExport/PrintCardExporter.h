#pragma once

#include "GcodeCore/PrintJob.h"
#include "GcodeExport/ExportScene.h"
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
#include <optional>
#include <stop_token>

namespace stratavue {

class FrameRenderer;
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

    // The most a card's scene holds once left with the layers its picture shows: more are flat layers
    // of millions of moves, which would keep the card building for minutes (as many segments as a
    // model is cut into in a window).
    static constexpr ExportSceneBudget sceneBudget{8'000'000, 100'000};

    // The picture a scene is built for: the card's size, and whether its renderer merges the layers
    // finer than a pixel at rest (FrameRenderer::mergesLayersAtRest), so that the scene need not hold
    // the layers it would leave out.
    struct Picture {
        PrintCard::Size size = PrintCard::Size::square;
        bool layersMergedAtRest = false;

        bool operator==(const Picture&) const = default;
    };

    // The job's layers, all shown, the scene finished with the job; for a picture that merges layers
    // finer than a pixel, only the layers it shows (layersShownAtRest). Throws
    // ExportError::sceneTooComplex when those hold more than an export scene's default budget, or
    // than sceneBudget once left with the layers a merging picture shows; Cancelled once stop is
    // requested; SceneError when a layer cannot be built. Any thread.
    static std::shared_ptr<PrintJobScene> cardScene(const PrintJob& job, const StudioStyle& studio, glm::vec2 plateSize,
                                                    std::stop_token stop = {},
                                                    std::optional<Picture> picture = std::nullopt);
    // How many levels of layers finer than a pixel a renderer that merges them at rest leaves out of a
    // picture of `card` pixels from `camera`, layers being `layerPitch` world units apart: 0 while a
    // pixel holds fewer than two layers, then one more each time that number doubles (at most 16).
    static int levelsLeftOut(const SceneCamera& camera, PixelSize card, float layerPitch);
    // The snapshot at the card's size. Throws what FrameRenderer throws. GUI thread.
    static QImage renderSnapshot(const std::shared_ptr<const PrintJobScene>& scene, PrintCard::Size size);
    // The same with a renderer of the card's size made by the caller (to build the scene for it).
    static QImage renderSnapshot(FrameRenderer& renderer, const std::shared_ptr<const PrintJobScene>& scene);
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
