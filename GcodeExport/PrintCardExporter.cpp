/*
 * Makes a share card in steps: a scene is built from the job, drawn off screen, overlaid with a
 * text panel and saved as PNG. cardScene() and renderSnapshot() both take their view from
 * camera(), so the layers left out of a scene are chosen for the same view that is drawn later.
 * exportCard() runs the steps in order without naming a picture, and its scene therefore holds all
 * the job's layers.
 */
#include "GcodeExport/PrintCardExporter.h"

#include "GcodeCore/WholeFileWriter.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/ExportScene.h"
#include "GcodeExport/FrameRenderer.h"
#include "GcodeExport/PrintCardLayout.h"
#include "GcodeRender/PrintJobScene.h"

#include <QBuffer>
#include <QPainter>

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace stratavue {

namespace {

// The three-quarter view of the card, from the print towards the eye.
const glm::vec3 cardDirection(0.85f, 0.62f, 1.0f);

} // namespace

PrintFraming::Window PrintCardExporter::pictureWindow(PixelSize card)
{
    const auto width = static_cast<double>(card.width);
    const auto height = static_cast<double>(card.height);
    return {0.0, 0.0, width, height * (1.0 - PrintCardLayout::panelShare)};
}

SceneCamera PrintCardExporter::camera(const PrintJobScene& scene, PixelSize card)
{
    const PrintFraming framing(framedPrintCorners(scene, scene.objectBounds()), card, pictureWindow(card));
    return framing.camera(cardDirection, framing.fittingDistance(cardDirection));
}

// Example: at a distance where a pixel covers 0.5 world units, layers 0.1 apart put 5 in a pixel;
// log2(5) is about 2.3, so 2 levels are left out.
int PrintCardExporter::levelsLeftOut(const SceneCamera& camera, PixelSize card, float layerPitch)
{
    // Written as a negation so that a NaN pitch gives 0 as well.
    if (!(layerPitch > 0.0f) || card.height <= 0)
        return 0;
    // The visible height at the camera's distance, 2 · distance · tan(half the field of view),
    // divided among the card's rows.
    const float pixel = 2.0f * camera.distance *
                        std::tan(glm::radians(SceneCamera::verticalFieldOfViewDegrees) * 0.5f) /
                        static_cast<float>(card.height);
    const float layersPerPixel = pixel / layerPitch;
    // Also turns away NaN and infinity, whose conversion to int would be undefined.
    if (!(layersPerPixel >= 2.0f) || !std::isfinite(layersPerPixel))
        return 0;
    return std::min(16, static_cast<int>(std::floor(std::log2(layersPerPixel))));
}

std::shared_ptr<PrintJobScene> PrintCardExporter::cardScene(const PrintJob& job, const StudioStyle& studio,
                                                            glm::vec2 plateSize, std::stop_token stop,
                                                            std::optional<Picture> picture)
{
    // Finished with the job's bounds (the print, without intro and purge lines) and the layers it
    // holds, as the picture will be framed.
    const auto finished = [&](std::shared_ptr<PrintJobScene> scene, std::vector<Layer> layers) {
        // A copy of the job keeps its bounds while its layers are replaced by those the scene was
        // built from, so the two agree.
        PrintJob outline = job;
        outline.layers = std::move(layers);
        scene->finishLoading(outline);
        scene->showAllLayers();
        return scene;
    };
    if (!picture || !picture->layersMergedAtRest)
        return finished(makeExportScene(job, studio, plateSize, job.layers, std::move(stop)), job.layers);
    // The card's camera depends only on the print's bounds (and skirts, which lie in the first layer):
    // an empty scene gives it before any mesh is built.
    const PixelSize pixels = pixelSize(picture->size);
    // Passes a copy of stop, because the real scene below still needs it.
    const std::shared_ptr<PrintJobScene> frame = finished(makeExportScene(job, studio, plateSize, {}, stop), {});
    // The scale turns the layer height into world units, the unit of the camera's distance.
    const int levels =
        levelsLeftOut(camera(*frame, pixels), pixels, frame->layerHeight() * frame->rootTransform().scale.z);
    std::vector<Layer> shown = layersShownAtRest(job.layers, frame->layerHeight(), levels);
    auto scene =
        makeExportScene(job, studio, plateSize, shown, std::move(stop), SegmentFilter::defaultFilter(), sceneBudget);
    // The layers are moved only here, after makeExportScene() has used them.
    return finished(std::move(scene), std::move(shown));
}

QImage PrintCardExporter::renderSnapshot(const std::shared_ptr<const PrintJobScene>& scene, PrintCard::Size size)
{
    FrameRenderer renderer(pixelSize(size));
    return renderSnapshot(renderer, scene);
}

QImage PrintCardExporter::renderSnapshot(FrameRenderer& renderer, const std::shared_ptr<const PrintJobScene>& scene)
{
    renderer.setScene(scene);
    // Framed for the renderer's real size, which is rounded down to even sides; 1200 × 1200 and
    // 1080 × 1350 are even already, so they stay as they are.
    renderer.setCamera(camera(*scene, renderer.size()));
    return renderer.render();
}

void PrintCardExporter::drawCard(QImage& snapshot, const PrintCard& card, RenderColor backdrop)
{
    // A null image has no pixels to paint on, so it is left as it is.
    if (snapshot.isNull())
        return;
    QPainter painter(&snapshot);
    if (!painter.isActive())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const PixelSize size{snapshot.width(), snapshot.height()};
    const PrintCardLayout layout = PrintCardLayout::of(card, size);
    const double width = snapshot.width();
    // The same factor as layoutScale(), taken from the image itself: a snapshot 1080 pixels wide
    // gives 0.9.
    const double scale = width / 1200.0;
    const double panelTop = snapshot.height() - layout.panelHeight;
    // The panel is the backdrop's colour at 45 % brightness, so a channel of 0.8 becomes 0.36; at
    // 96 % opacity the snapshot still shows through faintly.
    painter.fillRect(QRectF(0, panelTop, width, layout.panelHeight),
                     QColor::fromRgbF(backdrop.red * 0.45f, backdrop.green * 0.45f, backdrop.blue * 0.45f, 0.96f));
    // A faint light edge along the panel's top, one layout pixel thick: 0.9 pixels on a portrait
    // card.
    painter.fillRect(QRectF(0, panelTop, width, scale), QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.14f));
    for (const PrintCardLayout::Line& line : layout.lines) {
        painter.setFont(line.font);
        painter.setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(line.opacity)));
        painter.drawText(line.baseline, line.text);
    }
}

void PrintCardExporter::writePng(const QImage& card, const std::filesystem::path& destination)
{
    // An optional lets the file outlive the first try block, so that a failure to create it and a
    // failure to write it get different error codes.
    std::optional<WholeFileWriter> file;
    try {
        file.emplace(destination);
    } catch (const FileWriteError& error) {
        throw ExportError(ExportError::Code::writerSetupFailed, error);
    }
    // Encoded in memory first (a card is a few megabytes at most), then written whole.
    QByteArray png;
    QBuffer buffer(&png);
    // Throwing here leaves the file uncommitted, so the destination keeps what it had.
    if (!buffer.open(QIODevice::WriteOnly) || !card.save(&buffer, "PNG"))
        throw ExportError(ExportError::Code::writerFailed, "finalize");
    try {
        file->write(std::as_bytes(std::span(png.constData(), static_cast<std::size_t>(png.size()))));
        // The destination changes only at this point, once all the bytes are written.
        file->commit();
    } catch (const FileWriteError& error) {
        throw ExportError(ExportError::Code::writerFailed, error);
    }
}

std::filesystem::path PrintCardExporter::exportCard(const PrintJob& job, const StudioStyle& studio, glm::vec2 plateSize,
                                                    const PrintCard& card, PrintCard::Size size,
                                                    const std::filesystem::path& destination)
{
    QImage snapshot = renderSnapshot(cardScene(job, studio, plateSize), size);
    drawCard(snapshot, card, studio.backdrop);
    writePng(snapshot, destination);
    return destination;
}

} // namespace stratavue
