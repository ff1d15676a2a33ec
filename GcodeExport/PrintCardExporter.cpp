#include "GcodeExport/PrintCardExporter.h"

#include "GcodeCore/WholeFileWriter.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/ExportScene.h"
#include "GcodeExport/FrameRenderer.h"
#include "GcodeRender/PrintJobScene.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace stratavue {

namespace {

// tan 17°, half the card lens: the constants below follow from it.
constexpr float halfLensTangent = 0.30573067f;

// One line of text on the card, its baseline measured from the bottom edge.
class CardPainter {
public:
    CardPainter(QImage& card, double scale) : painter_(&card), height_(card.height()), scale_(scale)
    {
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::TextAntialiasing);
    }

    bool isActive() const { return painter_.isActive(); }

    void fill(const QRectF& fromBottom, const QColor& color)
    {
        painter_.fillRect(QRectF(fromBottom.x(), height_ - fromBottom.y() - fromBottom.height(), fromBottom.width(),
                                 fromBottom.height()),
                          color);
    }

    // Draws the text unless it is empty; returns the line's height, 0 when nothing was drawn.
    double text(const QString& text, QPointF baselineFromBottom, double size, QFont::Weight weight, double opacity)
    {
        if (text.isEmpty())
            return 0.0;
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale_))));
        font.setWeight(weight);
        painter_.setFont(font);
        painter_.setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(opacity)));
        painter_.drawText(QPointF(baselineFromBottom.x(), height_ - baselineFromBottom.y()), text);
        const QFontMetricsF metrics(font);
        return metrics.ascent() + metrics.descent();
    }

private:
    QPainter painter_;
    double height_;
    double scale_;
};

} // namespace

PrintCardExporter::CameraPlacement PrintCardExporter::cameraPlacement(const BoundingBox& objectBounds, PixelSize card)
{
    const glm::vec3 size = objectBounds.isEmpty() ? glm::vec3(50.0f) : objectBounds.max - objectBounds.min;
    const float footprint = std::max(size.x, size.y) * 0.001f;
    const float height = size.z * 0.001f;
    const float aspect = static_cast<float>(card.width) / static_cast<float>(std::max<std::int64_t>(card.height, 1));
    // Fit the height with the print standing above the panel, and the footprint's diagonal across.
    const float verticalFit = (height + 0.57f * footprint) * 0.5f / (0.434f * halfLensTangent);
    const float horizontalFit = footprint * 1.414f * 0.5f / std::max(aspect * 0.8f * halfLensTangent, 0.00001f);
    const float distance = std::max(verticalFit, horizontalFit);
    const glm::vec3 target(0.0f, height * 0.5f - distance * halfLensTangent * 0.3f, 0.0f);
    const glm::vec3 direction = glm::normalize(glm::vec3(0.85f, 0.62f, 1.0f));
    return {target, target + direction * distance, distance};
}

SceneCamera PrintCardExporter::camera(const CameraPlacement& placement)
{
    return SceneCamera::looking(placement.target, placement.eye - placement.target,
                                distanceThroughRendererLens(placement.distance, lensDegrees));
}

std::shared_ptr<PrintJobScene> PrintCardExporter::cardScene(const PrintJob& job, const StudioStyle& studio,
                                                            glm::vec2 plateSize, std::stop_token stop)
{
    // Not finished with the job: the framing uses the bounds of the drawn layers, travels left out.
    auto scene = makeExportScene(job, studio, plateSize, job.layers, std::move(stop));
    scene->showAllLayers();
    return scene;
}

QImage PrintCardExporter::renderSnapshot(const std::shared_ptr<const PrintJobScene>& scene, PrintCard::Size size)
{
    const PixelSize pixels = pixelSize(size);
    FrameRenderer renderer(pixels);
    renderer.setScene(scene);
    renderer.setCamera(camera(cameraPlacement(scene->objectBounds(), pixels)));
    return renderer.render();
}

void PrintCardExporter::drawCard(QImage& snapshot, const PrintCard& card, RenderColor backdrop)
{
    if (snapshot.isNull())
        return;
    const double width = snapshot.width();
    const double scale = width / 1200.0;
    CardPainter painter(snapshot, scale);
    if (!painter.isActive())
        return;

    const double panel = snapshot.height() * 0.3;
    painter.fill(QRectF(0, 0, width, panel),
                 QColor::fromRgbF(backdrop.red * 0.45f, backdrop.green * 0.45f, backdrop.blue * 0.45f, 0.96f));
    painter.fill(QRectF(0, panel - scale, width, scale), QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.14f));

    const double margin = 52.0 * scale;
    const double titleBaseline = panel - 0.7 * margin;
    const double titleHeight = painter.text(card.title, {margin, titleBaseline}, 46, QFont::Bold, 1.0);
    const double subtitleBaseline = titleBaseline - titleHeight - 8.0 * scale;
    const double subtitleHeight = painter.text(card.subtitle, {margin, subtitleBaseline}, 24, QFont::Normal, 0.62);

    const std::size_t shown = std::min<std::size_t>(card.statistics.size(), 6);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto column = static_cast<double>(i % 2);
        const auto row = static_cast<double>(i / 2);
        const double x = margin + (width - 2.0 * margin) * 0.5 * column;
        const double y = subtitleBaseline - subtitleHeight - 26.0 * scale - 62.0 * scale * row;
        const PrintCard::Statistic& statistic = card.statistics[i];
        painter.text(statistic.label.toUpper(), {x, y}, 17, QFont::Medium, 0.5);
        painter.text(statistic.value, {x, y - 30.0 * scale}, 27, QFont::DemiBold, 0.95);
    }
    painter.text(card.footer, {margin, 0.35 * margin}, 17, QFont::Normal, 0.38);
}

void PrintCardExporter::writePng(const QImage& card, const std::filesystem::path& destination)
{
    std::optional<WholeFileWriter> file;
    try {
        file.emplace(destination);
    } catch (const FileWriteError& error) {
        throw ExportError(ExportError::Code::writerSetupFailed, error);
    }
    // Encoded in memory first (a card is a few megabytes at most), then written whole.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !card.save(&buffer, "PNG"))
        throw ExportError(ExportError::Code::writerFailed, "finalize");
    try {
        file->write(std::as_bytes(std::span(png.constData(), static_cast<std::size_t>(png.size()))));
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
