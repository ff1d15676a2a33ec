#pragma once

#include "GcodeCore/PrintJob.h"
#include "GcodeCore/Segment.h"
#include "GcodeCore/SegmentKind.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

class QPainter;

namespace stratavue {

// The preview of a print file for file managers: the extrusion paths in an isometric view,
// shaded from dark (first layer) to full (last layer), under a two-line caption. Keeps no
// state; drawing needs a QGuiApplication for its fonts and runs on any one thread.
namespace GcodePreviewRenderer {

// About this many segments are drawn, whatever the size of the print (always fewer than twice it).
inline constexpr std::size_t drawnSegmentBudget = 40'000;
// The most segments and retractions a preview holds: a larger print is read whole and keeps a
// thinned share of its layers (every n-th), so that the picture and the caption show all of it.
inline constexpr std::int64_t parsedSegmentBudget = 600'000;
// What a preview reads at most, so that it ends within about two seconds of processor time and
// 300 MB: files up to these sizes (a G-code text is read in pieces, a model whole), and segments
// up to readSegmentLimit and layers up to readLayerLimit (as many as a model may be cut into) in a
// G-code text. A reading that stops at a limit makes no preview.
inline constexpr std::int64_t largestGcodeFile = std::int64_t(384) << 20;
inline constexpr std::int64_t largestModelFile = std::int64_t(64) << 20;
// A 3MF archive is read whole, as a model is, and may unpack to at most this much (its G-code
// plate, or its model parts), within the triangles and vertices of the largest STL model read.
inline constexpr std::int64_t largestArchiveContent = std::int64_t(128) << 20;
inline constexpr std::int64_t largestModelTriangles = largestModelFile / 50;
inline constexpr std::int64_t readSegmentLimit = 20'000'000;
inline constexpr std::int64_t readLayerLimit = 100'000;
// The canvas the picture is laid out on, in its own units.
inline constexpr QSize canvasSize{900, 760};
// The top band of the canvas that holds the caption.
inline constexpr double captionBandHeight = 110.0;
// The share of the drawing area's width and height left free on each side of the print's strokes
// (skirt and brim included), so that no stroke touches an edge.
inline constexpr double projectionMargin = 0.08;

// Turns a layer count into the caption's text for it.
using LayerCountText = std::function<QString(std::int64_t)>;

// Reads a "*.stl" file (any case) as a model sliced in 0.2 mm layers, a "*.3mf" file (plate
// archives "*.gcode.3mf" among them) as its first G-code plate or else its model, sliced the same,
// any other file as G-code, each kept within parsedSegmentBudget. Only a regular file is read, never waited for. Throws
// ParseError as the reader raises it, PreviewError for a file beyond a preview's limits.
[[nodiscard]] PrintJob load(const std::filesystem::path& file);

// Paints the job on the canvas (0, 0)–(size), y downwards, caption band at the top; the
// figures line of the caption only where the painter's scale leaves it readable.
void draw(const PrintJob& job, QPainter& painter, QSizeF size, const LayerCountText& layerCount);

// The canvasSize drawing scaled into a picture of `pictureSize` pixels; a null image when the
// size is empty or the picture cannot be allocated.
[[nodiscard]] QImage picture(const PrintJob& job, QSize pictureSize, const LayerCountText& layerCount);

// 1 below drawnSegmentBudget segments, else the count ÷ drawnSegmentBudget rounded down.
std::size_t stride(std::size_t segmentCount);

// 0.55 for the first layer rising to 1.0 for the last (0.55 when there is one layer).
double layerShade(std::size_t layerIndex, std::size_t layerCount);

// First caption line: the file name with its extension.
QString title(const PrintJob& job);
// Second caption line: slicer and version, layer count, size in mm, filament mass, joined by " · ".
QString info(const PrintJob& job, const LayerCountText& layerCount);

// Calls visit(layerIndex, segment) for every segment the picture draws, in drawing order: every
// stride-th extruding segment counted over the whole job; travel moves are never drawn.
template <typename Visit>
void forEachDrawnSegment(const PrintJob& job, Visit&& visit)
{
    const std::size_t step = stride(job.segmentCount());
    std::size_t counted = 0;
    for (std::size_t layer = 0; layer < job.layers.size(); ++layer) {
        for (const Segment& segment : job.layers[layer].segments) {
            if (segment.kind == SegmentKind::travel) {
                continue;
            }
            ++counted;
            if (counted % step == 0) {
                visit(layer, segment);
            }
        }
    }
}

} // namespace GcodePreviewRenderer

} // namespace stratavue
