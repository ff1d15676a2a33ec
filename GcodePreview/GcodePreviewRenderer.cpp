#include "GcodePreview/GcodePreviewRenderer.h"

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/IsometricProjection.h"
#include "GcodeCore/ModelMeshReader.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/STLParser.h"
#include "GcodeCore/STLSlicer.h"
#include "GcodeCore/TextDecoding.h"
#include "GcodePreview/PreviewError.h"
#include "GcodePreview/PreviewFile.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <variant>
#include <vector>

namespace stratavue::GcodePreviewRenderer {

namespace {

constexpr double captionLeft = 40.0;
constexpr double titleBaseline = 52.0; // from the top edge
constexpr double infoBaseline = 82.0;
constexpr int titlePixelSize = 30;
constexpr int infoPixelSize = 17;
constexpr double pathWidth = 1.1;
// Strokes farther than this from the print's bounds (a purge line along the plate's edge) are
// no part of the print's picture; a skirt lies nearer.
constexpr float nearPrint = 10.0f;
// A caption line smaller than this on the picture, in pixels, cannot be read: it is left out.
constexpr double smallestReadablePixels = 7.0;

const QColor background = QColor::fromRgbF(0.118f, 0.141f, 0.188f);

bool hasExtension(const std::filesystem::path& file, std::string_view extension)
{
    return asciiLowercased(file.extension().string()) == extension;
}

STLSlicer modelSlicer()
{
    return STLSlicer(STLSlicer::Configuration{.layerHeight = 0.2,
                                              .nominalFeedrate = 3000.0f,
                                              .maximumSegments = parsedSegmentBudget,
                                              .keptSegmentBudget = parsedSegmentBudget});
}

// The whole file is read, as the application reads it, so that the caption's figures are the
// print's; only a thinned share of its segments is kept for the picture.
GcodeParser gcodeParser()
{
    return GcodeParser(GcodeParser::Configuration{.progressLineInterval = 65'536,
                                                  .maximumSegments = readSegmentLimit,
                                                  .maximumLayers = readLayerLimit,
                                                  .keptSegmentBudget = parsedSegmentBudget});
}

PrintJob sliceModel(const std::filesystem::path& file)
{
    PreviewFile input = PreviewFile::open(file, largestModelFile);
    STLParser::Result model = STLParser::parse(input.readAll());
    return modelSlicer().makePrintJob(model.triangles, file, std::move(model.warnings), [](const ParseProgress&) {});
}

PrintJob readGcode(const std::filesystem::path& file)
{
    PreviewFile input = PreviewFile::open(file, largestGcodeFile);
    return gcodeParser().parseStream([&](std::span<std::byte> into) { return input.readSome(into); }, input.size(),
                                     file);
}

// A reading stopped at its limit describes only the part read: no preview rather than one whose
// caption passes a part off as the whole.
PrintJob whole(PrintJob job, std::int64_t limit)
{
    if (std::int64_t(job.layers.size()) > readLayerLimit) {
        throw PreviewError::tooManyLayers(readLayerLimit);
    }
    if (std::ranges::any_of(job.warnings, [](const ParseWarning& warning) {
            return warning.code() == ParseWarning::Code::segmentLimitReached;
        })) {
        throw PreviewError::tooManyMoves(limit);
    }
    return job;
}

// A 3MF archive: the G-code of its first plate when it holds plates, else its model sliced.
PrintJob readArchive(const std::filesystem::path& file)
{
    ModelMeshReader::Payload payload = [&] {
        PreviewFile input = PreviewFile::open(file, largestModelFile);
        const std::vector<std::byte> archive = input.readAll();
        ModelMeshReader::Limits limits;
        limits.triangles = largestModelTriangles;
        limits.vertices = largestModelTriangles;
        limits.extractedBytes = largestArchiveContent;
        return ModelMeshReader::payload(archive, {}, limits);
    }();
    if (auto* plate = std::get_if<ModelMeshReader::GcodePlate>(&payload)) {
        return whole(gcodeParser().parseSynchronously(plate->bytes, file), readSegmentLimit);
    }
    const auto& triangles = std::get<std::vector<Triangle>>(payload);
    try {
        return whole(modelSlicer().makePrintJob(triangles, file, {}, [](const ParseProgress&) {}), parsedSegmentBudget);
    } catch (const ParseError& error) {
        // The slicer's errors speak of an STL model; this model is a 3MF file's.
        if (error.code() == ParseError::Code::malformedSTL) {
            throw ParseError::malformed3MF(error.reason());
        }
        throw;
    }
}

QColor layerColor(std::size_t layerIndex, std::size_t layerCount)
{
    const auto shade = static_cast<float>(layerShade(layerIndex, layerCount));
    return QColor::fromRgbF(0.91f * shade, 0.51f * shade, 0.23f * shade);
}

// Whether a point belongs to the print's picture rather than to a purge line or a priming blob.
bool isNearPrint(const PrintJob& job, const glm::vec3& point)
{
    return point.x >= job.bounds.min.x - nearPrint && point.x <= job.bounds.max.x + nearPrint &&
           point.y >= job.bounds.min.y - nearPrint && point.y <= job.bounds.max.y + nearPrint;
}

// The box of the strokes the picture draws. The job's bounds leave the skirt and the brim out, which
// are drawn: fitted to those bounds alone, a wide brim would run over the margin and off the edge.
BoundingBox drawnBounds(const PrintJob& job)
{
    BoundingBox drawn = job.bounds;
    forEachDrawnSegment(job, [&](std::size_t, const Segment& segment) {
        if (isNearPrint(job, segment.from) && isNearPrint(job, segment.to)) {
            drawn.expand(segment.from);
            drawn.expand(segment.to);
        }
    });
    return drawn;
}

// The extrusion paths, one stroke per layer, in the area below the caption band.
void drawPaths(const PrintJob& job, QPainter& painter, QSizeF size)
{
    const glm::dvec2 area{size.width(), size.height() - captionBandHeight};
    const std::optional<IsometricProjection> projection =
        IsometricProjection::fitting(drawnBounds(job), area, projectionMargin);
    if (!projection) {
        return;
    }
    // The projection puts z upwards; the canvas counts y downwards from its top edge.
    const auto toCanvas = [&](const glm::vec3& point) {
        const glm::dvec2 projected = projection->point(point);
        return QPointF(projected.x, size.height() - projected.y);
    };
    painter.save();
    // A purge line or a priming blob far from the print is left out whole rather than drawn as a
    // stray stroke, cut at the caption band or the picture's edge. The clip only guards the band.
    const QRectF drawingArea(0.0, captionBandHeight, size.width(), area.y);
    painter.setClipRect(drawingArea, Qt::IntersectClip);
    QPen pen;
    pen.setWidthF(pathWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    std::vector<QLineF> lines;
    std::size_t currentLayer = 0;
    const auto strokeLayer = [&] {
        if (lines.empty()) {
            return;
        }
        pen.setColor(layerColor(currentLayer, job.layers.size()));
        painter.setPen(pen);
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        lines.clear();
    };
    forEachDrawnSegment(job, [&](std::size_t layer, const Segment& segment) {
        if (layer != currentLayer) {
            strokeLayer();
            currentLayer = layer;
        }
        const QPointF from = toCanvas(segment.from);
        const QPointF to = toCanvas(segment.to);
        if (isNearPrint(job, segment.from) && isNearPrint(job, segment.to) && drawingArea.contains(from) &&
            drawingArea.contains(to)) {
            lines.emplace_back(from, to);
        }
    });
    strokeLayer();
    painter.restore();
}

QFont captionFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    return font;
}

void drawCaptionLine(QPainter& painter, const QString& text, double baseline, int pixelSize, double opacity)
{
    if (text.isEmpty()) {
        return;
    }
    painter.setFont(captionFont(pixelSize));
    painter.setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(opacity)));
    painter.drawText(QPointF(captionLeft, baseline), text);
}

QString slicerText(const PrintJob& job)
{
    if (!job.slicer) {
        return {};
    }
    QString text = QString::fromStdString(job.slicer->name);
    if (job.slicer->version) {
        text += QLatin1Char(' ') + QString::fromStdString(*job.slicer->version);
    }
    return text.trimmed();
}

} // namespace

PrintJob load(const std::filesystem::path& file)
{
    if (hasExtension(file, ".stl")) {
        return whole(sliceModel(file), parsedSegmentBudget);
    }
    if (hasExtension(file, ".3mf")) {
        return readArchive(file);
    }
    return whole(readGcode(file), readSegmentLimit);
}

std::size_t stride(std::size_t segmentCount)
{
    if (segmentCount < drawnSegmentBudget || segmentCount < 2) {
        return 1;
    }
    return segmentCount / drawnSegmentBudget;
}

double layerShade(std::size_t layerIndex, std::size_t layerCount)
{
    const double steps = static_cast<double>(std::max<std::size_t>(layerCount, 2) - 1);
    return 0.55 + 0.45 * static_cast<double>(layerIndex) / steps;
}

QString title(const PrintJob& job)
{
    return QFile::decodeName(QByteArray::fromStdString(job.source.filename().string()));
}

QString info(const PrintJob& job, const LayerCountText& layerCount)
{
    QStringList parts;
    if (QString slicer = slicerText(job); !slicer.isEmpty()) {
        parts << slicer;
    }
    parts << layerCount(static_cast<std::int64_t>(job.layers.size()));
    // The printed part's size; a print that deposits nothing has none to give.
    const glm::vec3 extent = job.partBounds.size();
    if (!job.partBounds.isEmpty() && std::isfinite(extent.x) && std::isfinite(extent.y) && std::isfinite(extent.z)) {
        parts << QString::asprintf("%.0f × %.0f × %.0f mm", static_cast<double>(extent.x),
                                   static_cast<double>(extent.y), static_cast<double>(extent.z));
    }
    if (const double mass = job.filamentMass(); mass > 0.0) {
        parts << QString::asprintf("%.0f g", mass);
    }
    return parts.join(QStringLiteral(" · "));
}

void draw(const PrintJob& job, QPainter& painter, QSizeF size, const LayerCountText& layerCount)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), size), background);
    drawPaths(job, painter, size);
    drawCaptionLine(painter, title(job), titleBaseline, titlePixelSize, 0.95);
    // The figures line only where it can be read (not in a 256-pixel thumbnail).
    const double scale = std::min(painter.transform().m11(), painter.transform().m22());
    if (infoPixelSize * scale >= smallestReadablePixels) {
        drawCaptionLine(painter, info(job, layerCount), infoBaseline, infoPixelSize, 0.55);
    }
    painter.restore();
}

QImage picture(const PrintJob& job, QSize pictureSize, const LayerCountText& layerCount)
{
    if (pictureSize.isEmpty()) {
        return {};
    }
    QImage image(pictureSize, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    QPainter painter(&image);
    painter.scale(pictureSize.width() / double(canvasSize.width()), pictureSize.height() / double(canvasSize.height()));
    draw(job, painter, QSizeF(canvasSize), layerCount);
    return image;
}

} // namespace stratavue::GcodePreviewRenderer
